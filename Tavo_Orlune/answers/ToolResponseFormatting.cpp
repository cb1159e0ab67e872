#include "answers/ToolResponseFormatting.h"

#include "answers/CodeCache.h"
#include "answers/CodeRegions.h"
#include "answers/LinkDefinitions.h"
#include "answers/MarkdownBuilder.h"
#include "answers/TextProcessingService.h"
#include "answers/TextEdits.h"
#include "Platform/Graphemes.h"

#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace {

using Edit = TextEdit;

// Replaces the matches of re outside code. edit() gives the edit for one match (or none);
// the edited range must not touch code. (The code is found only for a text that has a match.)
QString replaceOutsideCode(const QString &text, const QRegularExpression &re,
                           const std::function<std::optional<Edit>(const QRegularExpressionMatch &)> &edit, CodeCache &cache)
{
    if (!re.isValid())
        return text;
    auto it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    const CodeRegions &code = cache.of(text);
    QList<Edit> edits;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        std::optional<Edit> e = edit(m);
        if (!e || code.overlaps(e->start, e->start + e->length))
            continue;
        edits.append(*e);
    }
    return edits.isEmpty() ? text : applyTextEdits(text, edits);
}

QString replaceLiteralOutsideCode(const QString &text, const QString &from, const QString &to, CodeCache &cache)
{
    if (!text.contains(from))
        return text;
    const CodeRegions &code = cache.of(text);
    QList<Edit> edits;
    for (qsizetype at = text.indexOf(from); at >= 0; at = text.indexOf(from, at + from.size())) {
        if (!code.overlaps(at, at + from.size()))
            edits.append({at, from.size(), to});
    }
    return applyTextEdits(text, edits);
}

// Line breaks written out (a backslash and "n") become line feeds outside code; code keeps them
// as written (a program's own). Not so a code block whose line feeds are all written out, as tool
// output may come: its fence lines and its code stand on one line of the text, where they read as
// a span of three or more backticks with no line feed in it.
QString decodeLineBreaks(const QString &text, CodeCache &cache)
{
    static const QString escaped = QStringLiteral("\\n");
    if (!text.contains(escaped))
        return text;
    const CodeRegions &code = cache.of(text);
    const auto &regions = code.regions();
    auto region = regions.cbegin();
    auto decided = regions.cend(); // the region `written` was decided for
    bool written = false;          // that region is a block written on one line
    QList<Edit> edits;
    for (qsizetype at = text.indexOf(escaped); at >= 0; at = text.indexOf(escaped, at + escaped.size())) {
        while (region != regions.cend() && region->second <= at)
            ++region;
        if (region != regions.cend() && region->first < at + escaped.size()) {
            if (decided != region) {
                const QStringView r = QStringView(text).mid(region->first, region->second - region->first);
                written = r.startsWith(QLatin1String("```")) && !r.contains(QLatin1Char('\n'));
                decided = region;
            }
            if (!written)
                continue;
        }
        edits.append({at, escaped.size(), QStringLiteral("\n")});
    }
    return applyTextEdits(text, edits);
}

Edit wholeMatch(const QRegularExpressionMatch &m, const QString &replacement)
{
    return {m.capturedStart(0), m.capturedLength(0), replacement};
}

uint hex(QStringView digits) { return digits.toUInt(nullptr, 16); }

// Where the last brace of a text stands, or -1.
qsizetype lastBrace(QStringView text)
{
    const auto it = std::find_if(text.crbegin(), text.crend(), [](QChar c) { return c == QLatin1Char('{') || c == QLatin1Char('}'); });
    return text.crend() - it - 1;
}

// For a text left undecided: whether it ends in a "{" that the text after it may close into the
// deciding object, one that would not parse (see ToolResponseJsonDecision::openBrace).
void noteOpenBrace(const QString &text, ToolResponseJsonDecision &decision, CodeCache &cache)
{
    const qsizetype open = lastBrace(text);
    if (open < 0)
        return;
    decision.openBrace = false;
    if (text[open] != QLatin1Char('{') || cache.of(text).overlaps(open, text.size()))
        return;
    // (A JSON object's first token is a key, or its end.)
    const auto key = std::find_if(text.cbegin() + open + 1, text.cend(), [](QChar c) { return !QStringView(u" \t\n\r").contains(c); });
    decision.openBrace = key != text.cend() && *key != QLatin1Char('"');
}

// The JSON step: the first brace pair without inner braces (outside code) decides, and every
// occurrence of that text is fenced when it parses. A decision taken on an earlier part of a text
// is passed in to format the rest of it alike.
QString formatJson(const QString &text, ToolResponseJsonDecision &decision, CodeCache &cache)
{
    if (decision.openBrace && !decision.decided) {
        // The brace open before the text pairs with the text's first, where that is a "}": an
        // object that does not parse, which decides. Code before it makes it no object; a "{"
        // before it leaves the brace before alone.
        const auto brace = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == QLatin1Char('{') || c == QLatin1Char('}'); });
        const qsizetype first = brace - text.cbegin();
        if (brace != text.cend() || cache.of(text).overlaps(0, text.size()))
            decision.openBrace = false;
        if (brace != text.cend() && *brace == QLatin1Char('}') && !cache.of(text).overlaps(0, first + 1)) {
            decision.decided = true;
            return text;
        }
    }
    if (!decision.decided) {
        if (!text.contains(QLatin1Char('{')) || !text.contains(QLatin1Char('}'))) {
            noteOpenBrace(text, decision, cache);
            return text;
        }
        static const QRegularExpression flatObject(QStringLiteral("\\{[^{}]*\\}"));
        const CodeRegions &code = cache.of(text);
        auto it = flatObject.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!code.overlaps(m.capturedStart(0), m.capturedEnd(0))) {
                decision.decided = true;
                decision.matched = m.captured(0);
                break;
            }
        }
        if (!decision.decided) {
            noteOpenBrace(text, decision, cache);
            return text;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(decision.matched.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            QString pretty = QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
            while (pretty.endsWith(QLatin1Char('\n')))
                pretty.chop(1);
            decision.block = QStringLiteral("\n```json\n") + pretty + QStringLiteral("\n```\n");
        }
    }
    if (decision.block.isEmpty())
        return text;
    return replaceLiteralOutsideCode(text, decision.matched, decision.block, cache);
}

QString formatJson(const QString &text, ToolResponseJsonDecision &decision)
{
    CodeCache cache;
    return formatJson(text, decision, cache);
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c.category() == QChar::Mark_NonSpacing; }

bool isSpace(QChar c) { return c.isSpace(); }

// Whether the text before `at` leaves a link target open: back over characters other than ")",
// a "(" that follows "]" and optional spaces. With `code`, brackets and parentheses in code are
// text (a "]" ending a code line opens no link target on the line after it).
bool linkTargetOpenBefore(QStringView text, qsizetype at, const CodeRegions *code = nullptr)
{
    const auto inCode = [code](qsizetype i) { return code && code->overlaps(i, i + 1); };
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == QLatin1Char(')') && !inCode(i))
            break;
        if (c == QLatin1Char('(') && !inCode(i)) {
            qsizetype j = i - 1;
            while (j >= 0 && isSpace(text[j]))
                --j;
            if (j >= 0 && text[j] == QLatin1Char(']') && !inCode(j))
                return true;
        }
    }
    return false;
}

