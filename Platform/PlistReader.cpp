/*
 * Parses XML property lists into QVariant trees by recursive descent over QXmlStreamReader. parse
 * checks the plist root and reads its first child with readValue, which dispatches on the element
 * name to readDict, readArray or a scalar read; the container readers call readValue for each
 * child with a depth one higher. A failure returns an empty optional, and the message comes from
 * the innermost failing step. readDictionary adds reading the file and requires a dictionary at
 * the top.
 */
#include "Platform/PlistReader.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Arrays and dictionaries deeper than this are refused: the reader follows nesting down the stack.
constexpr int kMaxDepth = 32;

std::optional<QVariant> readValue(QXmlStreamReader &xml, QString *error, int depth);

// The error pointer may be null, and then the message is dropped.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

std::optional<QVariant> readDict(QXmlStreamReader &xml, QString *error, int depth)
{
    QVariantMap map;
    // readNextStartElement returns false at </dict>, which ends the loop; each value read leaves
    // the reader on its own end element, ready for the next key.
    while (xml.readNextStartElement()) {
        if (xml.name() != u"key") {
            fail(error, QStringLiteral("expected <key> in <dict>"));
            return std::nullopt;
        }
        // readElementText moves the reader to </key>, so the next start element is the value.
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) {
            fail(error, QStringLiteral("key without value: ") + key);
            return std::nullopt;
        }
        auto value = readValue(xml, error, depth + 1);
        if (!value)
            return std::nullopt;
        // A repeated key replaces the earlier value.
        map.insert(key, *value);
    }
    return QVariant(map);
}

std::optional<QVariant> readArray(QXmlStreamReader &xml, QString *error, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        auto value = readValue(xml, error, depth + 1);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    return QVariant(list);
}

// Expects the reader on a start element; leaves it on the matching end element.
std::optional<QVariant> readValue(QXmlStreamReader &xml, QString *error, int depth)
{
    const auto name = xml.name();
    // Only containers count toward the limit. The root container has depth 0, so 32 nested levels
    // pass and a 33rd is refused.
    if ((name == u"dict" || name == u"array") && depth >= kMaxDepth) {
        fail(error, QStringLiteral("nesting deeper than %1 levels").arg(kMaxDepth));
        return std::nullopt;
    }
    if (name == u"dict")
        return readDict(xml, error, depth);
    if (name == u"array")
        return readArray(xml, error, depth);
    if (name == u"string")
        return QVariant(xml.readElementText());
    if (name == u"integer") {
        bool ok = false;
        // Surrounding whitespace is allowed; a non-digit or a value beyond qint64 makes toLongLong
        // fail.
        const qint64 n = xml.readElementText().trimmed().toLongLong(&ok);
        if (!ok) {
            fail(error, QStringLiteral("bad <integer>"));
            return std::nullopt;
        }
        return QVariant(n);
    }
    if (name == u"real") {
        bool ok = false;
        const double d = xml.readElementText().trimmed().toDouble(&ok);
        if (!ok) {
            fail(error, QStringLiteral("bad <real>"));
            return std::nullopt;
        }
        return QVariant(d);
    }
    if (name == u"true" || name == u"false") {
        const bool b = name == u"true";
        // Moves past the empty element to its end, keeping the reader position that readValue
        // promises.
        xml.skipCurrentElement();
        return QVariant(b);
    }
    if (name == u"data")
        return QVariant(QByteArray::fromBase64(xml.readElementText().simplified().toLatin1()));
    if (name == u"date")
        return QVariant(QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODate));
    fail(error, QStringLiteral("unknown element <%1>").arg(name.toString()));
    return std::nullopt;
}

} // namespace

namespace PlistReader {

std::optional<QVariant> parse(const QByteArray &data, QString *error)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != u"plist") {
        fail(error, QStringLiteral("not a property list"));
        return std::nullopt;
    }
    if (!xml.readNextStartElement()) {
        fail(error, QStringLiteral("empty property list"));
        return std::nullopt;
    }
    auto value = readValue(xml, error, 0);
    if (!value)
        return std::nullopt;
    // A syntax error ends the readNextStartElement loops as if the container had closed, so it
    // only shows up here in the reader's error state.
    if (xml.hasError()) {
        fail(error, xml.errorString());
        return std::nullopt;
    }
    return value;
}

std::optional<QVariantMap> readDictionary(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    auto value = parse(file.readAll(), error);
    if (!value)
        return std::nullopt;
    // A top-level array or scalar is accepted by parse but refused here.
    if (value->typeId() != QMetaType::QVariantMap) {
        fail(error, QStringLiteral("top level is not a dictionary"));
        return std::nullopt;
    }
    return value->toMap();
}

} // namespace PlistReader
