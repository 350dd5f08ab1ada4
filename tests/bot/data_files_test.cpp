/*
 * Saves member tables and sorted lists in a temporary folder, compares the exact bytes, loads them
 * again and checks the result. Records.txt holds one quoted value after another, fourteen to a
 * member, while a list file holds one plain entry per line. A save goes through a .tmp file beside
 * the target, so a failed one leaves the old file and the rows in memory as they were. Loading
 * adds to what the table or list already holds. RecordStream reads the same text piece by piece,
 * with Take for the pieces and Finish after the last.
 */
#include "bot/data_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "support/file_size_limit.h"
#include "support/harness.h"

namespace infobot {
namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::WriteBytes;

// A fresh folder for one test, removed afterwards.
class DataFilesTest : public ::testing::Test {
protected:
    DataFilesTest() {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // apart the fixtures made within one program.
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("infobot-files-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~DataFilesTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path File(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
};

// Joins lines, each ended by CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (const std::string_view line : lines) (out += line) += "\r\n";
    return out;
}

// A row whose cells are the given values, the rest empty.
MemberRow Row(std::initializer_list<std::string_view> cells) {
    // Values go into the columns from the first on, so a caller may give fewer than the fourteen
    // cells but not more: the index is not checked.
    MemberRow row;
    std::size_t i = 0;
    for (const std::string_view cell : cells) row.cells[i++] = cell;
    return row;
}

// Fills ten of the fourteen cells and leaves the last four empty, so a saved row ends in four
// lines of two quotes.
MemberRow Bob() {
    return Row({"Bob", "BobSmith,bob2,", "", "No", "12/14/2003 9:05:07 PM|Lobby 12", "On", "No",
                "by Zorv", "", "Welcome New member!"});
}

// The entries may come in any order, since the list sorts them. Upper and lower case sort
// together, so "trailing blank " comes before "Zoë".
SortedList ListOf(std::vector<std::string> entries) {
    SortedList list;
    list.Assign(std::move(entries));
    return list;
}

TEST_F(DataFilesTest, TwoMembersSaveAsExactBytesAndLoadBack) {
    // The second row sets two cells, and its twelve empty ones must still be written, or the
    // loader would lose count: 2 rows make 28 lines.
    const MemberTable original = {Bob(), Row({"Al", "al,"})};
    // A longer earlier file must be replaced whole, not overwritten in place.
    WriteBytes(File("Records.txt"), std::string(5000, 'x'));
    // The save works on a copy because a successful one empties the table it is given, and the
    // original is needed for the comparison after loading.
    MemberTable table = original;
    ASSERT_TRUE(SaveMemberTable(table, File("Records.txt")).ok());
    EXPECT_TRUE(table.empty()) << "a save empties the table";
    EXPECT_EQ(ReadBytes(File("Records.txt")), CrLf({R"("Bob")",
                                                    R"("BobSmith,bob2,")",
                                                    R"("")",
                                                    R"("No")",
                                                    R"("12/14/2003 9:05:07 PM|Lobby 12")",
                                                    R"("On")",
                                                    R"("No")",
                                                    R"("by Zorv")",
                                                    R"("")",
                                                    R"("Welcome New member!")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("Al")",
                                                    R"("al,")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")",
                                                    R"("")"}));
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    EXPECT_EQ(table, original);
    EXPECT_FALSE(fs::exists(File("Records.txt.tmp")));
}

TEST_F(DataFilesTest, EmptyTableAndEmptyListSaveAsEmptyFiles) {
    MemberTable table;
    ASSERT_TRUE(SaveMemberTable(table, File("Records.txt")).ok());
    ASSERT_TRUE(SaveList(File("banned.txt"), SortedList()).ok());
    EXPECT_EQ(ReadBytes(File("Records.txt")), "");
    EXPECT_EQ(ReadBytes(File("banned.txt")), "");
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    EXPECT_TRUE(table.empty());
    SortedList list;
    ASSERT_TRUE(LoadList(File("banned.txt"), list).ok());
    EXPECT_TRUE(list.empty());
}

TEST_F(DataFilesTest, EveryCellReadsBackUnchanged) {
    // These are the values that could break the format: quotes that need doubling, the three kinds
    // of line break, blanks at the ends, commas and characters of several bytes.
    const std::string_view cells[] = {
        "BobSmith,bob2,", " leading and trailing ",
        "say \"hi\" now", "\"",
        "\"\"",           "\"starts and ends\"",
        "line\r\nbreak",  "unix\nbreak",
        "old mac\rbreak", "ends in a break\r\n",
        "\r\n",           "Zoë ¿qué? 日本 😀",
        "a, b, \"c\", d", "tab\there",
    };
    // Each cell stands as a handle, a middle cell and the very last cell of the file.
    MemberTable original;
    for (const std::string_view cell : cells) {
        MemberRow row = Bob();
        row[kHandle] = cell;
        row[kURL] = cell;
        row[kMSG5] = cell;
        original.push_back(row);
    }
    MemberTable table = original;
    ASSERT_TRUE(SaveMemberTable(table, File("Records.txt")).ok());
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    ASSERT_EQ(table.size(), original.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], original[i]) << cells[i];
}