// Whether a part's end may be inside a link target, as either reading of it has it: a cut there
// is unsafe whichever the whole text's reading turns out to be.
bool linkTargetMayBeOpenAtEnd(QStringView text, const CodeRegions &code)
{
    return linkTargetOpenBefore(text, text.size()) || linkTargetOpenBefore(text, text.size(), &code);
}

// A bare address is left alone when it already stands as a Markdown link target: directly after
// "](" (spaces allowed around the parenthesis), anywhere inside an open "](" target, or followed
// by optional spaces and ")".
bool insideLinkTarget(const QString &text, qsizetype start, qsizetype end, const CodeRegions &code)
{
    if (linkTargetOpenBefore(text, start, &code))
        return true;
    qsizetype k = end;
    while (k < text.size() && isSpace(text[k]))
        ++k;
    return k < text.size() && text[k] == QLatin1Char(')');
}

// A bare address starts at `at` when "http://" or "https://" stands there after no letter of a
// word; returns where its scheme ends, or -1.
qsizetype addressSchemeEnd(QStringView text, qsizetype at)
{
    if (!text.mid(at).startsWith(QLatin1String("http")) || (at > 0 && isWordChar(text[at - 1])))
        return -1;
    qsizetype p = at + 4;
    if (p < text.size() && text[p] == QLatin1Char('s'))
        ++p;
    return text.mid(p).startsWith(QLatin1String("://")) ? p + 3 : -1;
}

// Where an address that runs on from `at` ends: at a blank or "<" (and at ">" too in angle
// brackets, where `angle` is given).
qsizetype addressRunEnd(QStringView text, qsizetype at, bool angle = false)
{
    qsizetype end = at;
    while (end < text.size() && !isSpace(text[end]) && text[end] != QLatin1Char('<') && !(angle && text[end] == QLatin1Char('>')))
        ++end;
    return end;
}

// The length by which an address is too long to be a link (MarkdownBuilder::LongAddress): in
// UTF-8, as the builder counts it.
qsizetype utf8Length(QStringView text)
{
    qsizetype n = 0;
    for (const QChar c : text)
        n += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    return n;
}

bool addressTooLong(QStringView address) { return utf8Length(address) > MarkdownBuilder::LongAddress; }

// Bare web addresses become links named by their host, where they end as written Markdown reads
// them. An address in angle brackets is a link as written; one longer than a link may be
// (MarkdownBuilder::LongAddress, which its run already passes, whatever ends it) stays as
// written, and shows as text; so does one in a link reference definition (LinkDefinitions).
// `continuedAddress`, when given, is where the text goes on with the run of such an address that
// began before it.
QString linkBareAddresses(const QString &text, CodeCache &cache, qsizetype continuedAddress)
{
    if (!text.contains(QLatin1String("http")))
        return text;
    const CodeRegions &code = cache.of(text);
    // (A definition's address stays as written, or the parser reads the line as text.)
    const LinkDefinitions definitions = LinkDefinitions::mayHold(text) ? LinkDefinitions::find(text, code) : LinkDefinitions();
    QList<Edit> edits;
    qsizetype from = continuedAddress >= 0 ? addressRunEnd(text, continuedAddress) : 0;
    while (true) {
        const qsizetype at = text.indexOf(QLatin1String("http"), from);
        if (at < 0)
            break;
        from = at + 4;
        const qsizetype p = addressSchemeEnd(text, at);
        if (p < 0)
            continue;
        const bool angle = at > 0 && text[at - 1] == QLatin1Char('<');
        const qsizetype runEnd = addressRunEnd(text, p, angle);
        if (angle && runEnd < text.size() && text[runEnd] == QLatin1Char('>')) {
            from = runEnd + 1;
            continue;
        }
        const qsizetype end = MarkdownBuilder::autolinkEnd(text, at, runEnd);
        if (end <= p)
            continue;
        from = runEnd;
        if (addressTooLong(QStringView(text).mid(at, runEnd - at)) || code.overlaps(at, runEnd) || definitions.overlaps(at, runEnd)
            || insideLinkTarget(text, at, end, code))
            continue;
        const QString address = text.mid(at, end - at);
        const QString label = bareAddressLabel(address);
        // (Its parentheses and backslashes escaped, so that the link leads to the whole address.)
        QString target;
        target.reserve(address.size());
        for (const QChar c : address) {
            if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('\\'))
                target += QLatin1Char('\\');
            target += c;
        }
        edits.append({at, end - at, QLatin1Char('[') + label + QStringLiteral("](") + target + QLatin1Char(')')});
    }
    return edits.isEmpty() ? text : applyTextEdits(text, edits);
}

QString unescapeUnicode(const QString &text, CodeCache &cache)
{
    if (!text.contains(QLatin1String("\\u")))
        return text;
    static const QRegularExpression pair(
        QStringLiteral("\\\\u([dD][89aAbB][0-9a-fA-F]{2})\\\\u([dD][c-fC-F][0-9a-fA-F]{2})"));
    QString s = replaceOutsideCode(text, pair, [](const QRegularExpressionMatch &m) -> std::optional<Edit> {
        const uint hi = hex(m.capturedView(1));
        const uint lo = hex(m.capturedView(2));
        const char32_t cp = char32_t(0x10000 + (hi - 0xD800) * 0x400 + (lo - 0xDC00));
        return wholeMatch(m, QString::fromUcs4(&cp, 1));
    }, cache);
    static const QRegularExpression single(QStringLiteral("\\\\u([0-9a-fA-F]{4})"));
    // (The cache holds the given text's code: a text the first pass changed has its own.)
    CodeCache changed;
    return replaceOutsideCode(s, single, [](const QRegularExpressionMatch &m) -> std::optional<Edit> {
        const uint v = hex(m.capturedView(1));
        if (v >= 0xD800 && v <= 0xDFFF)
            return std::nullopt; // a lone surrogate half stays as written
        return wholeMatch(m, QString(QChar(ushort(v))));
    }, CodeCache::same(s, text) ? cache : changed);
}

