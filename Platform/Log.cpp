#include "Platform/Log.h"
#include "Platform/AppInfo.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <cstdio>
#include <utility>

namespace {
QMutex g_mutex;
// Made on first use: a static initialiser of another file may log before this file's ran.
Log::Sink &sink()
{
    static Log::Sink installed;
    return installed;
}

bool debugFromEnvironment()
{
    const QByteArray value = AppInfo::environmentValue("TAVO_DEBUG_LOG").value_or(QString()).toUtf8().trimmed().toLower();
    return value == "1" || value == "true" || value == "yes" || value == "on";
}

std::atomic<bool> &debugSwitch()
{
    static std::atomic<bool> on{debugFromEnvironment()};
    return on;
}

// Whether a word made only of letters (and separators) is shaped like a token rather than a
// word or a name: a stretch of one case longer than any word (25 letters or more, of many
// different letters), or one lower-case letter between capitals (random mixed case:
// "xKqPzLmW"). Words, capitalised words and camel-case names ("StreamableTransport") read as
// words.
bool lettersShapedLikeAToken(QStringView text)
{
    constexpr int kLongestWord = 24;
    constexpr int kFewLetters = 8;
    QSet<char16_t> stretchLetters; // the letters of the current stretch of one case
    int sameCase = 0;
    int lowerStretch = 0;
    bool upperSeen = false;
    QChar previous;
    const auto endsLowerStretch = [&] { return lowerStretch == 1 && upperSeen; };
    for (const QChar c : text) {
        if (!c.isLetter()) {
            if (endsLowerStretch())
                return true;
            sameCase = lowerStretch = 0;
            upperSeen = false;
            previous = QChar();
            stretchLetters.clear();
            continue;
        }
        if (previous.isNull() || previous.isLower() != c.isLower()) {
            sameCase = 0;
            stretchLetters.clear();
        }
        ++sameCase;
        stretchLetters.insert(c.unicode());
        if (sameCase > kLongestWord && stretchLetters.size() >= kFewLetters)
            return true;
        if (c.isLower()) {
            ++lowerStretch;
        } else {
            if (endsLowerStretch())
                return true;
            lowerStretch = 0;
            upperSeen = true;
        }
        previous = c;
    }
    return endsLowerStretch();
}
}

namespace Log {

void line(const QString &text)
{
    QMutexLocker lock(&g_mutex);
    if (const Sink &current = sink()) {
        current(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString presence(const QString &secret)
{
    return secret.isEmpty() ? QStringLiteral("absent") : QStringLiteral("present");
}

QString truncated(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int cut = maxChars;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut; // never split a surrogate pair
    return text.left(cut) + QStringLiteral("… (%1 more characters)").arg(text.size() - cut);
}

bool debugEnabled()
{
    return debugSwitch().load();
}

void setDebugEnabled(bool enabled)
{
    debugSwitch().store(enabled);
}

QString content(const QString &text, int maxChars)
{
    if (!debugEnabled())
        return QStringLiteral("<%1 characters>").arg(text.size());
    return truncated(text, maxChars);
}

void debug(const QString &text)
{
    if (debugEnabled())
        line(QStringLiteral("[debug] ") + text);
}

QString childLine(const QString &line, int maxChars)
{
    if (debugEnabled())
        return truncated(line, maxChars);
    QString message = line;
    const qsizetype details = line.indexOf(QLatin1String(": "));
    if (details >= 0)
        message = line.left(details + 2) + QStringLiteral("<%1 characters>").arg(line.size() - details - 2);
    // Cut before the search: a child's line may be a megabyte long, and an address cut short at
    // the end still matches.
    message = truncated(message, maxChars);
    // An address with a scheme, a host with a path, an IP address, or anything carrying a query.
    static const QRegularExpression address(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://\\S+"
                       "|\\b[\\w-]+(?:\\.[\\w-]+)+(?::\\d+)?/\\S*"
                       "|\\b\\d{1,3}(?:\\.\\d{1,3}){3}(?::\\d+)?"
                       "|\\S*\\?\\S*=\\S*"),
        QRegularExpression::UseUnicodePropertiesOption);
    message.replace(address, QStringLiteral("<address>"));
    // What is left may still name the user or carry a credential without looking like an
    // address: an e-mail address, a name=value pair, a JSON member ("key":"value", spaced or
    // not), a Bearer or Basic credential, and any word shaped like an id or a token (eight
    // characters or more mixing letters and digits, such as "user-4711" or a key; twelve digits
    // or more; or letters alone that read as no word).
    static const QRegularExpression credential(
        QStringLiteral("[^\\s@<>]+@[^\\s@<>]+"
                       "|[^\\s=<>]+=\\S*"
                       "|\"[^\"\\s]*\"\\s*:\\s*(?:\"(?:[^\"\\\\]|\\\\.)*\"?|[^\\s,}\\]]+)"
                       "|\\b(?i:bearer|basic)\\s+\\S+"),
        QRegularExpression::UseUnicodePropertiesOption);
    message.replace(credential, QStringLiteral("<redacted>"));
    static const QRegularExpression word(QStringLiteral("[\\w\\-+/~|.]{8,}"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression letter(QStringLiteral("\\p{L}"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression digit(QStringLiteral("\\d"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression digits(QStringLiteral("\\d{12,}"), QRegularExpression::UseUnicodePropertiesOption);
    QString kept;
    qsizetype from = 0;
    for (auto it = word.globalMatch(message); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured();
        const bool hasDigit = text.contains(digit);
        if (!(text.contains(letter) && hasDigit) && !text.contains(digits) && (hasDigit || !lettersShapedLikeAToken(text)))
            continue;
        kept += QStringView(message).mid(from, m.capturedStart() - from);
        kept += QStringLiteral("<redacted>");
        from = m.capturedEnd();
    }
    kept += QStringView(message).mid(from);
    return kept;
}

void setSink(Sink replacement)
{
    Sink previous;
    {
        QMutexLocker lock(&g_mutex);
        previous = std::exchange(sink(), std::move(replacement));
    }
    // What the old sink captured ends outside the lock.
}

} // namespace Log
