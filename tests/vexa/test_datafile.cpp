/*
 * Drives the library's data-file readers through real files under the test prefix. Because the
 * readers show a progress or comment popup and poll user events after each line, a Qt timer
 * watches those popups. PopupWatcher samples the visible popup at each poll and can click its
 * buttons, which is how cancellation is tested. Columns supplies output arrays prefilled with a
 * sentinel so untouched rows stay visible. The tests cover type-1 tables, the reader restricted to
 * one program, refused arguments, an unopenable file, cancelling, reading the comment block into a
 * caller's text box, and loading the nominal sensor characteristics from drive P:.
 */
#include "vexa/datafile_panel.h"
#include "vexa_fixture.h"

#include "platform/files.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// Marks expected cells that the reader fills with NaN. They are compared through ExpectSame, since
// NaN never equals itself.
const double NaN = std::nan("");

// What the library's popup showed the last time the reader let events through.
struct PopupSample {
    QString title;
    // Each -1 or false default remains when the popup lacks that control.
    int percent = -1;
    int rows = -1;
    int rowsMaximum = -1;
    bool startMark = false;
    bool endMark = false;
    QString comment;
};

// Returns null when the popup is hidden or absent, which the tests use to check that it has
// closed.
QWidget* VisibleTopLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(objectName) && w->isVisible()) return w;
    return nullptr;
}

// The readers poll for user events after every line; a zero-interval timer runs at
// each poll, so it sees the popup as the user does and can click its buttons.
class PopupWatcher {
  public:
    // The timer starts on construction and only fires when the reader lets events through. So the
    // watcher must be created before the reader is called and must stay alive while it runs.
    explicit PopupWatcher(const char* objectName, std::function<void(QWidget*)> onPoll = {})
        : name_(objectName), onPoll_(std::move(onPoll)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    const std::optional<PopupSample>& last() const { return last_; }
    int polls() const { return polls_; }

  private:
    void Poll() {
        // Polls with no popup on screen are not counted, so polls() counts only the times the
        // popup was visible.
        QWidget* w = VisibleTopLevel(name_);
        if (w == nullptr) return;
        ++polls_;
        PopupSample s;
        s.title = w->windowTitle();
        if (auto* p = w->findChild<QProgressBar*>("PERCENT")) s.percent = p->value();
        if (auto* r = w->findChild<QSpinBox*>("ROWS")) {
            s.rows = r->value();
            s.rowsMaximum = r->maximum();
        }
        if (auto* b = w->findChild<QRadioButton*>("STARTMARK")) s.startMark = b->isChecked();
        if (auto* b = w->findChild<QRadioButton*>("ENDMARK")) s.endMark = b->isChecked();
        if (auto* t = w->findChild<QPlainTextEdit*>("COMMENT")) s.comment = t->toPlainText();
        // Only the latest sample is kept, so after the reader returns last() holds the popup's
        // final state.
        last_ = s;
        // The callback runs after sampling, so it sees the same state that was recorded.
        if (onPoll_) onPoll_(w);
    }
    const char* name_;
    std::function<void(QWidget*)> onPoll_;
    QTimer timer_;
    std::optional<PopupSample> last_;
    int polls_ = 0;
};

class DataFileTest : public VexaPrefixTest {
  protected:
    static void SetUpTestSuite() {
        static char name[] = "tests_vexa";
        static char* argv[] = {name, nullptr};
        // The runtime is initialised once for the whole suite; the assertion aborts the suite
        // setup if it does not return 1.
        ASSERT_EQ(InitCVIRTE(1, argv), 1);
    }
    void SetUp() override {
        VexaPrefixTest::SetUp();
        // The library's panel file is copied into P:\Vexa\LWCVI under the prefix for each test, so
        // the readers can load their popups from it.
        std::filesystem::create_directories(prefix_ / "p/Vexa/LWCVI");
        std::filesystem::copy_file(std::filesystem::path(ORLIX_SOURCE_DIR) / "panels/Vexa_G.Uir",
                                   prefix_ / "p/Vexa/LWCVI/Vexa_G.Uir");
    }
    // A data file on drive D; returns its Windows path.
    std::string DataFile(const std::string& name, const std::string& contents) {
        // The prefix's d/ folder stands as drive D:, so the same file is reachable under both
        // names.
        WriteFile("d/" + name, contents);
        return "D:\\" + name;
    }
};

// Columns of up to 8 rows, filled with a sentinel so that untouched rows show.
struct Columns {
    // Every cell starts at -999.0, so a cell the reader never wrote is told apart from any parsed
    // value, including NaN.
    explicit Columns(int count) : count(count) {
        for (auto& column : values)
            for (double& v : column)
                v = -999.0;
        for (int c = 0; c < 4; ++c)
            pointers[c] = values[c];
    }
    int count;
    // The layout is column-major: values[c][r] is row r of column c. Only four columns and eight
    // rows exist, so no case may ask for more.
    double values[4][8];
    double* pointers[4];
};

void ExpectSame(double actual, double expected) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_DOUBLE_EQ(actual, expected);
}