// Formats a piece of a text that continues one already formatted with the same decision: the
// blanks at the text's start and end are trimmed only where the piece holds them. The code of the
// text may be known already (`cache`, which the formatting's steps use in turn). `continuedAddress`:
// see linkBareAddresses.
QString formatToolResponsePiece(const QString &input, ToolResponseJsonDecision &decision, bool atStart, bool atEnd,
                                CodeCache &cache, WrittenEscapes escapes, qsizetype continuedAddress = -1)
{
    // (Each step finds the code of the text it reads only where it has a match, and where the step
    // before changed nothing, takes the code it found.)
    QString s = input;
    if (escapes == WrittenEscapes::Decode) {
        s = unescapeUnicode(s, cache);
        s = decodeLineBreaks(s, cache);
    }
    s = formatJson(s, decision, cache);

    // "Label: value" lines. Horizontal white space only, so a label never spans lines; a colon
    // that begins "//" is an address, not a label.
    static const QRegularExpression labelValue(QStringLiteral("^([A-Za-z][A-Za-z \\t]*?):(?!//)[ \\t]*(.+)$"),
                                               QRegularExpression::MultilineOption);
    s = replaceOutsideCode(s, labelValue, [](const QRegularExpressionMatch &m) -> std::optional<Edit> {
        return Edit{m.capturedStart(0), m.capturedStart(2) - m.capturedStart(0),
                    QStringLiteral("**") + m.captured(1) + QStringLiteral(":** ")};
    }, cache);
    static const QRegularExpression labelAlone(QStringLiteral("^([A-Za-z][A-Za-z \\t]*?):[ \\t]*$"),
                                               QRegularExpression::MultilineOption);
    s = replaceOutsideCode(s, labelAlone, [](const QRegularExpressionMatch &m) -> std::optional<Edit> {
        return wholeMatch(m, QStringLiteral("\n## ") + m.captured(1) + QStringLiteral("\n"));
    }, cache);

    s = linkBareAddresses(s, cache, continuedAddress);

    static const QRegularExpression blankLines(QStringLiteral("\n\n\n+"));
    s = replaceOutsideCode(s, blankLines,
                           [](const QRegularExpressionMatch &m) { return std::optional<Edit>(wholeMatch(m, QStringLiteral("\n\n"))); }, cache);
    static const QRegularExpression lineThenHeading(QStringLiteral("\n##"));
    s = replaceOutsideCode(s, lineThenHeading, [](const QRegularExpressionMatch &m) {
        return std::optional<Edit>(Edit{m.capturedStart(0), 1, QStringLiteral("\n\n")});
    }, cache);
    // A blank line after a heading line: both the "##" and the line's end must be prose.
    static const QRegularExpression headingLine(QStringLiteral("##(.+)\n"));
    if (auto it = headingLine.globalMatch(s); it.hasNext()) {
        const CodeRegions &code = cache.of(s);
        QList<Edit> edits;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype nl = m.capturedEnd(0) - 1;
            if (code.overlaps(m.capturedStart(0), m.capturedStart(0) + 2) || code.overlaps(nl, nl + 1))
                continue;
            edits.append({nl, 1, QStringLiteral("\n\n")});
        }
        s = applyTextEdits(s, edits);
    }
    return trimSpacesAndTabs(s, atStart, atEnd);
}

}

QString bareAddressLabel(const QString &address)
{
    for (const QString &piece : address.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece.contains(QLatin1Char('.')))
            return piece;
    }
    return address;
}

QString unescapeUnicodeSequences(const QString &text)
{
    CodeCache cache;
    return unescapeUnicode(text, cache);
}

QString formatToolResponse(const QString &input, WrittenEscapes escapes)
{
    ToolResponseJsonDecision decision;
    CodeCache cache;
    return formatToolResponsePiece(input, decision, true, true, cache, escapes);
}

namespace {

// A part of the text as the formatting reads it in turn before it tidies lines: as written, with
// its Unicode escapes decoded, then its written-out line breaks (as the formatting decodes them: a
// line break written out inside code that is not a block written on one line stays as written,
// so it ends no code block; where escapes are kept, both read as written), then with its JSON
// fenced. Decoded escapes and fenced JSON can make new lines, and so fence lines and headings.
// Each reading is made when first asked, its code regions found once (and taken over from the
// reading before where that changed nothing).
class PartReadings {
public:
    enum Step { Raw, Unescaped, Decoded, Json, Steps };
    // (`rawCode`: a cache that may know the code of the part as written already.)
    PartReadings(QString raw, const ToolResponseJsonDecision &decision, WrittenEscapes escapes, CodeCache *rawCode = nullptr)
        : m_decision(decision)
        , m_rawCode(rawCode ? rawCode : &m_code[Raw])
        , m_decodes(escapes == WrittenEscapes::Decode)
    {
        m_text[Raw] = std::move(raw);
    }
    const QString &text(Step step)
    {
        for (; m_made <= step; ++m_made) {
            switch (m_made) {
            case Unescaped:
                m_text[Unescaped] = m_decodes ? unescapeUnicode(m_text[Raw], *m_rawCode) : m_text[Raw];
                break;
            case Decoded:
                m_text[Decoded] = m_decodes ? decodeLineBreaks(m_text[Unescaped], m_code[Unescaped]) : m_text[Unescaped];
                break;
            default: m_text[Json] = formatJson(m_text[Decoded], m_decision, m_code[Decoded]); break;
            }
        }
        return m_text[step];
    }
    const CodeRegions &code(Step step)
    {
        text(step);
        while (step > Raw && CodeCache::same(m_text[step], m_text[step - 1]))
            step = Step(step - 1);
        return (step == Raw ? *m_rawCode : m_code[step]).of(m_text[step]);
    }
    // The JSON decision past the part.
    const ToolResponseJsonDecision &decisionAfter()
    {
        text(Json);
        return m_decision;
    }

private:
    QString m_text[Steps];
    CodeCache m_code[Steps];
    int m_made = Unescaped;
    ToolResponseJsonDecision m_decision;
    CodeCache *m_rawCode;
    bool m_decodes;
};

// The later rules see the text with its escapes decoded, where they are (see PartReadings).
QString decodedEscapes(const QString &raw, WrittenEscapes escapes)
{
    if (escapes == WrittenEscapes::Keep)
        return raw;
    CodeCache cache;
    return decodeLineBreaks(unescapeUnicodeSequences(raw), cache);
}

// No parenthesis left open at the end of a part.
bool parenthesesClosed(const QString &part)
{
    for (qsizetype i = part.size() - 1; i >= 0; --i) {
        if (part[i] == QLatin1Char('('))
            return false;
        if (part[i] == QLatin1Char(')'))
            break;
    }
    return true;
}

// The first character from p on that is no blank (white space, as linkTargetOpenBefore reads
// it) as the formatting reads it: where escapes are decoded, past written-out line breaks and
// escapes of white space, and an escape read as its character. Null when the text ends first, or
// in what may still become an escape.
QChar firstAfterBlanks(const QString &text, qsizetype p, WrittenEscapes escapes)
{
    for (qsizetype q = p; q < text.size();) {
        QChar c = text[q];
        qsizetype length = 1;
        if (c == QLatin1Char('\\') && escapes == WrittenEscapes::Decode) {
            if (q + 1 >= text.size())
                return QChar();
            if (text[q + 1] == QLatin1Char('n')) {
                q += 2;
                continue;
            }
            if (text[q + 1] == QLatin1Char('u')) {
                // (Exactly four hex digits, as the escape rule reads them.)
                const QStringView digits = QStringView(text).mid(q + 2, 4);
                const auto hexDigit = [](QChar d) { return d.unicode() < 0x80 && std::isxdigit(d.unicode()); };
                const bool allHex = std::all_of(digits.begin(), digits.end(), hexDigit);
                if (allHex && digits.size() < 4)
                    return QChar(); // the escape may still come whole
                if (allHex && !QChar::isSurrogate(hex(digits))) {
                    c = QChar(char16_t(hex(digits)));
                    length = 6;
                }
            }
        }
        if (!isSpace(c))
            return c;
        q += length;
    }
    return QChar();
}

// The length of the line break that ends right before p: 1 for a line feed, 2 for one written
// out (a backslash and "n", as tool output may hold it), 0 for none.
qsizetype breakBefore(const QString &text, qsizetype p, WrittenEscapes escapes)
{
    if (p >= 1 && text[p - 1] == QLatin1Char('\n'))
        return 1;
    if (escapes == WrittenEscapes::Decode && p >= 2 && text[p - 1] == QLatin1Char('n') && text[p - 2] == QLatin1Char('\\'))
        return 2;
    return 0;
}

// Where the line that starts at p ends: at its line feed or its written-out line break; -1 while
// it has neither.
qsizetype lineEndFrom(const QString &text, qsizetype p, WrittenEscapes escapes)
{
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), p);
    const qsizetype written = escapes == WrittenEscapes::Decode ? text.indexOf(QLatin1String("\\n"), p) : -1;
    return feed < 0 ? written : written < 0 ? feed : std::min(feed, written);
}

