#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Markdown's line syntax as the parser reads it: where a line ends, how tabs indent, and what the
// start of a line opens (a list item, a fence, a heading, a thematic break, a table's delimiter
// row) or closes (a fence). The one reader of it for what reads lines before the parser does (the
// code regions the formatters leave alone, the table guard's skeleton). The syntax is all ASCII,
// so each rule reads UTF-16 text and UTF-8 bytes alike. Positions are in the view given; where a
// rule counts columns, the line's tabs are expanded first (expandTabs).
namespace MarkdownLines {

// Where the line that starts at `from` ends: at its line feed or carriage return, or the end.
template <typename Text>
qsizetype lineEnd(Text text, qsizetype from);
// Where the line after one that ends at `end` starts: past "\r\n", "\r" or "\n".
template <typename Text>
qsizetype nextLineStart(Text text, qsizetype end);

// A blank is a space or a tab.
constexpr bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
// The line with its tabs as spaces up to the next stop (every four columns).
QString expandTabs(QStringView line);
// Whether only blanks (or a carriage return) follow from i.
template <typename Text>
bool blankFrom(Text line, qsizetype i);
// The spaces at i.
template <typename Text>
int spacesAt(Text line, qsizetype i);

// A list item's marker: a bullet (-, + or *), or one to nine ASCII digits then "." or ")",
// followed by a blank or the line's end.
struct ListMarker {
    int width = 0;      // 0: none
    qint64 number = -1; // an ordered item's number; -1 for a bullet
    char16_t mark = 0;  // the bullet, or the number's "." or ")"
    explicit operator bool() const { return width > 0; }
    bool ordered() const { return number >= 0; }
};
template <typename Text>
ListMarker listMarkerAt(Text line, qsizetype i);
// How far a list item's content starts past its marker, which ends at `afterMarker` of a line
// without tabs: the one to four spaces after it, or one when more follow (the content is then
// indented code) or none (the item starts empty).
int contentGap(QStringView line, qsizetype afterMarker);

// A code fence: three or more backticks or tildes; a backtick fence's info holds no backtick.
struct Fence {
    char16_t mark = 0;
    qsizetype length = 0; // 0: none
    explicit operator bool() const { return length > 0; }
};
template <typename Text>
Fence fenceAt(Text line, qsizetype i);
// Whether a run at i of the fence's mark, at least as long, with only blanks after it, closes it.
template <typename Text>
bool closesFence(Text line, qsizetype i, Fence fence);

// One to six "#" then a blank or the line's end.
template <typename Text>
bool atxHeadingAt(Text line, qsizetype i);
// A run of "=" or of "-", then only blanks: under a paragraph, a heading's underline.
template <typename Text>
bool setextUnderlineAt(Text line, qsizetype i);

// Three or more of one of "-", "*", "_", with blanks between and nothing else. Such a break can
// only begin in the line's last run of one mark and blanks: found once for a line, it answers for
// any position at once (a line of list markers asks at each of them).
class ThematicBreaks {
public:
    explicit ThematicBreaks(QStringView line);
    bool at(qsizetype i) const { return m_mark && i >= m_from && i <= m_third && m_line[i] == QChar(m_mark); }

private:
    QStringView m_line;
    char16_t m_mark = 0;
    qsizetype m_from = 0;   // where the last run of the mark and blanks begins
    qsizetype m_third = -1; // the third mark from the end
};
bool thematicBreakAt(QStringView line, qsizetype i);

// The cells of a table row as the table syntax splits it: a bar opens or closes it at either end,
// bars between (unless escaped by a backslash) part its cells; white space to the table syntax
// (space, tab, vertical tab, form feed) around it is not its text. 0 for a row of no cell.
template <typename Text>
int rowCells(Text row);
// The cells of a table's delimiter row ("| :-- | --: |", ":-:"), or 0 when the line is none. A
// line without a bar is one cell, but dashes alone, then blanks, underline a heading or make a
// thematic break instead.
template <typename Text>
int delimiterCells(Text line);

}
