/*
 * Exercises the serial-number association table. The fixture points SerialAssociatesFilePath at
 * the association file under the test prefix. Each test writes that file, loads it with
 * Vexa_ReadSerialAssociatesFile, and queries the table through the count, the index lookup and the
 * two comment getters. The table lives inside the library and persists between reads: a failed
 * read keeps the previous contents, while a successful read replaces them. The tests cover which
 * lines become entries, lookup in any letter case, truncation of the serial number and of both
 * comments, the VEXA_MAX_ASSOCIATIONS limit, out-of-range indices and direct additions.
 */
#include "vexa/associations.h"
#include "vexa/sysinfo.h"
#include "vexa_fixture.h"

namespace {

class AssociationsTest : public VexaPrefixTest {
  protected:
    void SetUp() override {
        VexaPrefixTest::SetUp();
        // Sets the NT6 association path directly. It is the same path Vexa_ZbierzInfoOSystemie
        // builds for Windows 6 and later, so no system query is needed before reading.
        std::snprintf(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, "%s",
                      VEXA_DATA_DIR_NT6 "\\serial number associates.txt");
    }
    void WriteAssociates(const std::string& contents) {
        // This prefix-relative path is where the file named in SetUp lands, so every test writes
        // the exact file the reader opens.
        WriteFile("c/ProgramData/MERIDAX SoftWare Data/serial number associates.txt", contents);
    }
    static std::string Short(int index) {
        // The sizes 33 and 257 hold the 32- and 256-character comment limits plus the terminator.
        // The "x" prefill shows whether the getter wrote anything at all.
        char text[33] = "x";
        Vexa_GetShortCommentFromIndex(index, text);
        return text;
    }
    static std::string Full(int index) {
        char text[257] = "x";
        Vexa_GetFullCommentFromIndex(index, text);
        return text;
    }
};

// Only lines that begin with '#' in the first column and carry two quoted fields become entries.
// Of the lines written here, four qualify: ab12cd34, ABCD1234, toolong9 and cutline1.
TEST_F(AssociationsTest, ReadsEntriesAndSkipsEverythingElse) {
    const std::string longShort(40, 's');
    const std::string longFull(300, 'f');
    WriteAssociates("comment line\n"
                    " #11111111 \"blank before the hash\" \"not an entry\"\n"
                    "#ab12cd34 \"Hall A\" \"Pump at the east wall, hall A\" trailing words\r\n"
                    "#ABCD1234 \"first\" \"first full\"\n"
                    "#abcd1234 \"second\" \"second full\"\n"
                    "#   toolong99 \"" +
                    longShort + "\" \"" + longFull +
                    "\"\n"
                    "#nofields\n"
                    "#halfdone \"short only\"\n"
                    "#cutline1 \"s\" \"" +
                    std::string(700, 'x') +
                    "\"\n"
                    "\n"
                    "#\n");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);

    // The count is four, not five, because the repeated #abcd1234 line is not stored. Indices
    // follow the file order of the accepted lines only.
    ASSERT_EQ(Vexa_GetSerialAssociationCount(), 4);
    // The space before '#' is enough to disqualify the line, even though it has both quoted
    // fields.
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("11111111"), -1);
    int hall = Vexa_FindIndexForSerialNumber("AB12CD34");
    ASSERT_EQ(hall, 0);
    EXPECT_EQ(Short(hall), "Hall A");
    EXPECT_EQ(Full(hall), "Pump at the east wall, hall A");
    // The first line of a serial number wins, in any letter case.
    ASSERT_EQ(Vexa_FindIndexForSerialNumber("AbCd1234"), 1);
    EXPECT_EQ(Short(1), "first");
    // Serial number cut to 8 characters, comments to 32 and 256.
    ASSERT_EQ(Vexa_FindIndexForSerialNumber("toolong9"), 2);
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("toolong99"), -1);
    EXPECT_EQ(Short(2), longShort.substr(0, 32));
    EXPECT_EQ(Full(2), longFull.substr(0, 256));
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("nofields"), -1);
    // A line with only the short comment is rejected rather than stored with an empty full
    // comment.
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("halfdone"), -1);
    // A line longer than 600 characters is cut; its full comment keeps its first 256.
    ASSERT_EQ(Vexa_FindIndexForSerialNumber("cutline1"), 3);
    // The cut falls inside the 700 x's, so the closing quote is lost, yet the entry is still
    // stored. The cut-off remainder does not become an entry of its own.
    EXPECT_EQ(Full(3), std::string(256, 'x'));
}