bool labelLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char(' ')
        || c == QLatin1Char('\t');
}

enum class LabelLine { Yes, No, Unknown };

// For a text that ends inside a line of a paragraph (with no bar so far): a text that opens the
// same quotes and list items with a paragraph in them, without a line break, so that the rest of
// the line reads on behind it as after the whole text. Outside quotes and list items a period:
// the rest is then read inside a line, where no label starts. Empty when there is none.
QString paragraphLineOpening(const CodeRegions &code)
{
    return code.endsInTopLevelParagraph() ? QStringLiteral(".") : code.reopeningParagraphLine();
}

// The part before a cut ends in prose: no brace left open that an object across the cut may
// start (see below), no link target left open (a search back from an address after the cut
// would find it), and every code block closed before it, as the text
// reads at each step of the formatting (decoded escapes and fenced JSON can make fence lines),
// with no code span left open unless a blank line ends it. The code regions of the whole text
// are then those of the two parts; the later rules only add marks and line breaks around prose,
// which make no fence lines. `paragraphOpening`, when given, becomes the opening of the paragraph
// in quotes or list items whose line the part ends in, the same at each step (see
// CodeRegions::reopeningParagraphLine), or empty. `linkTarget`, when not negative: the part may
// end with a link's target left open, "](" and that many characters after it, none a parenthesis.
// `openSpan`, when given: the part may end in a code span nothing has closed yet (the same at each
// step), with no address in the run of letters its backticks stand in or after them; they go there.
bool partClean(PartReadings &part, bool afterBlankLine, QString *paragraphOpening = nullptr, qsizetype linkTarget = -1,
               QString *openSpan = nullptr)
{
    // A "{" that nothing closes yet may open the object the text after the cut closes: the one
    // that decides (unless it would not parse, which the decision notes, or code lies in it), or
    // an occurrence of the deciding one that is fenced.
    const QString &decodedPart = part.text(PartReadings::Decoded);
    if (const qsizetype open = lastBrace(decodedPart); open >= 0 && decodedPart[open] == QLatin1Char('{')) {
        const ToolResponseJsonDecision &after = part.decisionAfter();
        if (after.decided ? !after.block.isEmpty() && after.matched.startsWith(QStringView(decodedPart).mid(open))
                          : !after.openBrace && !part.code(PartReadings::Decoded).overlaps(open, decodedPart.size()))
            return false;
    }
    const QString &json = part.text(PartReadings::Json);
    const qsizetype target = json.size() - linkTarget - 1; // where its "(" would stand
    if (linkTargetMayBeOpenAtEnd(json, part.code(PartReadings::Json))
        && !(linkTarget >= 0 && target >= 1 && json[target] == QLatin1Char('(') && json[target - 1] == QLatin1Char(']')
             && parenthesesClosed(json.mid(target + 1))))
        return false;
    QStringList openings;
    QStringList spans;
    for (const PartReadings::Step step : {PartReadings::Raw, PartReadings::Unescaped, PartReadings::Decoded, PartReadings::Json}) {
        const QString &s = part.text(step);
        const CodeRegions &code = part.code(step);
        if (paragraphOpening)
            openings.append(paragraphLineOpening(code));
        if (code.endsOpen(s.size()))
            return false;
        if (!(afterBlankLine || code.holdsEveryBacktick(s))) {
            const QString span = openSpan ? code.openSpanAtEnd(s) : QString();
            if (span.isEmpty())
                return false;
            qsizetype run = s.lastIndexOf(QLatin1Char('`')) - span.size() + 1;
            while (run > 0 && !isSpace(s[run - 1]))
                --run;
            if (QStringView(s).mid(run).contains(QLatin1String("http")))
                return false;
            spans.append(span);
        }
    }
    if (!spans.isEmpty() && (spans.size() != 4 || spans.count(spans.first()) != spans.size()))
        return false;
    if (openSpan)
        *openSpan = spans.isEmpty() ? QString() : spans.first();
    if (paragraphOpening) {
        *paragraphOpening = openings.first();
        // (Read alone, the opening opens the same.)
        if (openings.count(openings.first()) != openings.size()
            || paragraphLineOpening(CodeRegions::find(*paragraphOpening)) != *paragraphOpening)
            paragraphOpening->clear();
    }
    return true;
}

