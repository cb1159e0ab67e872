/*
 * Loads the integration platform's settings from the application's configuration, normalizes them,
 * and decides which addresses catalog images may be fetched from.
 */
#include "integrations/PipedreamConfig.h"
#include "Platform/AppInfo.h"
#include "Platform/OutsideAddress.h"

#include <QUrl>

namespace {
QString withoutTrailingSlash(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}
}

bool PipedreamConfig::allowsCatalogImage(const QString &address) const
{
    // The address is trimmed and then parsed in strict mode; text that does not parse gives an
    // invalid URL, which the check below refuses.
    return allowsCatalogImage(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool PipedreamConfig::allowsCatalogImage(const QUrl &url) const
{
    // A URL with no host, such as a relative path, is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString host = url.host();
    // The loopback exception applies only when both the platform's own address and the image's
    // host are loopback. OutsideAddress::isAllowed then makes the decision.
    const QUrl platform(apiHost, QUrl::StrictMode);
    // A test platform on this machine serves its logos from this machine too.
    if (platform.isValid() && OutsideAddress::isLoopbackHost(platform.host()) && OutsideAddress::isLoopbackHost(host))
        return OutsideAddress::isAllowed(url);
    // In every other case, only https to a host outside the local network passes; plain http is
    // refused even for a public host.
    return url.scheme() == QLatin1String("https") && !OutsideAddress::isLocalNetworkHost(host);
}

PipedreamConfig PipedreamConfig::load()
{
    const AppInfo &info = AppInfo::instance();
    PipedreamConfig c;
    // Each value is looked up by AppInfo::configured under a settings key and an environment
    // variable name.
    c.apiHost = info.configured(QStringLiteral("PipedreamAPIURL"), "TAVO_PIPEDREAM_API_URL");
    c.connectPageHost = info.configured(QStringLiteral("PipedreamConnectPageURL"), "TAVO_PIPEDREAM_CONNECT_URL");
    c.clientId = info.configured(QStringLiteral("PipedreamClientId"), "TAVO_PIPEDREAM_CLIENT_ID");
    c.clientSecret = info.configured(QStringLiteral("PipedreamClientSecret"), "TAVO_PIPEDREAM_CLIENT_SECRET");
    c.projectId = info.configured(QStringLiteral("PipedreamProjectId"), "TAVO_PIPEDREAM_PROJECT_ID");
    c.environment = info.configured(QStringLiteral("PipedreamEnvironment"), "TAVO_PIPEDREAM_ENVIRONMENT");
    c.catalogApiKey = info.configured(QStringLiteral("PipedreamCatalogAPIKey"), "TAVO_PIPEDREAM_CATALOG_KEY");
    c.mcpServerURL = info.configured(QStringLiteral("TavoMCPServerBaseURL"), "TAVO_MCP_SERVER_BASE_URL");
    return c.normalized();
}

PipedreamConfig PipedreamConfig::normalized() const
{
    PipedreamConfig c = *this;
    c.apiHost = withoutTrailingSlash(c.apiHost);
    c.connectPageHost = withoutTrailingSlash(c.connectPageHost);
    c.mcpServerURL = withoutTrailingSlash(c.mcpServerURL);
    c.clientId = c.clientId.trimmed();
    c.clientSecret = c.clientSecret.trimmed();
    c.projectId = c.projectId.trimmed();
    c.catalogApiKey = c.catalogApiKey.trimmed();
    c.environment = c.environment.trimmed();
    // The environment is checked after trimming, so a value of only spaces also becomes
    // "production".
    if (c.environment.isEmpty())
        c.environment = QStringLiteral("production");
    return c;
}