TEST_F(AssociationsTest, UnreadableFileGives2AndKeepsTheTable) {
    WriteAssociates("#ab12cd34 \"Hall A\" \"Pump\"\n");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);

    std::snprintf(SerialAssociatesFilePath, sizeof SerialAssociatesFilePath, "%s",
                  "C:\\nowhere\\serial number associates.txt");
    // An unreadable path fails with 2. Both this failure and the empty path below leave the table
    // loaded earlier in place.
    EXPECT_EQ(Vexa_ReadSerialAssociatesFile(), 2);
    SerialAssociatesFilePath[0] = '\0'; // Windows before 6 has no association file
    EXPECT_EQ(Vexa_ReadSerialAssociatesFile(), 2);

    EXPECT_EQ(Vexa_GetSerialAssociationCount(), 1);
    // Neither failure shows a popup, so callers get only the return code.
    EXPECT_TRUE(RecordedPopups().empty());
}

// A readable but empty file is a success and clears the table, unlike the unreadable case above.
TEST_F(AssociationsTest, EmptyFileEmptiesTheTable) {
    WriteAssociates("#ab12cd34 \"Hall A\" \"Pump\"\n");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
    WriteAssociates("");
    EXPECT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
    EXPECT_EQ(Vexa_GetSerialAssociationCount(), 0);
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("ab12cd34"), -1);
}

// Sixty-four serial numbers sn10000 to sn10063 are written. Only the first 63 are kept, so index
// 62 (sn10062) is the last entry and sn10063 is dropped without an error from the read.
TEST_F(AssociationsTest, KeepsTheFirst63SerialNumbers) {
    std::string file;
    for (int i = 0; i < 64; ++i)
        file += "#sn" + std::to_string(10000 + i) + " \"s\" \"f" + std::to_string(i) + "\"\n";
    WriteAssociates(file);
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);

    EXPECT_EQ(Vexa_GetSerialAssociationCount(), VEXA_MAX_ASSOCIATIONS);
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("sn10062"), 62);
    EXPECT_EQ(Full(62), "f62");
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("sn10063"), -1);
    // Adding to a full table fails with -1 and leaves the count unchanged.
    EXPECT_EQ(Vexa_AddSerialNumberAssociation("sn10063", "s", "f"), -1);
    EXPECT_EQ(Vexa_GetSerialAssociationCount(), VEXA_MAX_ASSOCIATIONS);
}

TEST_F(AssociationsTest, GettersOutsideTheTableGiveEmptyText) {
    WriteAssociates("#ab12cd34 \"Hall A\" \"Pump\"\n");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
    // With one entry, index 1 is already one past the end; 63 and 1000 lie beyond the maximum.
    // Each getter returns -1 and overwrites the stale text with an empty string.
    for (int index : {-1, 1, 63, 1000}) {
        SCOPED_TRACE(index);
        char shortText[33] = "stale";
        char fullText[257] = "stale";
        EXPECT_EQ(Vexa_GetShortCommentFromIndex(index, shortText), -1);
        EXPECT_EQ(Vexa_GetFullCommentFromIndex(index, fullText), -1);
        EXPECT_STREQ(shortText, "");
        EXPECT_STREQ(fullText, "");
    }
    // The failed lookups leave the valid entry untouched.
    EXPECT_EQ(Short(0), "Hall A");
}

TEST_F(AssociationsTest, AddDoesNotLookForDuplicates) {
    WriteAssociates("");
    ASSERT_EQ(Vexa_ReadSerialAssociatesFile(), 0);
    EXPECT_EQ(Vexa_AddSerialNumberAssociation("dup00001", "a", "A"), 0);
    // The add checks nothing, so a serial that differs only in letter case is appended as a second
    // entry. The lookup then returns the first match, index 0.
    EXPECT_EQ(Vexa_AddSerialNumberAssociation("DUP00001", "b", "B"), 0);
    EXPECT_EQ(Vexa_GetSerialAssociationCount(), 2);
    EXPECT_EQ(Vexa_FindIndexForSerialNumber("dup00001"), 0);
}

} // namespace
