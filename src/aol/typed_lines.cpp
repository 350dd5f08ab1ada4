#include "aol/typed_lines.h"

#include "common/text.h"

namespace infobot {

// Lines compare without leading and trailing blanks: the chat-line handler trims them
// anyway, and a client that trims what it shows must not turn an echo into a command.
void TypedLines::Add(std::string_view text) {
    std::string line = TrimBlanks(text);
    if (line.empty()) return;
    if (waiting_.size() >= kMaxWaiting) ForgetAt(0);
    ++counts_[line];
    waiting_.push_back({std::move(line), 0});
}

bool TypedLines::Holds(std::string_view text) const {
    if (waiting_.empty()) return false;
    // Most lines have no blank at either end: look them up without a trimmed copy.
    const bool trimmed = !text.empty() && text.front() != ' ' && text.back() != ' ';
    return trimmed ? counts_.contains(text) : counts_.contains(TrimBlanks(text));
}

bool TypedLines::Take(std::string_view text) {
    const std::string line = TrimBlanks(text);
    if (!counts_.contains(line)) return false;
    std::size_t at = 0;
    while (waiting_[at].text != line) ++at;
    ForgetAt(at);
    // Every older line was typed before this one and should have come back first; after
    // enough such passes it is taken as lost, so it cannot wait for a later line of the
    // operator's for ever.
    for (std::size_t i = at; i-- > 0;) {
        if (++waiting_[i].passed >= kMaxPassed) ForgetAt(i);
    }
    return true;
}

void TypedLines::ForgetAt(std::size_t index) {
    const auto count = counts_.find(waiting_[index].text);
    if (count != counts_.end() && --count->second == 0) counts_.erase(count);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace infobot
