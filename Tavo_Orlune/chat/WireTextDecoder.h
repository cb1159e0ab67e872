#pragma once
#include <QString>
#include <QStringView>

// Answer and reasoning text arrive as pieces of a JSON string: a pass of the assistant's answer is
// one JSON array, so a quote comes as backslash and quote, a backslash as two, a line break as
// backslash and "n". The decoder turns a stream of such pieces back into the text they spell, as
// they arrive. An escape cut by a piece's end waits for the next piece; an escape JSON does not
// know, a lone surrogate half and whatever is held at the end stay as written.
class WireTextDecoder {
public:
    QString decode(QStringView piece);
    // What is held back (the start of an escape) as written; the decoder starts afresh.
    QString flush();
    bool holdsBack() const { return !m_held.isEmpty(); }
    void reset() { m_held.clear(); }

private:
    QString m_held;
};
