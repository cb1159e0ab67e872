#pragma once
#include <QString>
#include <QStringView>

// Lengths and positions that the user sees: extended grapheme clusters, not UTF-16 units.
namespace Graphemes {
// Number of user-perceived characters in text.
qsizetype count(QStringView text);
// count(text) > limit, without walking more of the text than needed.
bool exceeds(QStringView text, qsizetype limit);
// UTF-16 length of the first user-perceived character (0 for an empty text).
qsizetype firstLength(QStringView text);
// Whether the text may be cut at `at` without parting a user-perceived character, judged from
// the few characters around it: never inside a surrogate pair, a cluster of marks or joined
// emoji, or a flag. Where telling would take more than a look around (a run of flags), no.
bool isBoundary(QStringView text, qsizetype at);
// The first place at or after `at` where the text may be cut without parting a user-perceived
// character, `from` (before `at`) being such a place: read from there, so a run of flags of any
// length is told right. text.size() when there is none before the end.
qsizetype nextBoundary(QStringView text, qsizetype from, qsizetype at);
}
