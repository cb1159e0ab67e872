#pragma once
#include <QString>
#include <QStringView>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

// Break opportunities in long runs of text that have none (a hex dump, a token, a long address).
// The text layout looks for a line's break through the whole run, on every line: a run of
// 100 000 characters took minutes to lay out. Text goes in with an invisible break (a zero-width
// space in a marked format) every few dozen characters of such a run; copies take them out again.
namespace RunBreaks {
// A run without white space longer than this gets breaks, one every `chunk` characters.
constexpr int kLongRun = 120;
constexpr int kChunk = 32;

// Inserts text at the cursor in the format, with breaks in its long runs.
void insert(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);
// Where a run's next break falls after the break (or the run's start) at `at`, `end` being the
// run's end: `kChunk` characters on, moved on to the next place between two user-perceived
// characters (Graphemes). `end` when none is left.
qsizetype nextBreak(QStringView text, qsizetype at, qsizetype end);
// Whether a format is that of an inserted break.
bool isBreak(const QTextCharFormat &format);
// Plain text of a whole document without the inserted breaks (a copy of a selection leaves them
// out too: AnswerSelection).
QString plainText(const QTextDocument *document);
}
