#include "integrations/IntegrationHttp.h"
#include "Platform/OutsideAddress.h"

#include <QStringDecoder>

namespace IntegrationHttp {

std::optional<QUrl> usableUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Which hosts may be reached is the application's one address rule; of the schemes it
    // allows, a request takes the web's, not the sockets'.
    if (!OutsideAddress::check(url, QStringLiteral("integration platform")))
        return std::nullopt;
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return url;
}

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString pathSegment(const QString &value)
{
    // Besides the unreserved characters a segment holds the sub-delimiters, ":" and "@"
    // as they are; addresses made of those alone keep their exact text.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$&'()*+,;=:@")));
}

std::optional<QString> utf8Text(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace IntegrationHttp
