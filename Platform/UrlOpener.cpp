#include "Platform/UrlOpener.h"
#include "Platform/Log.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}

// A mail link reaches the mail program with its addresses and subject only: its other fields
// (a body, more recipients, "attach=" naming a local file) would have the mail program write
// or send what the user never saw.
QUrl mailLinkToOpen(const QUrl &url)
{
    QUrl kept;
    kept.setScheme(QStringLiteral("mailto"));
    kept.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    const auto fields = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : fields) {
        if (name.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0) {
            kept.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
            break;
        }
    }
    return kept;
}
}

namespace UrlOpener {

bool isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"mailto");
}

QUrl target(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0 ? mailLinkToOpen(url) : url;
}

bool open(const QUrl &url)
{
    if (!isAllowed(url)) {
        Log::line(QStringLiteral("⚠️ [UrlOpener] Refused to open a link with scheme \"%1\"").arg(url.scheme()));
        return false;
    }
    const QUrl opened = target(url);
    if (handler())
        return handler()(opened);
    return QDesktopServices::openUrl(opened);
}

void setHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}

} // namespace UrlOpener