TEST_F(DataFilesTest, QuotesAreDoubledAndBreaksStayInsideTheQuotes) {
    MemberTable table = {Row({"say \"hi\"", "two\r\nlines"})};
    ASSERT_TRUE(SaveMemberTable(table, File("Records.txt")).ok());
    // The first three cells are enough: say "hi" is written as "say ""hi""", the break goes out as
    // a raw CR LF between the quotes, and the empty third cell shows that the next value still
    // starts on its own line.
    EXPECT_TRUE(ReadBytes(File("Records.txt"))
                    .starts_with("\"say \"\"hi\"\"\"\r\n\"two\r\nlines\"\r\n\"\"\r\n"));
}

TEST_F(DataFilesTest, LoadingAppendsToTheTable) {
    WriteBytes(File("Records.txt"),
               CrLf({R"("Al")", R"("al,")", R"("")", R"("")", R"("")", R"("")", R"("")", R"("")",
                     R"("")", R"("")", R"("")", R"("")", R"("")", R"("")"}));
    // The row already in the table must stay, ahead of the loaded one; a caller that wants just
    // the file's rows starts with an empty table.
    MemberTable table = {Bob()};
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    EXPECT_EQ(table, (MemberTable{Bob(), Row({"Al", "al,"})}));
}

struct DamagedCase {
    const char* name;
    std::string text;
    MemberTable expected;
};