// A cut at position p (the start of a line) is safe when formatting the parts on either side
// apart gives the same text as formatting them together: no newline run, heading spacing,
// trimming, JSON object, link target, code block or code span reaches across it. `from` is the
// previous cut (or 0), so the state before it is clean; `context` is the fence line the text
// from `from` on continues, if any. A cut inside a paragraph in quotes or list items gives the
// text after it a context of its own in `after`: those quotes and list items, opened afresh.
// `partCode` may know the code of the part before the cut already, and keeps it for its keeping.
bool safeCut(const QString &context, const QString &text, qsizetype from, qsizetype p,
             const ToolResponseJsonDecision &decision, QString &afterContext, CodeCache &partCode, WrittenEscapes escapes)
{
    const bool decodes = escapes == WrittenEscapes::Decode;
    const qsizetype lineBreak = breakBefore(text, p, escapes);
    // (A written-out line break is a letter of the text until it is decoded: what follows it may
    // mark it.)
    if (p < 2 || p <= from || p >= text.size() || lineBreak == 0 || !Graphemes::isBoundary(text, p))
        return false;
    // (A backslash there may start an escape, where escapes are decoded. A heading's "##" there
    // gets a blank line before it, across the cut; a fenced JSON object a line break, which a
    // blank line before the cut would take in: see below.)
    if (QStringView(u"\n\r)").contains(text[p]) || (decodes && text[p] == QLatin1Char('\\'))
        || (text[p] == QLatin1Char('#') && (p + 1 >= text.size() || text[p + 1] == QLatin1Char('#'))))
        return false;
    // An address before the cut followed by blanks (line breaks too) and ")" stands as a link
    // target, which only the text after the cut tells; "]", blanks, then "(": an address in those
    // parentheses stands as one, which only the text before the cut tells. (Blanks as the link
    // rule reads them: any white space, a no-break space too.)
    const QChar next = firstAfterBlanks(text, p, escapes);
    if (next.isNull() || next == QLatin1Char(')'))
        return false;
    const qsizetype lineEnd = lineEndFrom(text, p, escapes);
    if (lineEnd < 0)
        return false; // the line may still grow
    // Written out, the part after the cut would start a line of its own in the raw text (up to its
    // next line feed): a fence or indented code there, or blanks that may lead to one, would be
    // code before its line breaks are decoded. (A carriage return there would end that line, and
    // the raw line after it reads after the one the cut falls in, which the part began.)
    if (lineBreak == 2) {
        qsizetype rawLineEnd = text.indexOf(QLatin1Char('\n'), p);
        if (rawLineEnd < 0)
            rawLineEnd = text.size();
        const QString rawLine = text.mid(p, rawLineEnd - p);
        if (rawLine.trimmed().isEmpty() || rawLine.contains(QLatin1Char('\r')) || !CodeRegions::find(rawLine).blocks().isEmpty())
            return false;
    }
    // A code span does not cross a blank line; after a single line break, one may, and across
    // a blank line written out (the text is one line then).
    const bool afterBlankLine = lineBreak == 1 && text[p - 2] == QLatin1Char('\n');
    // The first line after the cut must not become a heading (it would gain a line break before it).
    static const QRegularExpression labelAlone(QStringLiteral("^[A-Za-z][A-Za-z \\t]*?:[ \\t]*$"));
    PartReadings part(joined(context, QStringView(text).mid(from, p - from)), decision, escapes, &partCode);
    const QString &decodedPart = part.text(PartReadings::Decoded);
    const QString decodedLine = decodedEscapes(text.mid(p, lineEnd - p), escapes);
    if (next == QLatin1Char('(')) {
        qsizetype i = decodedPart.size() - 1;
        while (i >= 0 && isSpace(decodedPart[i]))
            --i;
        if (i >= 0 && decodedPart[i] == QLatin1Char(']'))
            return false;
    }
    if (!partClean(part, afterBlankLine))
        return false;
    ToolResponseJsonDecision after = part.decisionAfter();
    // A brace on that line may open an object that closes on a later line; fencing it would
    // break the line and could leave a label alone on it.
    if (!after.decided && decodedLine.contains(QLatin1Char('{')))
        return false;
    QString firstLine = formatJson(decodedLine, after);
    if (decodedLine.startsWith(QLatin1Char('{')) && (afterBlankLine || firstLine != decodedLine))
        return false;
    if (firstLine.indexOf(QLatin1Char('\n')) >= 0)
        firstLine.truncate(firstLine.indexOf(QLatin1Char('\n')));
    if (labelAlone.match(firstLine).hasMatch())
        return false;
    // The line after the cut reads as at a text's start at each step (the quotes and list items
    // before the cut reach no further), or behind the same opening of the quotes and list items
    // its paragraph is in.
    const QString &jsonPart = part.text(PartReadings::Json);
    const CodeRegions &rawCode = part.code(PartReadings::Raw);
    const CodeRegions &decodedCode = part.code(PartReadings::Decoded);
    const CodeRegions &jsonCode = part.code(PartReadings::Json);
    if (!decodedPart.endsWith(QLatin1Char('\n')) || !jsonPart.endsWith(QLatin1Char('\n')))
        return false;
    // (A link reference definition may go on to the line after the cut: its address or title.)
    if (jsonPart.contains(QLatin1Char('[')) && LinkDefinitions::find(jsonPart, jsonCode).endsOpen()
        && LinkDefinitions::goOnPast(jsonPart, firstLine, true))
        return false;
    // (Each line whole, with its end: a line of a delimiter row's characters tells by its cells.)
    if ((lineBreak == 2 || rawCode.readsAfresh(QStringView(text).mid(p)) >= 0) && decodedCode.readsAfresh(decodedLine + QLatin1Char('\n')) >= 0
        && jsonCode.readsAfresh(firstLine + QLatin1Char('\n')) >= 0) {
        afterContext.clear();
        return true;
    }
    // (Written out, the raw text has no line of its own before the cut: the opening is written
    // out too, and the raw text after it reads as one line, as checked above.)
    afterContext = decodedCode.reopeningParagraph();
    if (afterContext.isEmpty() || jsonCode.reopeningParagraph() != afterContext
        || (lineBreak == 1 && rawCode.reopeningParagraph() != afterContext))
        return false;
    if (lineBreak == 2)
        afterContext.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return true;
}

// A cut inside a long line (as the text reads with its escapes decoded: a line ends at a line
// feed or a written-out line break), at p, where the line so far (from lineStart, or from the
// kept part's end when the kept part ends inside this line) holds none of what a rule reads
// across the line: no escape, heading mark or bar (a brace only where partClean says), no address in the run of letters that
// reaches the cut, and cannot be a label; the characters around the cut are prose (or a blank
// after it), the one after it starts no address, and no character or grapheme is parted. The text
// after the cut is formatted behind an opening of its line (never at a line's start, where it
// could be a label).
bool insideLineCutAt(const QString &text, qsizetype p)
{
    const QChar before = text[p - 1];
    const QChar after = text[p];
    const bool blankAfter = after == QLatin1Char(' ') || after == QLatin1Char('\t');
    return !before.isSpace() && (blankAfter || !after.isSpace()) && after != QLatin1Char('h')
        && !QStringView(u"\\{}()[]#|`~<>:").contains(after) && Graphemes::isBoundary(text, p);
}

bool safeInsideLineCut(const QString &text, qsizetype lineStart, qsizetype from, qsizetype p, bool lineVouched,
                       bool inLongAddress, bool &mayBeLabel, qsizetype &longAddress, WrittenEscapes escapes)
{
    longAddress = -1;
    if (!insideLineCutAt(text, p))
        return false;
    // (A backslash is read across only where escapes are decoded.)
    const QStringView special = escapes == WrittenEscapes::Decode ? QStringView(u"\\#|") : QStringView(u"#|");
    // (An address may have begun right before the kept part's end. A line's quote marks are
    // read by no rule here but the quotes' own.)
    qsizetype scanFrom = lineVouched ? std::max<qsizetype>(0, from - 8) : lineStart;
    while (!lineVouched && scanFrom < p && (text[scanFrom] == QLatin1Char(' ') || text[scanFrom] == QLatin1Char('>')))
        ++scanFrom;
    const QStringView scanned = QStringView(text).mid(scanFrom, p - scanFrom);
    for (QChar c : scanned) {
        if (special.contains(c))
            return false;
    }
    // An address runs to a blank or "<": one in the run of letters the cut falls in (or one it
    // parts the "http" of) would be parted, unless it stays as written whatever follows: one too
    // long to be a link already, which starts the run (not in angle brackets) or in which the kept
    // part ends (`inLongAddress`) and the run goes on.
    qsizetype run = p;
    while (run > scanFrom && !text[run - 1].isSpace())
        --run;
    const QStringView cutRun = QStringView(text).mid(run, p - run);
    const bool angle = cutRun.contains(QLatin1Char('<'));
    if (lineVouched && inLongAddress && run <= from && !angle) {
        longAddress = from;
        return true;
    }
    if (QStringView(text).mid(run, p + 3 - run).contains(QLatin1String("http"))) {
        const qsizetype start = run + cutRun.indexOf(QLatin1String("http"));
        if (start < run || angle || addressSchemeEnd(text, start) < 0 || (start > 0 && text[start - 1] == QLatin1Char('<'))
            || !addressTooLong(QStringView(text).mid(start, p - start)))
            return false;
        longAddress = start;
    }
    if (lineVouched)
        return true;
    // A label is letters and blanks from the line's start to a colon. A line of them alone may
    // still become one: the cut holds while the text after it does not make it one.
    const QStringView line = QStringView(text).mid(lineStart, p - lineStart);
    const auto first = std::find_if_not(line.begin(), line.end(), labelLetter);
    mayBeLabel = first == line.end();
    return mayBeLabel || *first != QLatin1Char(':') || line.end() - first > 3;
}

