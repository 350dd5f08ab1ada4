#include "chat/protected_names.h"

#include "common/text.h"

namespace infobot {

bool IsProtectedName(const Settings& settings, std::string_view argument) {
    for (const std::string& name : settings.ProtectedNames()) {
        if (EqualsNoCase(argument, name)) return true;
    }
    return false;
}

bool BanForProtectedName(ChatContext& ctx, const ChatInput& in, std::string_view argument,
                         std::string entry) {
    if (!IsProtectedName(ctx.settings, argument)) return false;
    // No RemoveDuplicates here: a sender who tries twice is listed twice.
    ctx.state.List1.Add(std::move(entry));
    Reply(ctx, in.sender + ", has been banned");
    return true;
}

}  // namespace infobot