// Records.txt texts that no writer of ours makes, and the rows they load as.
std::vector<DamagedCase> DamagedCases() {
    // Holds the values of columns 2 to 13, so a case writes the first two itself and gets a
    // complete record of fourteen.
    const std::string tail12 =
        CrLf({R"("2")", R"("3")", R"("4")", R"("5")", R"("6")", R"("7")", R"("8")", R"("9")",
              R"("10")", R"("11")", R"("12")", R"("13")"});
    const MemberRow full =
        Row({"h", "s,", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"});
    auto with = [&full](std::size_t column, std::string value) {
        MemberRow row = full;
        row.cells[column] = std::move(value);
        return row;
    };
    // Two rules explain most results. A record cut short is filled with the last value read, so
    // "Al", "al," and "No" give "No" in columns 2 to 13. A quoted value ends at the next quote
    // that is not doubled, and the rest of that line is dropped, so "say "hi" now" reads as "say "
    // and the next line still starts the next value. One byte order mark is skipped; with a
    // second, the line no longer starts with a quote and is taken whole, quotes included.
    return {
        {"incomplete last record repeats the last value read",
         CrLf({R"("h")", R"("s,")"}) + tail12 + CrLf({R"("Al")", R"("al,")", R"("No")"}),
         {full, Row({"Al", "al,", "No", "No", "No", "No", "No", "No", "No", "No", "No", "No", "No",
                     "No"})}},
        {"no line end after the last value",
         CrLf({R"("h")", R"("s,")"}) + tail12.substr(0, tail12.size() - 2),
         {full}},
        {"unterminated quote runs to the end",
         CrLf({R"("h")", R"("s,")"}) + tail12 + "\"open\r\nrest",
         {full, Row({"open\r\nrest", "open\r\nrest", "open\r\nrest", "open\r\nrest", "open\r\nrest",
                     "open\r\nrest", "open\r\nrest", "open\r\nrest", "open\r\nrest", "open\r\nrest",
                     "open\r\nrest", "open\r\nrest", "open\r\nrest", "open\r\nrest"})}},
        {"text outside quotes is the rest of its line",
         CrLf({R"("h")", "bob, al,"}) + tail12,
         {with(kSNs, "bob, al,")}},
        {"text after a closing quote is ignored",
         CrLf({R"("h")", R"("s," junk "x")"}) + tail12,
         {full}},
        {"text after the closing quote of a record's last value",
         CrLf({R"("h")", R"("s,")"}) + tail12.substr(0, tail12.size() - 2) + " junk \"x\"\r\n" +
             CrLf({R"("h")", R"("s,")"}) + tail12,
         {full, full}},
        {"a raw quote of an older writer keeps the lines in step",
         CrLf({R"("h")", R"("say "hi" now")"}) + tail12,
         {with(kSNs, "say ")}},
        {"blank lines, blanks and stray CRs between values",
         "\r\n\n  \"h\"\r\r\n\"s,\"\r\n\r\n" + tail12 + "\r\n\r\n",
         {full}},
        {"only line ends", "\r\n\r\n\n\r", {}},
        {"a byte order mark", "\xEF\xBB\xBF" + CrLf({R"("h")", R"("s,")"}) + tail12, {full}},
        {"a second byte order mark is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF" + CrLf({R"("h")", R"("s,")"}) + tail12,
         {with(kHandle, "\xEF\xBB\xBF\"h\"")}},
        {"a doubled quote at the very end",
         CrLf({R"("h")"}) + R"("a"")",
         {Row({"h", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"", "a\"",
               "a\"", "a\""})}},
    };
}

TEST_F(DataFilesTest, DamagedRecordsLoadWithoutFault) {
    for (const DamagedCase& c : DamagedCases()) {
        WriteBytes(File("Records.txt"), c.text);
        MemberTable table;
        // Damage is no error here: the load reports success, and the rows tell how the text was
        // understood.
        EXPECT_TRUE(LoadMemberTable(table, File("Records.txt")).ok()) << c.name;
        EXPECT_EQ(table, c.expected) << c.name;
    }
}

// The file is read in pieces: wherever they are cut (inside a value, between a quote and
// its twin, inside a character, inside the byte order mark) the rows are the same.
TEST(RecordStreamTest, PiecesOfAnySizeGiveTheRowsOfTheWholeText) {
    MemberTable tricky;
    for (const std::string_view cell : {"say \"hi\" now", "\"\"", "line\r\nbreak", "Zoë 日本 😀"}) {
        MemberRow row = Bob();
        row[kURL] = cell;
        row[kMSG5] = cell;
        tricky.push_back(row);
    }
    std::vector<DamagedCase> cases = DamagedCases();
    cases.push_back({"cells with quotes, breaks and characters of 2 to 4 bytes",
                     FormatMemberTable(tricky), tricky});
    for (const DamagedCase& c : cases) {
        // Pieces of one to three bytes cut through the byte order mark, CR LF pairs and doubled
        // quotes, while 64 bytes can hold several short values at once.
        for (const std::size_t piece : {1u, 2u, 3u, 5u, 64u}) {
            MemberTable table = {Bob()};
            RecordStream stream(table);
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                ASSERT_TRUE(stream.Take(std::string_view(c.text).substr(at, piece))) << c.name;
            // Finish closes what is still open when the text ends, such as a value without its
            // closing quote or a record that lacks values.
            ASSERT_TRUE(stream.Finish()) << c.name;
            MemberTable expected = {Bob()};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(table, expected) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(RecordStreamTest, BytesThatAreNotUtf8TakeBackTheRowsRead) {
    std::string text = FormatMemberTable({Bob(), Bob()});
    // 0xEB opens a three-byte character in UTF-8, but a quote follows it, so the text is not
    // valid.
    text += "\"Zo\xEB\"\r\n";
    MemberTable table = {Bob()};
    RecordStream stream(table);
    bool taken = true;
    // The two whole rows were read in earlier pieces when the bad byte comes. They must not remain
    // in the table, though the row that was there before the stream has to stay.
    for (std::size_t at = 0; at < text.size() && taken; at += 7)
        taken = stream.Take(std::string_view(text).substr(at, 7));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(stream.Finish());
    EXPECT_FALSE(stream.utf8());
    EXPECT_EQ(table, MemberTable{Bob()});
}

TEST_F(DataFilesTest, Windows1252FilesLoadAsText) {
    // In Windows-1252 the bytes 0xEB, 0x93, 0x94, 0xE9 and 0x80 are ë, the two curly quotes, é and
    // €. As they stand here they are not valid UTF-8, which lets a loader tell the two encodings
    // apart.
    std::string record = "\"Zo\xEB\"\r\n\"\x93hi\x94,\"\r\n";
    for (int i = 2; i < 14; ++i) record += "\"\"\r\n";
    WriteBytes(File("Records.txt"), record);
    WriteBytes(File("quotes.txt"), "caf\xE9 \x80 5\r\n");
    MemberTable table;
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0][kHandle], "Zoë");
    EXPECT_EQ(table[0][kSNs], "“hi”,");
    SortedList quotes;
    ASSERT_TRUE(LoadList(File("quotes.txt"), quotes).ok());
    EXPECT_EQ(quotes.entries(), std::vector<std::string>{"café € 5"});
    // Written back in UTF-8.
    ASSERT_TRUE(SaveList(File("quotes.txt"), quotes).ok());
    EXPECT_EQ(ReadBytes(File("quotes.txt")), "caf\xC3\xA9 \xE2\x82\xAC 5\r\n");
}

TEST_F(DataFilesTest, HugeFilesLoadInLinearTime) {
    // A huge unterminated last value, and a list large enough that sorting it entry by
    // entry would take far too long.
    const std::string huge(8 << 20, 'x');
    // Thirteen values come first, so the 8 MiB text is the fourteenth, and its missing closing
    // quote makes it run to the end of the file.
    WriteBytes(File("Records.txt"),
               CrLf({R"("h")", R"("s,")", R"("2")", R"("3")", R"("4")", R"("5")", R"("6")",
                     R"("7")", R"("8")", R"("9")", R"("10")", R"("11")", R"("12")"}) +
                   "\"" + huge);
    std::string lines;
    for (int i = 200000; i > 0; --i) lines += "entry " + std::to_string(i) + "\r\n";
    WriteBytes(File("banned.txt"), lines);

    MemberTable table;
    ASSERT_TRUE(LoadMemberTable(table, File("Records.txt")).ok());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0][kMSG5], huge);
    SortedList list;
    ASSERT_TRUE(LoadList(File("banned.txt"), list).ok());
    ASSERT_EQ(list.size(), 200000u);
    // Entries sort as text, not as numbers, so "entry 10" follows "entry 1".
    EXPECT_EQ(list[0], "entry 1");
    EXPECT_EQ(list[1], "entry 10");
}