// For a line of letters and blanks so far, read on from `at` (past the letters already read):
// whether it reads as a label (a colon next, not that of an address), as no label (anything else
// next, a line break too), or cannot tell yet; `at` moves past what was read. An escape reads as
// the character it stands for.
LabelLine readLabelLine(const QString &text, qsizetype &at, WrittenEscapes escapes)
{
    while (at < text.size()) {
        QChar c = text[at];
        qsizetype length = 1;
        if (c == QLatin1Char('\\') && escapes == WrittenEscapes::Decode) {
            if (at + 1 >= text.size())
                return LabelLine::Unknown;
            if (text[at + 1] == QLatin1Char('u')) {
                if (at + 6 > text.size())
                    return LabelLine::Unknown;
                bool hex = false;
                c = QChar(ushort(QStringView(text).mid(at + 2, 4).toUShort(&hex, 16)));
                if (!hex)
                    return LabelLine::No;
                length = 6;
            }
        }
        if (c == QLatin1Char(':')) {
            // Unless an address's "//" follows it, the colon makes the line a label now, even at
            // the text's end or before a lone "/" (a heading, or a label with its value): the cut
            // is let go, and read again once an address has made the line none. (An escaped slash
            // after it counts as a label's text.)
            const QStringView after = QStringView(text).mid(at + length, 2);
            return after == QLatin1String("//") ? LabelLine::No : LabelLine::Yes;
        }
        if (!labelLetter(c))
            return LabelLine::No;
        at += length;
    }
    return LabelLine::Unknown;
}

// The opening of the code block a part ends inside (a line break ends the part), as the part
// reads at each step of the formatting; empty when the part does not end inside one block at
// every step. The opening is the block's fence (or a line of indented code) in the block's quotes
// and list items, written afresh on a line of its own without parenthesis, so the text after the
// cut reads alike behind it alone: its code ends where it ends in the whole text, and a link
// target's search back from an address after it finds what it would find there (no link target
// is left open in the part).
QString openFenceLine(const QString &raw, const ToolResponseJsonDecision &decision, WrittenEscapes escapes)
{
    PartReadings part(raw, decision, escapes);
    auto opening = [&part](PartReadings::Step step) {
        const CodeRegions &code = part.code(step);
        return code.endsOpen(part.text(step).size()) ? code.reopening() : QString();
    };
    const QString line = opening(PartReadings::Raw);
    if (line.isEmpty() || opening(PartReadings::Unescaped) != line || opening(PartReadings::Decoded) != line)
        return QString();
    const QString &json = part.text(PartReadings::Json);
    return opening(PartReadings::Json) == line && !linkTargetMayBeOpenAtEnd(json, part.code(PartReadings::Json)) ? line : QString();
}

// The same for a part whose line breaks are all written out (as tool output may come), which ends
// inside a code block after one of them. The context is then the block's opening (see
// openFenceLine) behind a written-out break, "\\n```\\n", so the text after the cut reads as in
// the whole text at every step: in the raw text the fence does not start a line (an inline run of
// backticks that closes where the whole text's closes), and once its breaks are decoded it opens
// the block in its quotes and list items. So that the kept code
// reads alike whether its block has closed yet, it holds no backtick and no escape of a
// character; the text before the fence is clean as for any cut. Returns the context, or nothing.
QString openWrittenOutFenceLine(const QString &raw, const ToolResponseJsonDecision &decision)
{
    static const QString lineBreak = QStringLiteral("\\n");
    if (raw.contains(QLatin1Char('\n')) || !raw.endsWith(lineBreak))
        return QString();
    QString decoded = raw;
    decoded.replace(lineBreak, QLatin1String("\n"));
    const CodeRegions code = CodeRegions::find(decoded);
    if (!code.endsOpen(decoded.size()))
        return QString();
    // The block's fence line, as a line of the raw text (no escape of a character is decoded
    // before the block's lines, so the decoded lines map back one to one).
    const qsizetype openLine = code.regions().last().first;
    const qsizetype breaksBefore = QStringView(decoded).left(openLine).count(QLatin1Char('\n'));
    if (breaksBefore == 0)
        return QString(); // the fence would start the raw text's only line
    qsizetype rawOpen = -lineBreak.size();
    for (qsizetype i = 0; i < breaksBefore; ++i)
        rawOpen = raw.indexOf(lineBreak, rawOpen + lineBreak.size());
    rawOpen += lineBreak.size();
    const qsizetype rawLineEnd = raw.indexOf(lineBreak, rawOpen);
    const QString line = raw.mid(rawOpen, rawLineEnd - rawOpen);
    // The block's code: after its fence, or all of it for indented code.
    qsizetype runEnd = 0;
    if (code.endsInFence()) {
        qsizetype fence = 0;
        while (fence < line.size() && line[fence] != QLatin1Char('`') && line[fence] != QLatin1Char('~'))
            ++fence;
        if (fence >= line.size())
            return QString();
        runEnd = fence;
        while (runEnd < line.size() && line[runEnd] == line[fence])
            ++runEnd;
    }
    const QString opening = code.reopening();
    if (opening.isEmpty())
        return QString();
    const QStringView block = QStringView(raw).mid(rawOpen + runEnd);
    if (block.contains(QLatin1Char('`')) || block.contains(QLatin1String("\\u")))
        return QString();
    // The text before the fence line: nothing open that reaches into the block.
    PartReadings before(raw.left(rawOpen), decision, WrittenEscapes::Decode);
    if (!partClean(before, false))
        return QString();
    PartReadings part(raw, before.decisionAfter(), WrittenEscapes::Decode);
    if (part.code(PartReadings::Json).reopening() != opening || linkTargetMayBeOpenAtEnd(part.text(PartReadings::Json), part.code(PartReadings::Json)))
        return QString();
    // (Written out as the text around it: its line break too.)
    return lineBreak + opening.chopped(1) + lineBreak;
}


}

QString StreamingToolResponseFormatter::formatWithContext(QStringView piece, ToolResponseJsonDecision &decision, bool atStart,
                                                          bool atEnd)
{
    m_examined += m_context.size() + piece.size();
    // (Inside an address too long to be a link, the piece goes on with the rest of its run.)
    if (m_context.isEmpty())
        return formatToolResponsePiece(piece.toString(), decision, atStart, atEnd, m_partCode, m_escapes);
    return formatToolResponsePiece(joined(m_context, piece), decision, false, atEnd, m_partCode, m_escapes,
                                   m_keptInsideLongAddress ? m_context.size() : -1);
}

QString StreamingToolResponseFormatter::formatBehindContext(QStringView piece, ToolResponseJsonDecision &decision, bool atStart,
                                                            bool atEnd)
{
    const QString formatted = formatWithContext(piece, decision, atStart, atEnd);
    return m_context.isEmpty() ? formatted : formatted.mid(m_contextShownLength);
}

