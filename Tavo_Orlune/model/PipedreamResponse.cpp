/*
 * Reads and writes one page of catalog apps as JSON. decode checks the shape strictly and answers
 * std::nullopt with a reason. encode writes the page back compactly.
 */
#include "model/PipedreamResponse.h"
#include "model/AppStoreData.h"
#include "model/StrictJson.h"
#include "Platform/Log.h"

#include <QJsonDocument>

std::optional<PipedreamResponse> PipedreamResponse::decode(const QByteArray &json, QString *error)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    // A parse error and a document that is not an object both fail here, and the parser's message
    // takes precedence.
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("the page is not a JSON object");
        return std::nullopt;
    }
    try {
        const QJsonObject o = doc.object();
        PipedreamResponse page;
        page.pageInfo = PageInfo::fromJson(StrictJson::requiredObject(o, QStringLiteral("page_info")));
        const QJsonArray apps = StrictJson::requiredArray(o, QStringLiteral("data"));
        for (qsizetype i = 0; i < apps.size(); ++i) {
            if (!apps.at(i).isObject())
                throw StrictJson::Error{QStringLiteral("\"data\" must be a list of objects")};
            PipedreamApp app;
            try {
                app = PipedreamApp::fromJson(apps.at(i).toObject());
            } catch (const StrictJson::Error &e) {
                // Prefixes the 0-based index and falls to the outer catch; a bad third entry gives
                // "app 2: " followed by the inner message.
                throw StrictJson::Error{QStringLiteral("app %1: %2").arg(i).arg(e.message)};
            }
            // The slug becomes a path segment of the app's server address. A well-formed app
            // without a usable one is left out on its own: the rest of the page, and the pages
            // after it, still come in.
            if (!AppStoreData::isUsableSlug(app.nameSlug)) {
                Log::line(QStringLiteral("⚠️ [PipedreamResponse] App %1 (id %2) skipped: its slug is not usable")
                              .arg(i)
                              .arg(app.id.left(64)));
                continue;
            }
            page.data.append(std::move(app));
        }
        return page;
    } catch (const StrictJson::Error &e) {
        if (error)
            *error = e.message;
        return std::nullopt;
    }
}

// Writes only page_info and data; apps skipped by decode were never stored, so they do not come
// back.
QByteArray PipedreamResponse::encode() const
{
    QJsonArray apps;
    for (const PipedreamApp &app : data)
        apps.append(app.toJson());
    return QJsonDocument(QJsonObject{{QStringLiteral("page_info"), pageInfo.toJson()}, {QStringLiteral("data"), apps}}).toJson(QJsonDocument::Compact);
}