TEST_F(DataFilesTest, ListsKeepOneEntryPerLine) {
    const SortedList quotes =
        ListOf({"a, b, and c", "  leading blanks", "\"quoted\"", "Zoë", "trailing blank ", ""});
    // Entries go out without quoting, so their own quotes and blanks are kept as they are, and an
    // empty entry becomes an empty line that loads back as an entry.
    ASSERT_TRUE(SaveList(File("quotes.txt"), quotes).ok());
    EXPECT_EQ(ReadBytes(File("quotes.txt")), CrLf({"", "  leading blanks", "\"quoted\"",
                                                   "a, b, and c", "trailing blank ", "Zoë"}));
    SortedList loaded;
    ASSERT_TRUE(LoadList(File("quotes.txt"), loaded).ok());
    EXPECT_EQ(loaded.entries(), quotes.entries());
}

TEST_F(DataFilesTest, AListEntryWithALineBreakStaysOneEntry) {
    // One line is one entry, so a break inside an entry is written as one space. CR LF counts as a
    // single break, which is why the first entry comes back with one space and not two.
    const SortedList quotes = ListOf({"first\r\nsecond", "unix\nbreak", "mac\rbreak", "x"});
    ASSERT_TRUE(SaveList(File("quotes.txt"), quotes).ok());
    SortedList loaded;
    ASSERT_TRUE(LoadList(File("quotes.txt"), loaded).ok());
    EXPECT_EQ(loaded.entries(),
              (std::vector<std::string>{"first second", "mac break", "unix break", "x"}));
}