void StreamingToolResponseFormatter::keep(const QString &text, qsizetype cut, QString context, qsizetype contextShownLength,
                                          bool inParagraph, const Formatted *formatted)
{
    const qsizetype from = m_prefixSource.size();
    const QStringView part = QStringView(text).mid(from, cut - from);
    if (formatted) {
        m_result += m_context.isEmpty() ? formatted->text : formatted->text.mid(m_contextShownLength);
        m_decision = formatted->decision;
    } else {
        m_result += formatBehindContext(part, m_decision, from == 0, false);
    }
    m_prefixFormattedLength = m_result.size();
    m_keptLineFeed = m_keptLineFeed || part.contains(QLatin1Char('\n'));
    m_prefixSource += part;
    m_context = std::move(context);
    m_contextShownLength = contextShownLength < 0 ? m_context.size() : contextShownLength;
    m_contextInParagraph = inParagraph;
    m_keptInsideLine = false;
    m_keptInsideLongAddress = false;
    m_keptInsideLinkTarget = false;
    m_labelScan = -1;
}

// Whether the piece after the kept part, once formatted behind the context, ends inside the code
// block that `opening` opens (see CodeRegions::reopening), as every reading before it does: the
// blank lines of a label's heading may end a list item that a fence line stood in, whose block
// then runs on elsewhere. `formatted` takes the piece formatted, for keeping.
bool StreamingToolResponseFormatter::formattedEndsIn(QStringView piece, const QString &opening, Formatted &formatted)
{
    formatted.text = formatWithContext(piece, formatted.decision, m_prefixSource.isEmpty(), false);
    const CodeRegions code = CodeRegions::find(formatted.text);
    return code.endsOpen(formatted.text.size()) && code.reopening() == opening;
}

// A long line that still grows (a paragraph, a run of letters) is cut inside, near its end, where
// no rule reads across: it is not formatted whole again on every call.
bool StreamingToolResponseFormatter::keepInsideLongLine(const QString &text)
{
    constexpr qsizetype kLongLine = 1024;
    const qsizetype from = m_prefixSource.size();
    if ((!m_context.isEmpty() && !m_contextInParagraph) || text.size() - from <= kLongLine)
        return false;
    const QStringView rest = QStringView(text).mid(from);
    const qsizetype feed = rest.lastIndexOf(QLatin1Char('\n'));
    const qsizetype written = m_escapes == WrittenEscapes::Decode ? rest.lastIndexOf(QLatin1String("\\n")) : -1;
    qsizetype lineStart = from + std::max(feed < 0 ? qsizetype(-1) : feed + 1, written < 0 ? qsizetype(-1) : written + 2);
    const bool lineStartsHere = lineStart >= from;
    if (!lineStartsHere) {
        // The line began before the kept part's end: only a cut inside it looked at it.
        const bool atLineStart = from == 0 || breakBefore(text, from, m_escapes) > 0;
        if (!atLineStart && !m_keptInsideLine)
            return false;
        lineStart = from;
    }
    const qsizetype highest = text.size() - 64;
    const qsizetype lowest = std::max(lineStart, highest - 64);
    const qsizetype p = latestInsideLineCut(text, lowest, highest, [&](qsizetype at) { return insideLineCutAt(text, at); });
    m_examined += std::max(p, highest) - lineStart;
    const bool vouched = !lineStartsHere && m_keptInsideLine;
    bool mayBeLabel = vouched && m_labelScan >= 0;
    // Where an address too long to be a link that the cut falls in starts (the part's start for
    // one the kept part ends in), or -1.
    qsizetype longAddress = -1;
    if (p < 0 || !safeInsideLineCut(text, lineStart, from, p, vouched, m_keptInsideLongAddress, mayBeLabel, longAddress, m_escapes))
        return false;
    // Such an address may be a link's target, "[text](address": the parenthesis it opens reaches
    // across the cut, and the text after it is read behind a target opened again. (Only while no
    // parenthesis of the address itself comes between.)
    bool inLinkTarget = false;
    if (longAddress >= 0) {
        const QStringView address = QStringView(text).mid(longAddress, p - longAddress);
        if (address.contains(QLatin1Char('(')) || address.contains(QLatin1Char(')')))
            inLinkTarget = false;
        else if (vouched && m_keptInsideLongAddress && longAddress == from)
            inLinkTarget = m_keptInsideLinkTarget;
        else
            inLinkTarget = longAddress >= 2 && text[longAddress - 1] == QLatin1Char('(') && text[longAddress - 2] == QLatin1Char(']');
    }
    // (The text after the cut so far may already tell whether a line of letters is a label.)
    qsizetype labelScan = vouched ? m_labelScan : p;
    if (mayBeLabel) {
        const LabelLine label = readLabelLine(text, labelScan, m_escapes);
        m_examined += labelScan - p;
        if (label == LabelLine::Yes)
            return false;
        mayBeLabel = label == LabelLine::Unknown;
    }
    // (Behind the opening of the quotes and list items the kept part ends in, if any.)
    PartReadings part(joined(m_context, QStringView(text).mid(from, p - from)), m_decision, m_escapes, &m_partCode);
    m_examined += part.text(PartReadings::Raw).size();
    const QString &decodedPart = part.text(PartReadings::Decoded);
    // (A line break written out inside code stays as written: the line began before it.)
    if (lineStartsHere && decodedPart.size() - (decodedPart.lastIndexOf(QLatin1Char('\n')) + 1) != p - lineStart)
        return false;
    QString context;
    QString openSpan;
    if (!partClean(part, false, &context, inLinkTarget ? p - longAddress : -1, &openSpan))
        return false;
    // The line's paragraph goes on after the cut behind an opening of its own (in its quotes and
    // list items, if any), the same at each step of the formatting, and once it is formatted (a
    // heading's blank lines may end a list item the part's lines went on).
    if (context.isEmpty())
        return false;
    Formatted formatted{QString(), m_decision};
    formatted.text = formatWithContext(QStringView(text).mid(from, p - from), formatted.decision, from == 0, false);
    if (paragraphLineOpening(CodeRegions::find(formatted.text)) != context)
        return false;
    // A JSON object fenced on the line puts what follows it on a line of its own, which a colon
    // may make a label as well: the line so far as the label rule reads it.
    if (!mayBeLabel && !vouched) {
        const QString &json = part.text(PartReadings::Json);
        const QStringView jsonLine = QStringView(json).mid(json.lastIndexOf(QLatin1Char('\n')) + 1);
        if (!jsonLine.isEmpty() && jsonLine.front().isLetter() && std::all_of(jsonLine.begin(), jsonLine.end(), labelLetter)) {
            const LabelLine label = readLabelLine(text, labelScan, m_escapes);
            m_examined += labelScan - p;
            if (label == LabelLine::Yes)
                return false;
            mayBeLabel = label == LabelLine::Unknown;
        }
    }
    if (!mayBeLabel)
        labelScan = -1;
    // In a link reference definition's address, the rest of the line goes on behind a definition
    // opened afresh in the place of the paragraph's letter ("[x]: a" for "."). The line so far
    // leaves any other part of a definition undecided (a label, a title), which only a short line
    // does: no cut then.
    const QString &linkText = part.text(PartReadings::Json);
    if (linkText.contains(QLatin1Char('['))) {
        const LinkDefinitions definitions = LinkDefinitions::find(linkText, part.code(PartReadings::Json));
        if (definitions.endsOpen()) {
            const LinkDefinitions::Open &open = definitions.open();
            const QString reopened = definitions.addressOpening(linkText);
            // (An address in its label would be linked or not as the definition turns out.)
            const bool labelBare = !QStringView(linkText).mid(open.start, open.element - open.start).contains(QLatin1String("http"));
            if (reopened.isEmpty() || !labelBare || inLinkTarget || !openSpan.isEmpty()
                || !(context == QLatin1String(".") || (context.endsWith(QLatin1Char('x')) && !context.contains(QLatin1Char('|')))))
                return false;
            context.chop(1);
            context += reopened;
        }
    }
    // (In a link's target, behind one opened again; after a code span's backticks that nothing
    // closes yet, behind them too.)
    if (inLinkTarget)
        context += QStringLiteral("[x](");
    context += openSpan;
    keep(text, p, std::move(context), -1, true, &formatted);
    m_keptInsideLine = true;
    m_keptInsideLongAddress = longAddress >= 0;
    m_keptInsideLinkTarget = inLinkTarget;
    m_labelScan = labelScan;
    return true;
}

