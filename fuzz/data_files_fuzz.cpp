// Reads arbitrary bytes as Records.txt and as a list file; whatever loads must save and
// load back to the same rows. Records.txt read in pieces (of a size the first byte picks)
// must give the rows of the whole text, or refuse bytes that are not UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bot/data_files.h"
#include "common/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace infobot;
    const std::string text =
        DecodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    MemberTable table;
    ParseMemberTable(text, table);
    MemberTable again;
    ParseMemberTable(FormatMemberTable(table), again);
    if (again != table) std::abort();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 16;
    MemberTable streamed;
    RecordStream stream(streamed);
    bool utf8 = true;
    for (std::size_t at = 0; at < size && utf8; at += piece)
        utf8 = stream.Take(bytes.substr(at, piece));
    utf8 = utf8 && stream.Finish();
    if (utf8 != IsValidUtf8(bytes)) std::abort();
    if (utf8) {
        MemberTable whole;
        ParseMemberTable(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes, whole);
        if (streamed != whole) std::abort();
    } else if (!streamed.empty()) {
        std::abort();
    }
    SortedList list;
    list.Assign(ParseList(text));
    (void)FormatList(list);
    return 0;
}