TEST_F(DataFilesTest, ListLinesEndAtCrLfCrOrLf) {
    // After b, the first CR ends its line and the CR LF that follows ends an empty one, which
    // gives the empty entry; a has no line end and still counts. The new entries are sorted in
    // with bob.
    WriteBytes(File("banned.txt"), "d\r\nc\nb\r\r\na");
    SortedList list = ListOf({"bob"});
    ASSERT_TRUE(LoadList(File("banned.txt"), list).ok());
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"", "a", "b", "bob", "c", "d"}));
}

TEST_F(DataFilesTest, FileExistsFindsOnlyOrdinaryVisibleFiles) {
    WriteBytes(File("Records.txt"), "");
    WriteBytes(File(".hidden"), "x");
    fs::create_directories(File("folder"));
    EXPECT_TRUE(FileExists(File("Records.txt")));
    EXPECT_FALSE(FileExists(File("missing.txt")));
    EXPECT_FALSE(FileExists(File(".hidden")));
    EXPECT_FALSE(FileExists(File("folder")));
    // A path that goes through an ordinary file must give false, not throw.
    EXPECT_FALSE(FileExists(File("Records.txt") / "below-a-file"));
}

TEST_F(DataFilesTest, AFailedSaveKeepsTheRowsAndSaysWhy) {
    // A parent that is a regular file makes the write fail, even for root.
    WriteBytes(File("blocker"), "");
    const fs::path records = File("blocker") / "Records.txt";
    MemberTable table = {Bob()};
    // A successful save would empty the table; after a failure the rows in memory may be the last
    // copy, so they must stay. The message has to carry both the path and the system's reason.
    const FileStatus status = SaveMemberTable(table, records);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error.find(records.string()), std::string::npos) << status.error;
    EXPECT_NE(status.error.find("Not a directory"), std::string::npos) << status.error;
    EXPECT_EQ(table, MemberTable{Bob()});
    EXPECT_FALSE(SaveList(File("blocker") / "quotes.txt", ListOf({"q"})).ok());

    MemberTable loaded;
    EXPECT_FALSE(LoadMemberTable(loaded, File("missing.txt")).ok());
    EXPECT_TRUE(loaded.empty());
}

TEST_F(DataFilesTest, AWriteThatFailsMidwayLeavesTheOldFileWhole) {
    MemberTable table = {Bob()};
    ASSERT_TRUE(SaveMemberTable(table, File("Records.txt")).ok());
    ASSERT_TRUE(SaveList(File("quotes.txt"), ListOf({"old"})).ok());
    const std::string good_records = ReadBytes(File("Records.txt"));

    // Both are well above the limit of 1024 bytes: the list alone is 200 lines of 102 bytes, or
    // 20400.
    MemberTable bigger(50, Bob());
    const SortedList more_quotes = ListOf(std::vector<std::string>(200, std::string(100, 'q')));
    // Declared outside the block because the size limit ends with it and the checks come after.
    FileStatus records_status;
    FileStatus quotes_status;
    {
        const test_support::FileSizeLimit limit(1024);  // the disk fills up part of the way through
        records_status = SaveMemberTable(bigger, File("Records.txt"));
        quotes_status = SaveList(File("quotes.txt"), more_quotes);
    }
    EXPECT_FALSE(records_status.ok());
    EXPECT_FALSE(quotes_status.ok());
    EXPECT_EQ(bigger.size(), 50u) << "the rows stay in memory";
    EXPECT_EQ(ReadBytes(File("Records.txt")), good_records);
    EXPECT_EQ(ReadBytes(File("quotes.txt")), "old\r\n");
    EXPECT_FALSE(fs::exists(File("Records.txt.tmp")));
    EXPECT_FALSE(fs::exists(File("quotes.txt.tmp")));
}

}  // namespace
}  // namespace infobot
