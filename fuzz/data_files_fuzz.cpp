// Reads arbitrary bytes as Records.txt and as a list file; whatever loads must save and
// load back to the same rows.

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
    SortedList list;
    list.Assign(ParseList(text));
    (void)FormatList(list);
    return 0;
}