QString StreamingToolResponseFormatter::format(const QString &text)
{
    m_examined = 0;
    const qsizetype kept = m_prefixSource.size();
    // A cut inside a line holds only while the text after it still starts with no letter.
    const bool cutHolds = !m_keptInsideLine || text.size() <= kept || insideLineCutAt(text, kept);
    // A context written out holds while no line feed comes: one changes how the whole text reads
    // the block the kept part ends in (its line breaks are then not all written out).
    // So does a cut at a written-out line break: the text after it starts a line of the raw text
    // of its own, which reads as the whole text's once the raw text has more lines.
    const bool writtenOutCut = m_escapes == WrittenEscapes::Decode
        && (m_prefixSource.endsWith(QLatin1String("\\n")) || m_context.startsWith(QLatin1String("\\n")));
    const bool contextHolds = !writtenOutCut || !QStringView(text).mid(kept).contains(QLatin1Char('\n'));
    // A line of letters and blanks cut inside holds while what follows makes it no label.
    bool labelHolds = true;
    if (m_labelScan >= 0 && text.startsWith(m_prefixSource)) {
        const qsizetype scanFrom = m_labelScan;
        const LabelLine label = readLabelLine(text, m_labelScan, m_escapes);
        m_examined += m_labelScan - scanFrom;
        labelHolds = label != LabelLine::Yes;
        if (label == LabelLine::No)
            m_labelScan = -1;
    }
    if (!text.startsWith(m_prefixSource) || !cutHolds || !contextHolds || !labelHolds) {
        m_prefixSource.clear();
        m_result.clear();
        m_prefixFormattedLength = 0;
        m_decision = {};
        m_context.clear();
        m_contextShownLength = 0;
        m_contextInParagraph = false;
        m_keptLineFeed = false;
        m_keptInsideLine = false;
        m_keptInsideLongAddress = false;
        m_keptInsideLinkTarget = false;
        m_labelScan = -1;
        m_cutPace = CutSearchPace();
    }
    m_result.truncate(m_prefixFormattedLength);
    const qsizetype from = m_prefixSource.size();
    if (firstSightOfALongText(m_seenLongText, from, text.size())) {
        m_examined += text.size();
        m_result += formatToolResponse(text, m_escapes);
        return m_result;
    }
    // The last safe cut in the new part: everything before it is formatted once and kept.
    const auto tryCut = [&](qsizetype p) {
        m_examined += p - from + m_context.size();
        QString context;
        if (!safeCut(m_context, text, from, p, m_decision, context, m_partCode, m_escapes))
            return false;
        // (Shown, a written-out line break is one character.)
        const qsizetype shown = context.size() - context.count(QLatin1String("\\n"));
        // The quotes and list items the context opens are the part's once it is formatted too (a
        // heading's blank lines may end a list item); where it opens none, every code block of the
        // part closes in it once formatted as well (the blank lines of a label's heading may end a
        // list item before a fence line in it, which then opens a block the readings before did
        // not).
        Formatted formatted{QString(), m_decision};
        formatted.text = formatWithContext(QStringView(text).mid(from, p - from), formatted.decision, from == 0, false);
        if (context.isEmpty()) {
            if (CodeRegions::find(formatted.text).endsOpen(formatted.text.size()))
                return false;
            keep(text, p, std::move(context), shown, false, &formatted);
            return true;
        }
        if (CodeRegions::find(formatted.text).reopeningParagraph() != QString(context).replace(QLatin1String("\\n"), QLatin1String("\n")))
            return false;
        keep(text, p, std::move(context), shown, false, &formatted);
        return true;
    };
    // Tool output may come with its line breaks written out: it has no line feed to cut at. (Only
    // the new part is searched for one: the kept part's is known.)
    const bool writtenOut =
        m_escapes == WrittenEscapes::Decode && !m_keptLineFeed && !QStringView(text).mid(from).contains(QLatin1Char('\n'));
    bool cut = false;
    if (writtenOut)
        cut = offerLineCuts(text, from, tryCut, m_cutPace, u"\\n");
    else
        cut = offerLineCuts(text, from, tryCut, m_cutPace);
    // Inside a growing code block, the cut goes after its last finished line: the block is not
    // formatted whole again on every call. (Only the part not kept is searched: a text with its
    // line breaks written out has no line feed, and its whole text is long.)
    const qsizetype keptNow = m_prefixSource.size();
    const QStringView restNow = QStringView(text).mid(keptNow);
    const qsizetype breakInRest = writtenOut ? -1 : restNow.lastIndexOf(QLatin1Char('\n'));
    const qsizetype writtenBreakInRest = writtenOut ? restNow.lastIndexOf(QLatin1String("\\n")) : -1;
    if (writtenBreakInRest >= 0) {
        const QString part = joined(m_context, restNow.left(writtenBreakInRest + 2));
        m_examined += part.size();
        QString fence = openWrittenOutFenceLine(part, m_decision);
        // Shown, the context's two breaks are one character each.
        const qsizetype shown = fence.size() - 2;
        // (Only once the next line has begun: a mark there would be one letter with the "n".)
        const qsizetype cut = keptNow + writtenBreakInRest + 2;
        Formatted formatted{QString(), m_decision};
        if (!fence.isEmpty() && cut < text.size() && Graphemes::isBoundary(text, cut)
            && formattedEndsIn(restNow.left(writtenBreakInRest + 2), QString(fence).replace(QLatin1String("\\n"), QLatin1String("\n")).mid(1), formatted))
            keep(text, cut, std::move(fence), shown, false, &formatted);
    }
    if (breakInRest >= 0) {
        const QString part = joined(m_context, restNow.left(breakInRest + 1));
        m_examined += part.size();
        QString fence = openFenceLine(part, m_decision, m_escapes);
        Formatted formatted{QString(), m_decision};
        if (!fence.isEmpty() && formattedEndsIn(restNow.left(breakInRest + 1), fence, formatted))
            keep(text, keptNow + breakInRest + 1, std::move(fence), -1, false, &formatted);
    }
    if (!cut && m_prefixSource.size() == keptNow)
        keepInsideLongLine(text);
    ToolResponseJsonDecision restDecision = m_decision;
    m_result += formatBehindContext(QStringView(text).mid(m_prefixSource.size()), restDecision, m_prefixSource.isEmpty(), true);
    return m_result;
}
