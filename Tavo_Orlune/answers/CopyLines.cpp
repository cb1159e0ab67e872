/*
 * Turns a run's marks into its font and colours, joins alike runs, and assembles the stored lines
 * into one attributed text. A copy builds each line's runs with run and add, stores the line with
 * append or appendBlank, then calls text once at the end.
 */
#include "answers/CopyLines.h"

#include "answers/MarkdownStyle.h"
#include "answers/ToolResponseFormatting.h"

#include <algorithm>

namespace {

// The base run's font in another size and weight.
QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont f = AttributedText::baseRun().font;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}

AttributedRun CopyLines::run(const QString &text, const Marks &m)
{
    AttributedRun r = AttributedText::baseRun(text);
    if (m.codeBlock || m.codeSpan) {
        // Code wins over heading and link fonts: a span draws Medium and a block line Normal, both
        // at 12 pixels.
        r.font = MarkdownStyle::monospaceFont(12, m.codeSpan ? QFont::Medium : QFont::Normal);
        r.foreground = AttributedText::codeColor();
        r.background = AttributedText::codeBackground();
    } else if (m.heading == 1) {
        r.font = systemFont(22, QFont::Bold);
    } else if (m.heading == 2) {
        r.font = systemFont(18, QFont::DemiBold);
    } else if (m.heading > 2) {
        r.font = systemFont(15, QFont::DemiBold);
    } else if (m.link) {
        r.font = systemFont(13, QFont::Medium);
    }
    // Strong leaves code spans alone so their Medium weight stays; emphasis still italicises code.
    if (m.strong && !m.codeSpan)
        r.font.setWeight(QFont::Bold);
    if (m.emphasis)
        r.font.setItalic(true);
    if (m.link) {
        // A link inside a code span keeps the code colour but still gets its underline and target.
        if (!m.codeSpan)
            r.foreground = AttributedText::linkColor();
        r.underline = true;
        r.link = *m.link;
    }
    return r;
}

void CopyLines::add(Runs &runs, AttributedRun run)
{
    if (run.text.isEmpty())
        return;
    if (!runs.isEmpty()) {
        AttributedRun &last = runs.last();
        // Runs join only when every look field matches, so a change of link target splits runs of
        // the same font.
        if (last.font == run.font && last.foreground == run.foreground && last.background == run.background
            && last.underline == run.underline && last.link == run.link) {
            last.text += run.text;
            return;
        }
    }
    runs.append(std::move(run));
}

QString CopyLines::linkedAddress(const QString &text, const QString &url)
{
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return QString();
    return text == bareAddressLabel(url) ? url : QString();
}

void CopyLines::append(Runs runs, bool code)
{
    m_lines.push_back({std::move(runs), code});
}

bool CopyLines::isBlank(const Runs &runs, bool code)
{
    return !code && std::all_of(runs.cbegin(), runs.cend(), [](const AttributedRun &r) {
        // Control characters are stripped before trimming, so a line of only controls and blanks
        // counts as blank.
        return AttributedText::withoutControls(r.text).trimmed().isEmpty();
    });
}

AttributedText CopyLines::text() const
{
    AttributedText text;
    bool any = false;
    bool blankBefore = false;
    for (const Line &l : m_lines) {
        if (isBlank(l.runs, l.code)) {
            // Blank lines before any shown line set nothing, and trailing ones add no separator;
            // "A", blank, blank, "B" gives "A\n\nB".
            blankBefore = any;
            continue;
        }
        if (any)
            text.append(AttributedText::baseRun(blankBefore ? QStringLiteral("\n\n") : QStringLiteral("\n")));
        for (const AttributedRun &r : l.runs)
            text.append(r);
        any = true;
        blankBefore = false;
    }
    return text;
}
