// Panel-state files keep the values of a panel's declared value controls, one block
// per state index:
//
//   [state 1]
//   SPEED=9600
//   NUMBER=0 22 123\\4
//
// Keys are the controls' object names; text values escape "\" and line ends.
// The file is replaced as a whole, so a failed write leaves the old one intact, and a link
// in its place is replaced, never written through. Only a regular file is read.
#include "platform/files.h"
#include "platform/ui/ui_internal.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <vector>

namespace {

enum class Saved { None, Number, Text };

// Decides how a control's value is written: not at all for timers, command buttons, lists and
// multi-line text boxes. Checkable buttons and any widget not matched here are written as numbers,
// and line edits and labels as escaped text. A button that cannot be checked is not saved.
Saved howSaved(const ui::Control& c) {
    QWidget* w = c.widget;
    if (!w || c.kind == CTRL_TIMER || c.kind == CTRL_BUTTON) return Saved::None;
    if (qobject_cast<QListWidget*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QTextEdit*>(w))
        return Saved::None;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isCheckable() ? Saved::Number : Saved::None;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) return Saved::Text;
    return Saved::Number;
}

// Doubles each backslash and turns line ends into \n and \r, so a value stays on one line of the
// file: the text a\b followed by a line end is written a\\b\n.
QString escape(const QString& s) {
    QString out;
    for (QChar ch : s) {
        if (ch == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (ch == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (ch == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += ch;
    }
    return out;
}

// Reverses escape: a backslash takes the next character, with n and r becoming line ends and any
// other character standing for itself; a backslash at the very end is kept as it is.
QString unescape(const QString& s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar next = s[++i];
        out += next == QLatin1Char('n')   ? QChar('\n')
               : next == QLatin1Char('r') ? QChar('\r')
                                          : next;
    }
    return out;
}

QString header(int stateIndex) {
    return QStringLiteral("[state %1]").arg(stateIndex);
}

// A panel-state file larger than this is no file of ours.
constexpr long kMaxStateFileBytes = 16L * 1024 * 1024;

// Reads at most kMaxStateFileBytes as UTF-8 lines, strips a trailing CR from each and drops empty
// lines at the end; when ReadFileContents fails, *exists is false and the list is empty.
QStringList readLines(const char* fileName, bool* exists) {
    std::string content;
    *exists = ReadFileContents(fileName, &content, kMaxStateFileBytes) == 0;
    if (!*exists) return {};
    QStringList lines = QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()))
                            .split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Lines of the block of stateIndex (without its header); the block is removed from
// `lines` when `remove` is set.
QStringList takeBlock(QStringList& lines, int stateIndex, bool remove, bool* found) {
    QStringList block;
    *found = false;
    const QString head = header(stateIndex);
    qsizetype i = 0;
    // The header is matched after trimming, and only its first occurrence is taken.
    while (i < lines.size() && lines[i].trimmed() != head)
        ++i;
    if (i == lines.size()) return block;
    *found = true;
    qsizetype end = i + 1;
    // The block runs up to the next line that begins with [, which is the next header, or to the
    // end of the file.
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('[')))
        block += lines[end++];
    if (remove) lines.remove(i, end - i);
    return block;
}

QString valueText(int panel, const ui::Control& c, Saved how) {
    if (how == Saved::Text) {
        char buf[4096];
        GetCtrlVal(panel, c.id, buf, sizeof buf);
        return escape(QString::fromUtf8(buf));
    }
    double v = 0;
    GetCtrlVal(panel, c.id, &v);
    // Seventeen significant digits read back as the same double, so a recall restores the value
    // exactly; 9600 is written as 9600.
    return QString::number(v, 'g', 17);
}

int writeLines(const char* fileName, const QStringList& lines) {
    // Every line, the last one too, ends with a line feed; any failure of ReplaceFileContents is
    // reported as UIE_FILE_NOT_FOUND.
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return ReplaceFileContents(fileName, bytes.constData(), static_cast<int>(bytes.size())) == 0
               ? 0
               : UIE_FILE_NOT_FOUND;
}

void recallValue(int panel, const ui::Control& c, const QString& value) {
    const Saved how = howSaved(c);
    if (how == Saved::Text) {
        SetCtrlVal(panel, c.id, unescape(value).toUtf8().constData());
    } else if (how == Saved::Number) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // A value that does not parse as a number leaves the control unchanged.
        if (ok) SetCtrlVal(panel, c.id, v);
    }
}

} // namespace

int SavePanelState(int panel, const char* fileName, int stateIndex) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    ui::applyPending(panel);
    if (ui::hostPath(fileName).isEmpty()) return UIE_FILE_NOT_FOUND;
    bool exists = false, found = false;
    // A file that cannot be read gives an empty list, so the save writes a file holding only this
    // block.
    QStringList lines = readLines(fileName, &exists);
    // The old block of this index is removed and the new one appended at the end, so the other
    // blocks keep their order.
    takeBlock(lines, stateIndex, true, &found);
    lines += header(stateIndex);
    for (const auto& [id, c] : p->controls) {
        const Saved how = howSaved(c);
        if (how != Saved::None)
            lines += c.widget->objectName() + QLatin1Char('=') + valueText(panel, c, how);
    }
    return writeLines(fileName, lines);
}

int RecallPanelState(int panel, const char* fileName, int stateIndex) {
    ui::Panel* p = ui::findPanel(panel);
    if (!p) return UIE_BAD_HANDLE;
    bool exists = false, found = false;
    QStringList lines = readLines(fileName, &exists);
    if (!exists) return UIE_FILE_NOT_FOUND;
    const QStringList block = takeBlock(lines, stateIndex, false, &found);
    if (!found) return UIE_BAD_INDEX;
    for (const QString& line : block) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without = or with an empty name are skipped; the value is everything after the
        // first =, so it may itself hold =.
        if (eq <= 0) continue;
        const QString name = line.left(eq);
        // Every control with that object name is set, and names no control has are ignored; the
        // result is 0 even if nothing matched.
        for (const auto& [id, c] : p->controls)
            if (c.widget && c.widget->objectName() == name) recallValue(panel, c, line.mid(eq + 1));
    }
    return 0;
}
