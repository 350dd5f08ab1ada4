#include <string>
#include <string_view>

#include "chat/handlers.h"

namespace infobot {
namespace {

struct SearchSite {
    std::string_view host_setting;  // empty for ".link"
    std::string_view path;          // in front of the argument
    std::string_view ending;        // after the handle
};

// Answers once for every row of the sender, each with that row's handle; the argument goes
// into the link as typed, since the link is only shown, never fetched by the bot. Dispatch
// has checked the switch, so anybody hears that it is off.
Flow AnswerWithLink(ChatContext& ctx, const ChatInput& in, const SearchSite& site,
                    std::string_view path) {
    const std::string argument = Argument(in);
    for (const std::size_t row : RowsOfSender(ctx.state.lst, in.sender)) {
        if (site.host_setting.empty()) {
            Reply(ctx, "<a href=\"" + argument + "\">" + argument + "</a>");
            continue;
        }
        Reply(ctx, "<a href=\"http://" + ctx.services.settings.Get(site.host_setting) +
                       std::string(path) + argument + "\">" + ctx.state.lst[row][kHandle] +
                       std::string(site.ending));
    }
    return Flow::kRunWholeLineTests;
}

Flow AnswerWithLink(ChatContext& ctx, const ChatInput& in, const SearchSite& site) {
    return AnswerWithLink(ctx, in, site, site.path);
}

}  // namespace

Flow CmdLink(ChatContext& ctx, const ChatInput& in) {
    return AnswerWithLink(ctx, in, {"", "", ""});
}

Flow CmdGoogle(ChatContext& ctx, const ChatInput& in) {
    return AnswerWithLink(ctx, in,
                          {"google_host", "/search?hl=en&q=", ", you were just googled.</a>"});
}

Flow CmdYahoo(ChatContext& ctx, const ChatInput& in) {
    return AnswerWithLink(ctx, in,
                          {"yahoo_host", "/bin/search?p=", ", here's what you wanted.</a>"});
}

Flow CmdAltavista(ChatContext& ctx, const ChatInput& in) {
    return AnswerWithLink(ctx, in,
                          {"altavista_host", "/web/results?q=", ", here's what you wanted.</a>"});
}

Flow CmdEbay(ChatContext& ctx, const ChatInput& in) {
    // The auction site's search takes the address of its listing server, encoded, in front.
    const SearchSite site{"ebay_host", "", ", here's what you wanted.</a>"};
    const std::string path =
        "/search/search.dll?cgiurl=http%3A%2F%2F" + ctx.services.settings.Get("ebay_listing_host") +
        "%2Fws%2F&krd=1&from=R8&MfcISAPICommand=GetResult&ht=1&SortProperty=MetaEndSort&query=";
    return AnswerWithLink(ctx, in, site, path);
}

Flow CmdAskjeeves(ChatContext& ctx, const ChatInput& in) {
    return AnswerWithLink(ctx, in,
                          {"askjeeves_host", "/web?q=", ", here's what Jeeves has to say.</a>"});
}

}  // namespace infobot