struct TableCase {
    const char* what;
    std::string contents;
    int rowLimit;
    int columns;
    std::vector<std::vector<double>> rows;
};

// A "#DANE CxR" header gives the column and row counts, and rows are '#' lines whose values are
// split by spaces, commas or semicolons. Reading stops at the declared row count or the row limit,
// whichever comes first. A row holding 4294967296 in a requested column is dropped and does not
// count toward the declared rows. The same value beyond the requested columns, as in "#3 30
// 4294967296", is ignored.
TEST_F(DataFileTest, ReadsTheTableOfATypeOneFile) {
    const TableCase cases[] = {
        {"the header's row count ends the table",
         "#TYP 1\n#DANE 2x3\n#1 10\n#2 20\n#3 30\n#4 40\n#5 50\n",
         8,
         2,
         {{1, 10}, {2, 20}, {3, 30}}},
        {"the row limit ends the table", "#TYP 1\n#DANE 1x10\n#1\n#2\n#3\n#4\n", 2, 1, {{1}, {2}}},
        {"a header with other columns is passed over, with its lines",
         "#TYP 1\n#DANE 3x2\n#9 9 9\n#9 9 9\n#DANE 2x2\n#1 10\n#2 20\n",
         8,
         2,
         {{1, 10}, {2, 20}}},
        {"values a line does not supply are NaN",
         "#TYP 1\n#DANE 3x2\n#1 2\n#4,5,6\n",
         8,
         3,
         {{1, 2, NaN}, {4, 5, 6}}},
        {"a row holding 2^32 in a requested column is not stored",
         "#TYP 1\n#DANE 2x3\n#1 4294967296\n#2 20\n#3 30 4294967296\n#4 40\n",
         8,
         2,
         {{2, 20}, {3, 30}, {4, 40}}},
        {"keywords in any letter case, CR LF line ends, comment lines between",
         "some words\r\n#typ 1\r\n\r\n#Dane 2X1\r\nnot a row\r\n#1.5e2 -0.25\r\n",
         8,
         2,
         {{150, -0.25}}},
        {"malformed numbers give NaN",
         "#TYP 1\n#DANE 3x3\n#abc 1 2\n#1.5x2 3\n#+7 ,8 ; 9\n",
         8,
         3,
         {{NaN, NaN, NaN}, {1.5, NaN, NaN}, {7, 8, 9}}},
        {"a line is read up to 600 characters",
         "#TYP 1\n#DANE 2x1\n#1" + std::string(700, ' ') + "2\n",
         8,
         2,
         {{1, NaN}}},
        {"a file of another type has no table", "#TYP 2\n#DANE 2x1\n#1 2\n", 8, 2, {}},
        {"a file without a type line has no table", "#DANE 2x1\n#1 2\n", 8, 2, {}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = DataFile("table.dan", c.contents);
        Columns columns(c.columns);
        int rowsRead = -1;
        // The path is given in Windows form and the ending must match the end of the file name.
        ASSERT_EQ(Vexa_OdczytZbiorDanychTyp1(path.c_str(), ".dan", c.rowLimit, c.columns,
                                             columns.pointers, &rowsRead),
                  0);
        // rowsRead counts stored rows only, not the lines scanned or the rows that were dropped.
        ASSERT_EQ(rowsRead, static_cast<int>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (int col = 0; col < c.columns; ++col)
                ExpectSame(columns.values[col][r], c.rows[r][col]);
        // Checking column 0 one past the last expected row shows the reader writes nothing beyond
        // rowsRead. For the cases with no table, this checks row 0.
        EXPECT_EQ(columns.values[0][c.rows.size()], -999.0); // nothing written past the rows
    }
    // None of the cases shows a popup that needs the user, not even the files without a table.
    EXPECT_TRUE(RecordedPopups().empty());
}

TEST_F(DataFileTest, MissingValuesAreNaNWithAllBitsSet) {
    std::string path = DataFile("nan.dan", "#TYP 1\n#DANE 2x1\n#1\n");
    Columns columns(2);
    int rowsRead = 0;
    // An ending without the dot also matches, since nan.dan ends with "dan".
    ASSERT_EQ(Vexa_OdczytZbiorDanychTyp1(path.c_str(), "dan", 8, 2, columns.pointers, &rowsRead),
              0);
    ASSERT_EQ(rowsRead, 1);
    uint64_t bits = 0;
    std::memcpy(&bits, &columns.values[1][0], sizeof bits);
    // The missing value is written as the all-ones bit pattern, which is a NaN. Code comparing bit
    // patterns must expect exactly this one.
    EXPECT_EQ(bits, ~uint64_t{0});
}

TEST_F(DataFileTest, ProgressPopupShowsPercentAndRows) {
    std::string path = DataFile("progress.dan", "#TYP 1\n#DANE 1x10\n#1\n#2\n#3\n#4\n#5\n");
    Columns columns(1);
    int rowsRead = 0;
    PopupWatcher watcher("VEXA_PROGRESS");
    // The row limit 2 stops reading before the 10 declared rows, and the ending matches in any
    // letter case. The ROWS spin box has the limit, not the declared count, as its maximum.
    ASSERT_EQ(Vexa_OdczytZbiorDanychTyp1(path.c_str(), ".DAN", 2, 1, columns.pointers, &rowsRead),
              0);
    EXPECT_EQ(rowsRead, 2);
    ASSERT_TRUE(watcher.last().has_value());
    EXPECT_EQ(watcher.last()->percent, 20); // 100 / 10 declared rows, 2 read
    EXPECT_EQ(watcher.last()->rows, 2);
    EXPECT_EQ(watcher.last()->rowsMaximum, 2);
    // The popup is gone once the reader returns.
    EXPECT_EQ(VisibleTopLevel("VEXA_PROGRESS"), nullptr);
    // No override cursor is left set once the reader has returned.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

struct ProgCase {
    const char* what;
    const char* contents;
    int result;
    int rows;
};

// This reader wants a type-1 file in which a line naming the given program, in any letter case,
// comes before the matching header. Failing that, it returns 2. The type line may come after the
// program line, and finding the header alone gives 0 even with no rows. A comma in "#DANE 2,1"
// separates the counts as an x does.
TEST_F(DataFileTest, ProgReaderAcceptsOnlyTheNamedProgram) {
    const ProgCase cases[] = {
        {"header before the program line", "#TYP 1\n#DANE 2x1\n#KodProgramu Ch-ka_X\n#1 2\n", 2, 0},
        {"another program", "#TYP 1\n#KodProgramu Ch-ka_Y\n#DANE 2x1\n#1 2\n", 2, 0},
        {"not type 1", "#TYP 3\n#KodProgramu Ch-ka_X\n#DANE 2x1\n#1 2\n", 2, 0},
        {"no header with the requested columns",
         "#TYP 1\n#KodProgramu Ch-ka_X\n#DANE 3x1\n#1 2 3\n", 2, 0},
        {"header found, no row follows", "#KodProgramu Ch-ka_X\n#TYP 1\n#DANE 2x5\n", 0, 0},
        {"program code in another letter case",
         "#TYP 1\n#STARTKOMEN\ntext\n#ENDKOMEN\n#kodprogramu CH-KA_x\n#DANE 2,1\n#1 2\n", 0, 1},
    };
    for (const ProgCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = DataFile("prog.dan", c.contents);
        Columns columns(2);
        int rowsRead = -1;
        EXPECT_EQ(Vexa_OdczytZbiorDanychTyp1Prog(path.c_str(), ".dan", 8, 2, columns.pointers,
                                                 &rowsRead, "Ch-ka_X"),
                  c.result);
        // rowsRead is set in every case, to 0 whenever no row was stored, including the results of
        // 2.
        EXPECT_EQ(rowsRead, c.rows);
    }
}

TEST_F(DataFileTest, ProgReaderTitlesItsPopupWithTheProgram) {
    std::string path = DataFile("title.dan", "#TYP 1\n#KodProgramu Ch-ka_X\n#DANE 2x1\n#1 2\n");
    Columns columns(2);
    int rowsRead = 0;
    PopupWatcher watcher("VEXA_PROGRESS");
    ASSERT_EQ(Vexa_OdczytZbiorDanychTyp1Prog(path.c_str(), ".dan", 8, 2, columns.pointers,
                                             &rowsRead, "Ch-ka_X"),
              0);
    ASSERT_TRUE(watcher.last().has_value());
    EXPECT_EQ(watcher.last()->title, QString("Odczyt zbioru danych TYP1 z programu Ch-ka_X"));
    EXPECT_EQ(watcher.last()->percent, 100);
}

// Each refused argument returns 1 from the readers and leaves everything as it was: rowsRead keeps
// 77, no cell is written, the popup never appears to the watcher and no popup is recorded. Refused
// inputs include an empty path, a missing or empty file, an ending that is not a suffix of the
// name, a column count outside 1 to 100, and a null column array.
TEST_F(DataFileTest, RefusedArgumentsShowAndReadNothing) {
    std::string good = DataFile("good.Dan", "#TYP 1\n#DANE 2x1\n#1 2\n");
    std::string empty = DataFile("empty.dan", "");
    Columns columns(2);
    double* withNull[2] = {columns.pointers[0], nullptr};
    struct Case {
        const char* what;
        const char* path;
        const char* ending;
        int columns;
        double* const* arrays;
    } cases[] = {
        {"empty path", "", ".dan", 2, columns.pointers},
        {"missing file", "D:\\missing.dan", ".dan", 2, columns.pointers},
        {"empty file", empty.c_str(), ".dan", 2, columns.pointers},
        {"other ending", good.c_str(), ".txt", 2, columns.pointers},
        {"ending longer than the name", good.c_str(), "xgood.Dan", 2, columns.pointers},
        {"no columns", good.c_str(), ".dan", 0, columns.pointers},
        {"101 columns", good.c_str(), ".dan", 101, columns.pointers},
        {"a column without an array", good.c_str(), ".dan", 2, withNull},
    };
    PopupWatcher watcher("VEXA_PROGRESS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int rowsRead = 77;
        EXPECT_EQ(Vexa_OdczytZbiorDanychTyp1(c.path, c.ending, 8, c.columns, c.arrays, &rowsRead),
                  1);
        EXPECT_EQ(Vexa_OdczytZbiorDanychTyp1Prog(c.path, c.ending, 8, c.columns, c.arrays,
                                                 &rowsRead, "P"),
                  1);
        EXPECT_EQ(rowsRead, 77);
        // The comment reader takes no column arrays, so it is only called in the cases where just
        // the path or the ending is bad.
        if (c.columns == 2 && c.arrays == columns.pointers) {
            EXPECT_EQ(Vexa_OdczytKomentZeZbioru(c.path, c.ending, -1, -1), 1);
        }
    }
    EXPECT_EQ(watcher.polls(), 0);
    EXPECT_TRUE(RecordedPopups().empty());
    EXPECT_EQ(columns.values[0][0], -999.0);
}

// Takes every file handle the platform has, so that the next open fails.
class FileTableFull {
  public:
    // Opens the same file read-only until the platform refuses, stopping at 10000 handles. All
    // handles are closed on destruction, so the file is usable again after the block.
    explicit FileTableFull(const char* path) {
        for (int i = 0; i < 10000; ++i) {
            int h = CVI_OpenFile(path, VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
            if (h < 0) break;
            handles_.push_back(h);
        }
    }
    ~FileTableFull() {
        for (int h : handles_)
            CVI_CloseFile(h);
    }

  private:
    std::vector<int> handles_;
};

TEST_F(DataFileTest, UnreadableFileIsReportedAndEndsNormally) {
    std::string path = DataFile("locked.dan", "#TYP 1\n#KodProgramu P\n#DANE 2x1\n#1 2\n");
    Columns columns(2);
    int rowsTyp1 = -1;
    int rowsProg = -1;
    int typ1 = 0, prog = 0, comment = 0;
    {
        FileTableFull full(path.c_str());
        typ1 = Vexa_OdczytZbiorDanychTyp1(path.c_str(), ".dan", 8, 2, columns.pointers, &rowsTyp1);
        prog = Vexa_OdczytZbiorDanychTyp1Prog(path.c_str(), ".dan", 8, 2, columns.pointers,
                                              &rowsProg, "P");
        comment = Vexa_OdczytKomentZeZbioru(path.c_str(), ".dan", -1, -1);
    }
    // With the open failing, the plain table reader and the comment reader still return 0, while
    // the program reader returns 2. Both table readers report 0 rows.
    EXPECT_EQ(typ1, 0);
    EXPECT_EQ(prog, 2);
    EXPECT_EQ(comment, 0);
    EXPECT_EQ(rowsTyp1, 0);
    EXPECT_EQ(rowsProg, 0);
    // Each of the three readers shows the same error popup once.
    ASSERT_EQ(RecordedPopups().size(), 3u);
    for (const RecordedPopup& p : RecordedPopups()) {
        EXPECT_EQ(p.title, "Wystąpił błąd.");
        EXPECT_EQ(p.text, "Nie umiem odczytać zbioru danych wejściowych.");
    }
}

// Builds a one-column type-1 file for program P, whose row i holds the value i, so any stored cell
// shows its own row.
std::string ManyRows(int count) {
    std::string text = "#TYP 1\n#KodProgramu P\n#DANE 1x" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        text += "#" + std::to_string(i) + "\n";
    return text;
}

// Clicks the popup's cancel button once. The click itself lets events through, so the
// watcher may be polled again from inside it.
void ClickCancel(QWidget* popup, const char* button, bool* clicked) {
    if (*clicked) return;
    *clicked = true;
    auto* cancel = popup->findChild<QPushButton*>(button);
    // ASSERT_NE returns only from this helper, not from the test, when the button is missing.
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
}

TEST_F(DataFileTest, CancelKeepsTheRowsReadSoFar) {
    std::string path = DataFile("many.dan", ManyRows(200));
    double column[200];
    for (double& v : column)
        v = -999.0;
    double* columns[1] = {column};
    int clickedAt = -1;
    bool clicked = false;
    // The click comes at the first poll whose ROWS value is at least 3. The reader then stops and
    // keeps exactly the rows shown at the click.
    PopupWatcher watcher("VEXA_PROGRESS", [&](QWidget* popup) {
        int rows = popup->findChild<QSpinBox*>("ROWS")->value();
        if (!clicked && rows >= 3) {
            clickedAt = rows;
            ClickCancel(popup, "CANCEL", &clicked);
        }
    });
    int rowsRead = -1;
    ASSERT_EQ(Vexa_OdczytZbiorDanychTyp1(path.c_str(), ".dan", 200, 1, columns, &rowsRead), 0);
    ASSERT_GE(clickedAt, 3);
    EXPECT_EQ(rowsRead, clickedAt);
    EXPECT_LT(rowsRead, 200);
    // The last stored cell holds its own index because ManyRows writes i on row i, and the cell
    // after it keeps the sentinel.
    EXPECT_EQ(column[rowsRead - 1], rowsRead - 1);
    EXPECT_EQ(column[rowsRead], -999.0);
}

TEST_F(DataFileTest, CancelInTheFirstPassGivesNoTable) {
    // The first poll comes right after the first line, before the header.
    std::string path = DataFile("many.dan", ManyRows(20));
    double column[20];
    double* columns[1] = {column};
    // Both readers read the same file, each with a fresh watcher and click flag.
    for (bool prog : {false, true}) {
        SCOPED_TRACE(prog);
        bool clicked = false;
        PopupWatcher watcher("VEXA_PROGRESS",
                             [&](QWidget* popup) { ClickCancel(popup, "CANCEL", &clicked); });
        int rowsRead = -1;
        int result =
            prog ? Vexa_OdczytZbiorDanychTyp1Prog(path.c_str(), ".dan", 20, 1, columns, &rowsRead,
                                                  "P")
                 : Vexa_OdczytZbiorDanychTyp1(path.c_str(), ".dan", 20, 1, columns, &rowsRead);
        EXPECT_TRUE(clicked);
        // A cancel before any header leaves no rows. The plain reader still returns 0, while the
        // program reader returns 2.
        EXPECT_EQ(result, prog ? 2 : 0);
        EXPECT_EQ(rowsRead, 0);
    }
}

// A panel of the test's own with one text box, standing for the caller's panel.
class CommentTest : public DataFileTest {
  protected:
    enum { kBox = 1 };
    void SetUp() override {
        DataFileTest::SetUp();
        // The panel is written as Qt ui XML to C:\Caller.uir. DeclarePanelControls must map
        // control id kBox to the widget named BOX as a text box before LoadPanel, so that the id
        // can address it.
        WriteFile("c/Caller.uir", R"(<ui version="4.0"><class>Caller</class>
<widget class="QWidget" name="Caller"><widget class="QWidget" name="CALLER">
<property name="resource" stdset="0"><number>1</number></property>
<widget class="QPlainTextEdit" name="BOX"/></widget></widget></ui>)");
        const CtrlBinding box[] = {{kBox, "BOX", CTRL_TEXTBOX}};
        ASSERT_EQ(DeclarePanelControls("Caller.uir", 1, box, 1), 0);
        caller_ = LoadPanel(0, "C:\\Caller.uir", 1);
        ASSERT_GT(caller_, 0) << GetPanelLoadError();
        // The box starts with two old lines, so the tests show that the reader replaces them
        // rather than appending.
        ResetTextBox(caller_, kBox, "old line 1\nold line 2");
    }
    void TearDown() override {
        DiscardPanel(caller_);
        DataFileTest::TearDown();
    }
    std::vector<std::string> CallerLines() {
        int count = 0;
        GetNumTextBoxLines(caller_, kBox, &count);
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            char line[700];
            GetTextBoxLine(caller_, kBox, i, line, sizeof line);
            lines.push_back(line);
        }
        return lines;
    }
    int caller_ = 0;
};

TEST_F(CommentTest, ReadsTheFirstCommentIntoViewerAndCallersBox) {
    std::string path = DataFile("comment.dan", "#TYP 1\n"
                                               "#STARTKOMEN\n"
                                               "Pump 3, hall A\n"
                                               "\n"
                                               "#ignored keyword line\n"
                                               "  second line, taken whole  \n"
                                               "#ENDKOMEN\n"
                                               "#STARTKOMEN\n"
                                               "a second comment is not read\n"
                                               "#ENDKOMEN\n");
    PopupWatcher watcher("VEXA_COMMENT");
    // Only the first comment block is read. Empty lines and '#' lines inside it are skipped, while
    // every other line is kept unchanged with its spaces. Each kept line goes both to the caller's
    // box, replacing its contents, and to the popup's COMMENT box.
    ASSERT_EQ(Vexa_OdczytKomentZeZbioru(path.c_str(), ".dan", caller_, kBox), 0);

    EXPECT_EQ(CallerLines(),
              (std::vector<std::string>{"Pump 3, hall A", "  second line, taken whole  "}));
    ASSERT_TRUE(watcher.last().has_value());
    // The two marker buttons are set once the start and end markers are found.
    EXPECT_TRUE(watcher.last()->startMark);
    EXPECT_TRUE(watcher.last()->endMark);
    EXPECT_EQ(watcher.last()->comment, QString("Pump 3, hall A\n  second line, taken whole  "));
    EXPECT_EQ(VisibleTopLevel("VEXA_COMMENT"), nullptr);
}

TEST_F(CommentTest, FileWithoutCommentOrWithAnEmptyOne) {
    struct Case {
        const char* what;
        const char* contents;
        std::vector<std::string> lines;
        bool startMark;
    } cases[] = {
        {"no start marker",
         "#TYP 1\ntext outside a comment\n#DANE 1x1\n#1\n",
         {"Brak komentarza"},
         false},
        {"empty comment", "#STARTKOMEN\n\n#ENDKOMEN\nafter\n", {}, true},
        {"comment never ended", "#STARTKOMEN\nonly line", {"only line"}, true},
    };
    // Without a start marker the box gets the single line "Brak komentarza". An empty comment
    // leaves the box empty. A comment with no end marker runs to the end of the file and keeps its
    // unterminated last line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = DataFile("c.dan", c.contents);
        PopupWatcher watcher("VEXA_COMMENT");
        ASSERT_EQ(Vexa_OdczytKomentZeZbioru(path.c_str(), ".dan", caller_, kBox), 0);
        EXPECT_EQ(CallerLines(), c.lines);
        ASSERT_TRUE(watcher.last().has_value());
        EXPECT_EQ(watcher.last()->startMark, c.startMark);
    }
}

TEST_F(CommentTest, CancelStopsTheComment) {
    std::string path = DataFile("long.dan", "#STARTKOMEN\nline 1\nline 2\nline 3\nline 4\n"
                                            "line 5\n#ENDKOMEN\n");
    bool clicked = false;
    PopupWatcher watcher("VEXA_COMMENT", [&](QWidget* popup) {
        // The click comes when the popup shows two lines, so the third is never added. The
        // caller's box keeps what had been read before the cancel.
        if (popup->findChild<QPlainTextEdit*>("COMMENT")->toPlainText() == "line 1\nline 2")
            ClickCancel(popup, "COMMENT_CANCEL", &clicked);
    });
    ASSERT_EQ(Vexa_OdczytKomentZeZbioru(path.c_str(), ".dan", caller_, kBox), 0);
    EXPECT_EQ(CallerLines(), (std::vector<std::string>{"line 1", "line 2"}));
}

// The sensor characteristics on drive P:, from the sample files of this folder.
class NominalTest : public DataFileTest {
  protected:
    // Places the sample characteristics in P:\Vexa\Dane\ChkiTerm under the prefix, the folder that
    // the paths in Vexa_TypyCzujnikow name.
    void InstallCharacteristics() {
        std::filesystem::path dir = prefix_ / "p/Vexa/Dane/ChkiTerm";
        std::filesystem::create_directories(dir);
        for (const char* name : {"Pt100_01.Dan", "Ni100_01.Dan", "Cu100_01.Dan"})
            std::filesystem::copy_file(std::filesystem::path(ORLIX_TEST_DATA) / "vexa" / name,
                                       dir / name);
    }
};

TEST_F(NominalTest, LoadsTheCharacteristicOfEachSensorType) {
    InstallCharacteristics();
    // Each sensor type loads its file into the global Vexa_NominalChkaCzuj, row by row in column1
    // and column2. Each call replaces what the previous one stored.
    ASSERT_EQ(Vexa_OdczytNominalChkeCzujZeZbioru(1), 0);
    ASSERT_EQ(Vexa_NominalChkaCzuj.rows, 7);
    EXPECT_DOUBLE_EQ(Vexa_NominalChkaCzuj.column1[0], -100.0);
    EXPECT_DOUBLE_EQ(Vexa_NominalChkaCzuj.column2[2], 100.0);
    EXPECT_DOUBLE_EQ(Vexa_NominalChkaCzuj.column2[6], 175.86);

    ASSERT_EQ(Vexa_OdczytNominalChkeCzujZeZbioru(2), 0); // lower-case keywords, commas
    ASSERT_EQ(Vexa_NominalChkaCzuj.rows, 4);
    EXPECT_DOUBLE_EQ(Vexa_NominalChkaCzuj.column1[0], -50.0);
    EXPECT_DOUBLE_EQ(Vexa_NominalChkaCzuj.column2[3], 161.8);

    // The Cu100 sample names the Pt100 program, so it is not accepted.
    EXPECT_EQ(Vexa_OdczytNominalChkeCzujZeZbioru(3), 2);
    // A file refused with 2 leaves rows at 0 rather than keeping the previous type's seven or four
    // rows.
    EXPECT_EQ(Vexa_NominalChkaCzuj.rows, 0);
    EXPECT_TRUE(RecordedPopups().empty());
}

TEST_F(NominalTest, TypesWithoutAFileAreRefused) {
    Vexa_NominalChkaCzuj.rows = 5;
    PopupWatcher watcher("VEXA_PROGRESS");
    // Types 0, 4 and -1 are refused along with type 1, whose file is not installed. All return 1,
    // never show the progress popup and leave rows at the earlier value of 5.
    for (int type : {0, 4, -1, 1}) { // type 1 without its file installed
        SCOPED_TRACE(type);
        EXPECT_EQ(Vexa_OdczytNominalChkeCzujZeZbioru(type), 1);
    }
    EXPECT_EQ(Vexa_NominalChkaCzuj.rows, 5);
    EXPECT_EQ(watcher.polls(), 0);
    EXPECT_STREQ(Vexa_TypyCzujnikow[0].description, "wybierz typ czujnika");
    // The table entries carry full Windows paths on drive P:, and type 3 maps to entry 3.
    EXPECT_STREQ(Vexa_TypyCzujnikow[3].path, "P:\\Vexa\\Dane\\ChkiTerm\\Cu100_01.Dan");
}

} // namespace
