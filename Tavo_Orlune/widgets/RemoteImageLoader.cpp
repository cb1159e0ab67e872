#include "widgets/RemoteImageLoader.h"
#include "Platform/AppPaths.h"
#include "Platform/OutsideAddress.h"
#include "Platform/Scheduler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

namespace {
constexpr qint64 kCacheBytes = 64 * 1024 * 1024;
constexpr int kMaxRedirects = 5;

// The format of a picture the loader decodes, from its first bytes: PNG, JPEG, GIF or WebP.
// Every other format (SVG, TIFF, MNG, the rest of the installed plugins) is never decoded: a
// remote picture has no need of them, and each decoder is more code an image host can reach.
QByteArray pictureFormat(const QByteArray &body)
{
    if (body.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (body.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (body.startsWith("GIF87a") || body.startsWith("GIF89a"))
        return "gif";
    if (body.size() >= 12 && body.startsWith("RIFF") && body.mid(8, 4) == "WEBP")
        return "webp";
    return {};
}
} // namespace

QString RemoteImageLoader::defaultCacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

RemoteImageLoader::RemoteImageLoader(const QString &cacheDir, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new QNetworkDiskCache(this))
{
    AppPaths::ensurePrivateDir(cacheDir);
    m_cache->setCacheDirectory(cacheDir);
    m_cache->setMaximumCacheSize(kCacheBytes);
    m_network->setCache(m_cache);
}

RemoteImageLoader::~RemoteImageLoader() = default;

void RemoteImageLoader::load(const QString &address, QObject *context, Done done, Caching caching, AddressRule allows)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const bool webScheme = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    const auto refuses = [&allows](const QUrl &hop) { return !OutsideAddress::isAllowed(hop) || (allows && !allows(hop)); };
    auto pending = m_pending.find(url);
    const bool refused = !url.isValid() || !webScheme || url.host().isEmpty() || refuses(url)
        || (pending != m_pending.end() && std::any_of(pending->hops.cbegin(), pending->hops.cend(), refuses));
    if (refused) {
        Scheduler::instance().nextTurn(context, [done = std::move(done)] { done(QImage()); });
        return;
    }

    if (pending != m_pending.end()) {
        pending->waiters.append({context, std::move(done), std::move(allows)});
        return;
    }
    m_pending.insert(url, {{{context, std::move(done), std::move(allows)}}, {}});

    // A picture once fetched is used whatever its age: logos hardly change, and the network
    // is asked only for what the cache lacks.
    if (std::unique_ptr<QIODevice> cached{caching == Caching::Kept ? m_cache->data(url) : nullptr}) {
        decode(cached->read(kMaxBytes + 1), [this, url](const QImage &image) {
            if (!image.isNull())
                return deliver(m_pending.take(url).waiters, image);
            m_cache->remove(url);
            fetch(url, Caching::Kept);
        });
        return;
    }
    fetch(url, caching);
}

QImage RemoteImageLoader::decodePicture(const QByteArray &body)
{
    const QByteArray format = pictureFormat(body);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        return {};
    QImage image = reader.read();
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        return {};
    return image;
}

void RemoteImageLoader::decodePictureLater(const QByteArray &body, QObject *context, std::function<void(const QImage &)> done)
{
    // The answer goes to a watcher owned by the context: when the context goes, the watcher
    // and its queued answer go with it. (A continuation tied to the context would look at it
    // from the pool's thread while this thread may be deleting it.)
    auto *watcher = new QFutureWatcher<QImage>(context);
    connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        // A task the pool dropped unrun has no result: no picture.
        done(watcher->future().resultCount() > 0 ? watcher->result() : QImage());
    });
    watcher->setFuture(QtConcurrent::run([body] { return decodePicture(body); }));
}

void RemoteImageLoader::decode(const QByteArray &body, std::function<void(const QImage &)> then)
{
    // Decoding a logo of up to 4096 x 4096 takes long enough to stall scrolling: it runs on the
    // thread pool, and the answer comes back to this object's thread.
    decodePictureLater(body, this, std::move(then));
}

void RemoteImageLoader::fetch(const QUrl &url, Caching caching)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(int(kTimeoutMs));
    if (caching == Caching::Fresh) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    QNetworkReply *reply = m_network->get(request);
    ++m_requestCount;

    struct State {
        bool tooBig = false;
        bool timedOut = false;
    };
    auto state = std::make_shared<State>();
    // A redirect may not lead where a first address could not go, for any load waiting.
    connect(reply, &QNetworkReply::redirected, reply, [this, reply, url](const QUrl &target) {
        auto pending = m_pending.find(url);
        const bool allowed = OutsideAddress::isAllowed(target) && pending != m_pending.end()
            && std::all_of(pending->waiters.cbegin(), pending->waiters.cend(),
                           [&target](const Waiter &waiter) { return !waiter.allows || waiter.allows(target); });
        if (!allowed)
            return reply->abort();
        pending->hops.append(target);
        Q_EMIT reply->redirectAllowed();
    });
    auto checkSize = [reply, state](qint64 size) {
        if (size > kMaxBytes && !state->tooBig && !state->timedOut) {
            state->tooBig = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checkSize] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok)
            checkSize(announced);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [checkSize](qint64 received, qint64) { checkSize(received); });
    const Scheduler::TimerId deadline = Scheduler::instance().singleShot(kTimeoutMs, reply, [reply, state] {
        if (!state->tooBig) {
            state->timedOut = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, state, deadline] {
        Scheduler::instance().cancel(deadline);
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = !state->tooBig && !state->timedOut && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // A failed answer must not stand in for the picture the next time. It has nothing to
        // decode, and this is already a later turn than the load's: its null image goes now.
        if (!ok) {
            m_cache->remove(url);
            return deliver(m_pending.take(url).waiters, QImage());
        }
        decode(reply->readAll(), [this, url](const QImage &image) {
            if (image.isNull())
                m_cache->remove(url);
            deliver(m_pending.take(url).waiters, image);
        });
    });
}

void RemoteImageLoader::deliver(const QList<Waiter> &waiters, const QImage &image)
{
    for (const Waiter &waiter : waiters)
        if (waiter.context)
            waiter.done(image);
}
