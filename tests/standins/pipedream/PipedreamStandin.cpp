/*
 * Serves a fake HTTP API through one StandinHttpServer fallback. handle() classifies each request
 * by method and decoded path segments, uses a queued reply for that route if one waits, and
 * otherwise calls the route's handler. The handlers share state: issued and still-valid access
 * tokens, connect tokens mapped to their user and app, the connected accounts, and catalog
 * overrides. The usual flow is token(), connectToken(), connectPage() and completeConnection(),
 * which consumes the connect token and adds the account; listAccounts() and deleteAccount() then
 * see it. catalog() pages a generated app list through opaque cursors.
 */
#include "PipedreamStandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
using Reply = StandinHttpServer::Reply;

// Compact JSON sent with reply()'s default application/json content type.
Reply json(int status, const QJsonObject &object)
{
    return PipedreamStandin::reply(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Every handler error has this shape: a JSON object whose only member is "error".
Reply error(int status, const QString &text)
{
    return json(status, QJsonObject{{QStringLiteral("error"), text}});
}

QString htmlEscaped(const QString &text)
{
    // toHtmlEscaped() covers &, <, > and the double quote; the single quote is added here as well.
    // completionForm() undoes these five entities.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

// The query's values decoded as a server decodes them (percent-encoding; "+" stays "+").
QString queryValue(const QUrl &url, const QString &key, bool *present = nullptr)
{
    // Reading the query fully encoded and decoding each value once keeps an encoded "&" or "="
    // inside its value instead of splitting the pair there.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    if (present)
        *present = query.hasQueryItem(key);
    // A missing key gives an empty string, so present is how callers tell an absent key from an
    // empty value.
    return query.queryItemValue(key, QUrl::FullyDecoded);
}
}

PipedreamStandin::PipedreamStandin(QObject *parent)
    : QObject(parent)
{
    m_server.setFallback([this](const StandinHttpServer::Request &request) { return handle(request); });
}

quint16 PipedreamStandin::start()
{
    return m_server.start();
}

void PipedreamStandin::exportEnvironment() const
{
    qputenv("TAVO_PIPEDREAM_API_URL", baseUrl().toUtf8());
    qputenv("TAVO_PIPEDREAM_CONNECT_URL", baseUrl().toUtf8());
    qputenv("TAVO_PIPEDREAM_CLIENT_ID", clientId().toUtf8());
    qputenv("TAVO_PIPEDREAM_CLIENT_SECRET", clientSecret().toUtf8());
    qputenv("TAVO_PIPEDREAM_PROJECT_ID", projectId().toUtf8());
    qputenv("TAVO_PIPEDREAM_ENVIRONMENT", environment().toUtf8());
    qputenv("TAVO_PIPEDREAM_CATALOG_KEY", catalogKey().toUtf8());
}

Reply PipedreamStandin::reply(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

void PipedreamStandin::queueReply(Route route, const Reply &reply)
{
    m_queued[int(route)].enqueue(reply);
}

QString PipedreamStandin::rawTarget(const StandinHttpServer::Request &request)
{
    QString target = request.url.path(QUrl::FullyEncoded);
    // Kept encoded so a test can see exactly how a client encoded its path and query.
    if (request.url.hasQuery())
        target += u'?' + request.url.query(QUrl::FullyEncoded);
    return target;
}

QStringList PipedreamStandin::pathSegments(const StandinHttpServer::Request &request) const
{
    // Splitting before decoding keeps an encoded "/" (%2F) inside its segment. "/v1/apps" splits
    // to ["", "v1", "apps"] and the leading empty part is dropped. A trailing slash leaves an
    // empty last segment, so "/v1/apps/" matches no route.
    QStringList segments = request.url.path(QUrl::FullyEncoded).split(u'/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    for (QString &s : segments)
        s = QUrl::fromPercentEncoding(s.toLatin1());
    return segments;
}

PipedreamStandin::Route PipedreamStandin::routeOf(const StandinHttpServer::Request &request) const
{
    const QStringList s = pathSegments(request);
    const QByteArray &m = request.method;
    // Matching needs the exact segment list and method; a known path with another method falls to
    // Unknown and gets a 404.
    if (s == QStringList{QStringLiteral("v1"), QStringLiteral("oauth"), QStringLiteral("token")} && m == "POST")
        return Route::Token;
    if (s == QStringList{QStringLiteral("v1"), QStringLiteral("apps")} && m == "GET")
        return Route::Catalog;
    if (s == QStringList{QStringLiteral("_static"), QStringLiteral("connect.html")} && m == "GET")
        return Route::ConnectPage;
    if (s == QStringList{QStringLiteral("_static"), QStringLiteral("connect"), QStringLiteral("complete")} && m == "POST")
        return Route::ConnectComplete;
    // Connect paths are v1/connect/<project>/...; refuseConnect() checks the third segment, and
    // deleteAccount() reads the account id from the fifth.
    if (s.size() >= 4 && s[0] == QLatin1String("v1") && s[1] == QLatin1String("connect")) {
        if (s.size() == 4 && s[3] == QLatin1String("tokens") && m == "POST")
            return Route::ConnectToken;
        if (s.size() == 4 && s[3] == QLatin1String("accounts") && m == "GET")
            return Route::Accounts;
        if (s.size() == 5 && s[3] == QLatin1String("accounts") && m == "DELETE")
            return Route::DeleteAccount;
    }
    return Route::Unknown;
}

QList<StandinHttpServer::Request> PipedreamStandin::requests(Route route) const
{
    QList<StandinHttpServer::Request> out;
    // Every recorded request is classified again on each call, so count() scans the whole log.
    for (const auto &r : m_server.requests())
        if (routeOf(r) == route)
            out.append(r);
    return out;
}

Reply PipedreamStandin::handle(const StandinHttpServer::Request &request)
{
    const Route route = routeOf(request);
    // A queued reply wins over the handler and is used even for Unknown, so a test can answer any
    // path. That request then skips the handler's checks and state changes; a queued Token reply,
    // for example, issues no token.
    auto queued = m_queued.find(int(route));
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->dequeue();
    switch (route) {
    case Route::Token: return token(request);
    case Route::ConnectToken: return connectToken(request);
    case Route::Accounts: return listAccounts(request);
    case Route::DeleteAccount: return deleteAccount(request);
    case Route::ConnectPage: return connectPage(request);
    case Route::ConnectComplete: return completeConnection(request);
    case Route::Catalog: return catalog(request);
    case Route::Unknown: break;
    }
    return error(404, QStringLiteral("not found"));
}

Reply PipedreamStandin::token(const StandinHttpServer::Request &request)
{
    // The content type is checked before the body, so a wrong type gets 415 even when the body is
    // malformed.
    if (!request.header("Content-Type").startsWith("application/json"))
        return error(415, QStringLiteral("unsupported media type"));
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonObject body = doc.object();
    if (!doc.isObject())
        return error(400, QStringLiteral("invalid_request"));
    if (body.value(QStringLiteral("grant_type")).toString() != QLatin1String("client_credentials"))
        return error(400, QStringLiteral("unsupported_grant_type"));
    if (body.value(QStringLiteral("client_id")).toString() != clientId()
        || body.value(QStringLiteral("client_secret")).toString() != clientSecret())
        return error(401, QStringLiteral("invalid_client"));
    // Numbered from the count issued so far, which revokeTokens() leaves alone. The first token is
    // "pd_at_1", and after two issued and a revoke the next is "pd_at_3".
    const QString issued = QStringLiteral("pd_at_%1").arg(m_issuedTokens.size() + 1);
    m_issuedTokens.append(issued);
    m_validTokens.append(issued);
    QJsonObject reply{{QStringLiteral("access_token"), issued}, {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    // setTokenLifetime() with no value drops "expires_in"; the default is 3600.
    if (m_tokenLifetime)
        reply.insert(QStringLiteral("expires_in"), *m_tokenLifetime);
    return json(200, reply);
}

std::optional<Reply> PipedreamStandin::refuseConnect(const StandinHttpServer::Request &request) const
{
    const QByteArray auth = request.header("Authorization");
    // Checks run in this order and the first failure answers: bearer token (401), X-PD-Environment
    // header (400), project segment (404). The text after "Bearer " must still be in
    // m_validTokens.
    if (!auth.startsWith("Bearer ") || !m_validTokens.contains(QString::fromUtf8(auth.mid(7))))
        return error(401, QStringLiteral("unauthorized"));
    if (request.header("X-PD-Environment") != environment().toUtf8())
        return error(400, QStringLiteral("unknown environment"));
    if (pathSegments(request).value(2) != projectId())
        return error(404, QStringLiteral("project not found"));
    return std::nullopt;
}

Reply PipedreamStandin::connectToken(const StandinHttpServer::Request &request)
{
    if (auto refused = refuseConnect(request))
        return *refused;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    const QJsonObject body = doc.object();
    // The connect checks run first, so an unauthorised request with a bad body gets 401. A wrong
    // content type gets 400 here, unlike the 415 from token().
    if (!request.header("Content-Type").startsWith("application/json") || !doc.isObject()
        || !body.value(QStringLiteral("external_user_id")).isString() || !body.value(QStringLiteral("app")).isString())
        return error(400, QStringLiteral("external_user_id and app are required"));
    // Eight zero-padded digits from the map's current size; the first token is "ctok_00000001".
    const QString token = QStringLiteral("ctok_%1").arg(m_connectTokens.size() + 1, 8, 10, QLatin1Char('0'));
    m_connectTokens.insert(token, {body.value(QStringLiteral("external_user_id")).toString(), body.value(QStringLiteral("app")).toString()});
    return json(200, QJsonObject{{QStringLiteral("token"), token},
                                 {QStringLiteral("expires_at"), QStringLiteral("2026-01-01T16:00:00.000Z")},
                                 {QStringLiteral("connect_link_url"), baseUrl() + QStringLiteral("/_static/connect.html?token=") + token}});
}

std::optional<QPair<QString, QString>> PipedreamStandin::connectTokenOwner(const QString &token) const
{
    const auto it = m_connectTokens.find(token);
    if (it == m_connectTokens.end())
        return std::nullopt;
    // Returns (external user id, app slug) while the token is unused; completeConnection() removes
    // it once it has been used.
    return *it;
}

QString PipedreamStandin::addAccount(const QString &externalUserId, const QString &appSlug, const QString &appName)
{
    Account a;
    // Ids count up from m_nextId and are not reused after a delete; the first is "apn_000001".
    a.id = QStringLiteral("apn_%1").arg(m_nextId++, 6, 10, QLatin1Char('0'));
    a.externalId = externalUserId;
    a.appSlug = appSlug;
    // An empty appName falls back to the slug, which accountJson() then reports as the app's name.
    a.appName = appName.isEmpty() ? appSlug : appName;
    a.createdAt = QStringLiteral("2026-01-01T12:00:00.000Z");
    m_accounts.append(a);
    return a.id;
}

bool PipedreamStandin::isConnected(const QString &externalUserId, const QString &appSlug) const
{
    for (const Account &a : m_accounts)
        if (a.externalId == externalUserId && a.appSlug == appSlug)
            return true;
    return false;
}

QJsonObject PipedreamStandin::accountJson(const Account &a)
{
    // Every account is reported healthy and not dead, with updated_at equal to created_at and an
    // app id of "app_" plus the slug.
    return QJsonObject{{QStringLiteral("id"), a.id},
                       {QStringLiteral("name"), QJsonValue::Null},
                       {QStringLiteral("external_id"), a.externalId},
                       {QStringLiteral("healthy"), true},
                       {QStringLiteral("dead"), false},
                       {QStringLiteral("app"), QJsonObject{{QStringLiteral("id"), QStringLiteral("app_") + a.appSlug},
                                                           {QStringLiteral("name_slug"), a.appSlug},
                                                           {QStringLiteral("name"), a.appName},
                                                           {QStringLiteral("auth_type"), QStringLiteral("oauth")}}},
                       {QStringLiteral("created_at"), a.createdAt},
                       {QStringLiteral("updated_at"), a.createdAt}};
}

Reply PipedreamStandin::listAccounts(const StandinHttpServer::Request &request)
{
    if (auto refused = refuseConnect(request))
        return *refused;
    bool hasApp = false;
    // The user filter always applies, so without external_user_id only accounts with an empty
    // external id match. The app filter applies whenever the key is present, even with an empty
    // value.
    const QString user = queryValue(request.url, QStringLiteral("external_user_id"));
    const QString app = queryValue(request.url, QStringLiteral("app"), &hasApp);
    QJsonArray data;
    for (const Account &a : m_accounts)
        if (a.externalId == user && (!hasApp || a.appSlug == app))
            data.append(accountJson(a));
    // All matches come back on one page, so total_count equals count and both cursors are null.
    const QJsonObject pageInfo{{QStringLiteral("total_count"), data.size()},
                               {QStringLiteral("count"), data.size()},
                               {QStringLiteral("start_cursor"), QJsonValue::Null},
                               {QStringLiteral("end_cursor"), QJsonValue::Null}};
    return json(200, QJsonObject{{QStringLiteral("page_info"), pageInfo}, {QStringLiteral("data"), data}});
}

Reply PipedreamStandin::deleteAccount(const StandinHttpServer::Request &request)
{
    if (auto refused = refuseConnect(request))
        return *refused;
    // The fifth path segment, already percent-decoded; the loop removes the first account with
    // that id.
    const QString id = pathSegments(request).value(4);
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts[i].id == id) {
            m_accounts.removeAt(i);
            return reply(204, {}, {});
        }
    }
    return error(404, QStringLiteral("account not found"));
}

Reply PipedreamStandin::connectPage(const StandinHttpServer::Request &request)
{
    // The app comes from the page's query, not from the token. completeConnection() later refuses
    // the form if it differs from the app the token was issued for.
    const QString token = queryValue(request.url, QStringLiteral("token"));
    const QString app = queryValue(request.url, QStringLiteral("app"));
    // Only the token's existence is checked and the token is not consumed, so the page can be
    // loaded again.
    if (!m_connectTokens.contains(token))
        return reply(400, "<html><body><p>This link is invalid or has expired.</p></body></html>", "text/html");
    // The values are escaped before they go into the markup, so a quote in the query cannot end a
    // value attribute, and completionForm() can read them back.
    const QString page = QStringLiteral(
        "<html><body><h1>Connect %1</h1>"
        "<form method=\"post\" action=\"/_static/connect/complete\">"
        "<input type=\"hidden\" name=\"token\" value=\"%2\">"
        "<input type=\"hidden\" name=\"app\" value=\"%3\">"
        "<button type=\"submit\">Connect</button></form></body></html>")
                             .arg(htmlEscaped(app), htmlEscaped(token), htmlEscaped(app));
    return reply(200, page.toUtf8(), "text/html; charset=utf-8");
}

QByteArray PipedreamStandin::completionForm(const QByteArray &pageHtml)
{
    // Captures the hidden inputs in page order. A value holds no raw double quote, because
    // htmlEscaped() turned any into &quot;.
    static const QRegularExpression input(QStringLiteral("name=\"(token|app)\" value=\"([^\"]*)\""));
    QByteArrayList fields;
    auto it = input.globalMatch(QString::fromUtf8(pageHtml));
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = m.captured(2);
        value.replace(QStringLiteral("&#39;"), QStringLiteral("'")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        value.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // &amp; is undone last, so escaped text such as "&amp;lt;" becomes "&lt;" and not "<".
        value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // Each value is percent-encoded again, giving for example "token=ctok_00000001&app=app_7".
        fields << m.captured(1).toLatin1() + '=' + QUrl::toPercentEncoding(value);
    }
    return fields.join('&');
}

Reply PipedreamStandin::completeConnection(const StandinHttpServer::Request &request)
{
    // Parsed as form data; QUrlQuery leaves "+" as "+" rather than a space.
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString token = form.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const QString app = form.queryItemValue(QStringLiteral("app"), QUrl::FullyDecoded);
    const auto owner = connectTokenOwner(token);
    // An unknown or already used token, or an app other than the token's, gets a 400 page. The
    // token stays in place.
    if (!owner || owner->second != app)
        return reply(400, "<html><body><p>The connection could not be completed.</p></body></html>", "text/html");
    m_connectTokens.remove(token); // a connect token serves once
    // Completing twice for the same user and app keeps one account, though each completion needs a
    // fresh connect token.
    if (!isConnected(owner->first, app))
        addAccount(owner->first, app);
    return reply(200, "<html><body><p>Connected. You can close this window.</p></body></html>", "text/html");
}

QStringList PipedreamStandin::categories()
{
    return {QStringLiteral("Artificial Intelligence (AI)"), QStringLiteral("Business Management"), QStringLiteral("CRM"),
            QStringLiteral("Commerce"), QStringLiteral("Communication"), QStringLiteral("Data Analytics"),
            QStringLiteral("Databases"), QStringLiteral("Developer Tools"), QStringLiteral("Entertainment"),
            QStringLiteral("File Storage"), QStringLiteral("Help Desk & Support"), QStringLiteral("Human Resources"),
            QStringLiteral("Infrastructure & Cloud"), QStringLiteral("Language Tools"), QStringLiteral("Learning & Education"),
            QStringLiteral("Marketing"), QStringLiteral("Productivity"), QStringLiteral("Smart Home Automation"),
            QStringLiteral("Social Media"), QStringLiteral("Surveys & Forms"), QStringLiteral("Travel"),
            QStringLiteral("Web & App Development")};
}

QString PipedreamStandin::cursorFor(int index)
{
    // URL-safe Base64 of "app:<index>" without padding; catalog() decodes it to find where a page
    // starts.
    return QString::fromLatin1(QByteArray("app:" + QByteArray::number(index)).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QJsonValue PipedreamStandin::catalogApp(int index) const
{
    // An entry from setCatalogEntry() replaces the generated row, and a bad row set for the same
    // index is not applied to it.
    if (const auto entry = m_entries.constFind(index); entry != m_entries.constEnd())
        return *entry;
    const QStringList cats = categories();
    // Every 97th app has a name with accents, every 13th a second category, every 7th a
    // featured weight; the rest are plain.
    const bool accented = index % 97 == 5;
    const QString name = accented ? QStringLiteral("Crème Brûlée %1").arg(index) : QStringLiteral("App %1").arg(index);
    // For index 26 the name is "App 26" and the first category is cats[26 % 22 = 4]. Since 26 % 13
    // == 0, a second category is cats[(26 + 5) % 22 = 9].
    QJsonArray appCategories{cats.at(index % cats.size())};
    if (index % 13 == 0)
        appCategories.append(cats.at((index + 5) % cats.size()));
    // auth_type cycles oauth, keys, null by index % 3. featured_weight is 10000 - index on every
    // 7th index, so earlier featured apps weigh more. Index 26 gets null and 0.
    QJsonObject app{{QStringLiteral("id"), QStringLiteral("app_%1").arg(index, 5, 10, QLatin1Char('0'))},
                    {QStringLiteral("name_slug"), accented ? QStringLiteral("creme_brulee_%1").arg(index) : QStringLiteral("app_%1").arg(index)},
                    {QStringLiteral("name"), name},
                    {QStringLiteral("auth_type"), index % 3 == 0 ? QJsonValue(QStringLiteral("oauth"))
                                                   : index % 3 == 1 ? QJsonValue(QStringLiteral("keys")) : QJsonValue(QJsonValue::Null)},
                    {QStringLiteral("description"), QStringLiteral("Connect %1 to automate work across your tools. "
                                                                   "Read, create and update records from the assistant.").arg(name)},
                    {QStringLiteral("img_src"), QStringLiteral("https://assets.invalid/apps/app_%1.png").arg(index)},
                    {QStringLiteral("custom_fields_json"), QStringLiteral("[]")},
                    {QStringLiteral("categories"), appCategories},
                    {QStringLiteral("featured_weight"), index % 7 == 0 ? 10000 - index : 0}};
    // A row with a bad-row setting is first built in full, then damaged in exactly one way.
    const auto bad = m_badRows.find(index);
    if (bad == m_badRows.end())
        return app;
    switch (*bad) {
    case BadRow::missingId: app.remove(QStringLiteral("id")); break;
    case BadRow::nullName: app.insert(QStringLiteral("name"), QJsonValue::Null); break;
    case BadRow::numberAsSlug: app.insert(QStringLiteral("name_slug"), 42); break;
    case BadRow::dotSlug: app.insert(QStringLiteral("name_slug"), QStringLiteral(".")); break;
    case BadRow::dotDotSlug: app.insert(QStringLiteral("name_slug"), QStringLiteral("..")); break;
    case BadRow::weightAsText: app.insert(QStringLiteral("featured_weight"), QStringLiteral("100")); break;
    case BadRow::categoriesNotList: app.insert(QStringLiteral("categories"), cats.first()); break;
    // This kind replaces the whole row with the bare name string.
    case BadRow::notAnObject: return QJsonValue(name);
    }
    return app;
}

Reply PipedreamStandin::catalog(const StandinHttpServer::Request &request)
{
    // Checked against the fixed catalog key, not against tokens issued by token().
    if (request.header("Authorization") != "Bearer " + catalogKey().toUtf8())
        return error(401, QStringLiteral("unauthorized"));
    bool ok = false;
    // limit is required: missing or non-numeric text fails toInt() and gets a 400.
    const int limit = queryValue(request.url, QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1 || limit > 100)
        return error(400, QStringLiteral("limit must be from 1 to 100"));
    bool hasAfter = false;
    const QString after = queryValue(request.url, QStringLiteral("after"), &hasAfter);
    int start = 0;
    if (hasAfter) {
        const QByteArray decoded = QByteArray::fromBase64(after.toLatin1(), QByteArray::Base64UrlEncoding);
        bool okIndex = false;
        // A cursor that does not decode to "app:" plus a number becomes -1 and is refused. start
        // may equal the catalog size, which yields an empty page.
        start = decoded.startsWith("app:") ? decoded.mid(4).toInt(&okIndex) : -1;
        if (!okIndex || start < 0 || start > m_catalogSize)
            return error(400, QStringLiteral("invalid cursor"));
    }
    // With 3000 apps, limit 100 and the cursor for 2950, end is 3000 and count is 50. end_cursor
    // is null because nothing follows.
    const int end = qMin(start + limit, m_catalogSize);
    QJsonArray data;
    for (int i = start; i < end; ++i)
        data.append(catalogApp(i));
    QJsonObject pageInfo{{QStringLiteral("total_count"), m_catalogSize}, {QStringLiteral("count"), end - start}};
    // An empty page, as when start equals the size, has a null start_cursor.
    pageInfo.insert(QStringLiteral("start_cursor"), end > start ? QJsonValue(cursorFor(start)) : QJsonValue(QJsonValue::Null));
    pageInfo.insert(QStringLiteral("end_cursor"), end < m_catalogSize ? QJsonValue(cursorFor(end)) : QJsonValue(QJsonValue::Null));
    return json(200, QJsonObject{{QStringLiteral("page_info"), pageInfo}, {QStringLiteral("data"), data}});
}
