/*
 * Styled text is kept as a list of runs and written out as one UTF-8 HTML page. Appending a single
 * run strips its control characters and drops it when nothing is left. The HTML turns each run
 * into a span whose inline CSS comes from its font, colours and underline. A link run gets an
 * anchor only when the application's opener accepts its scheme, and that anchor carries the
 * address the opener would open.
 */
#include "answers/AttributedText.h"

#include "Platform/UrlOpener.h"

#include <QGuiApplication>

#include <algorithm>

void AttributedText::append(AttributedRun run)
{
    // Stripping comes before the empty check, so a run made only of control characters is dropped.
    run.text = withoutControls(std::move(run.text));
    if (!run.text.isEmpty())
        m_runs.append(std::move(run));
}

QString AttributedText::withoutControls(QString text)
{
    const auto control = [](QChar c) {
        const char16_t u = c.unicode();
        // Tab (0x09) and line feed (0x0A) stay; carriage return (0x0D), escape (0x1B), DEL (0x7F)
        // and C1 (0x80 to 0x9F) go.
        return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F);
    };
    // The scan comes first so that a text without controls skips removeIf and is returned as it
    // came.
    if (std::any_of(text.cbegin(), text.cend(), control))
        text.removeIf(control);
    return text;
}

void AttributedText::append(const AttributedText &other)
{
    m_runs.append(other.m_runs);
}

QString AttributedText::plainText() const
{
    QString s;
    for (const AttributedRun &r : m_runs)
        s += r.text;
    return s;
}

// Colours of the light appearance, which the application always uses.
QColor AttributedText::labelColor() { return QColor(0, 0, 0, 217); }
QColor AttributedText::linkColor() { return QColor(0, 122, 255); }
QColor AttributedText::codeColor() { return QColor(175, 82, 222); }
QColor AttributedText::codeBackground() { return QColor(255, 255, 255); }

AttributedRun AttributedText::baseRun(const QString &text)
{
    AttributedRun r;
    r.text = text;
    r.font = QGuiApplication::font();
    r.font.setPixelSize(13);
    r.font.setWeight(QFont::Normal);
    r.foreground = labelColor();
    return r;
}

namespace {

QString cssColor(const QColor &c)
{
    // Opaque colours are written as #rrggbb; the label colour, alpha 217, becomes 217/255 at three
    // digits: rgba(0,0,0,0.851).
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'g', 3);
}

QString cssString(const QString &s)
{
    QString out = s;
    // Backslashes are doubled before quotes are escaped, so the escape's own backslash is not
    // doubled again; e.g. O'Neil becomes O\'Neil.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return out.toHtmlEscaped();
}

}

bool AttributedText::isCopyableLink(const QUrl &url)
{
    return UrlOpener::isAllowed(url);
}

QString AttributedText::copiedAddress(const QUrl &url)
{
    return QString::fromUtf8(UrlOpener::target(url).toEncoded());
}

std::optional<QByteArray> attributedStringToHTMLData(const AttributedText &text)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"></head>"
                                  "<body style=\"white-space: pre-wrap\">");
    for (const AttributedRun &r : text.runs()) {
        QString style = QStringLiteral("font-family: '%1'; font-size: %2px; font-weight: %3; font-style: %4; color: %5")
                            .arg(cssString(r.font.family()))
                            .arg(r.font.pixelSize() > 0 ? r.font.pixelSize() : 13)
                            .arg(int(r.font.weight()))
                            .arg(r.font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
                            .arg(cssColor(r.foreground));
        if (r.background.isValid())
            style += QStringLiteral("; background-color: ") + cssColor(r.background);
        if (r.underline)
            style += QStringLiteral("; text-decoration: underline");
        QString body = r.text.toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        const QString span = QStringLiteral("<span style=\"%1\">%2</span>").arg(style, body);
        // A link that isCopyableLink refuses keeps only its styled span, without its target.
        if (r.link && AttributedText::isCopyableLink(*r.link))
            html += QStringLiteral("<a href=\"%1\">%2</a>").arg(AttributedText::copiedAddress(*r.link).toHtmlEscaped(), span);
        else
            html += span;
    }
    html += QStringLiteral("</body></html>"); // nothing after it: a reader would take it for text
    return html.toUtf8();
}
