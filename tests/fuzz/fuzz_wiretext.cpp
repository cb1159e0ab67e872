// The decoder of the JSON string an answer arrives in: any text in any chunks is taken without
// crashing, it holds back no more than one escape's beginning, the text is the same however the
// chunks cut it, and where the text is a JSON string's inside that Qt reads, it is what Qt reads.
#include "FuzzSupport.h"
#include "Platform/HexDigit.h"
#include "chat/WireTextDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The longest escape: a surrogate pair, two escapes of six characters.
constexpr qsizetype kLongestEscape = 12;

// Whether every backslash of the text starts an escape JSON knows (Qt's reader is lenient with
// the others, which the decoder leaves as written).
bool strictEscapes(const QString &text)
{
    for (qsizetype i = text.indexOf(QLatin1Char('\\')); i >= 0; i = text.indexOf(QLatin1Char('\\'), i)) {
        if (i + 1 < text.size() && QStringView(u"\"\\/bfnrt").contains(text[i + 1])) {
            i += 2;
            continue;
        }
        if (i + 5 >= text.size() || text[i + 1] != QLatin1Char('u'))
            return false;
        for (qsizetype k = i + 2; k < i + 6; ++k) {
            if (hexDigitValue(text[k]) < 0)
                return false;
        }
        i += 6;
    }
    return true;
}

QString run(const QStringList &chunks)
{
    WireTextDecoder decoder;
    QString out;
    for (const QString &c : chunks) {
        out += decoder.decode(c);
        if (decoder.holdsBack()) {
            WireTextDecoder copy = decoder;
            const QString held = copy.flush();
            if (held.size() >= kLongestEscape || !held.startsWith(QLatin1Char('\\')))
                Fuzz::fail("the decoder holds back more than an escape's beginning", chunks.join(QString()), held, QString());
        }
    }
    return out + decoder.flush();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const QString whole = Fuzz::chunkedReadsAsWhole(data, size, text, run);
    // A JSON string's inside reads as Qt reads it, but for the escaped halves of a surrogate pair,
    // which the decoder leaves as written when they stand alone.
    static const QRegularExpression surrogateEscape(QStringLiteral("\\\\u[dD][89a-fA-F]"));
    if (strictEscapes(text) && !text.contains(surrogateEscape)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson("[\"" + text.toUtf8() + "\"]", &error);
        // (One string: a quote in the text would have ended it and begun another.)
        if (error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1 && doc.array().at(0).isString()) {
            const QString json = doc.array().at(0).toString();
            if (json != whole)
                Fuzz::fail("a JSON string's inside reads otherwise than Qt reads it", text, whole, json);
        }
    }
    return 0;
}
