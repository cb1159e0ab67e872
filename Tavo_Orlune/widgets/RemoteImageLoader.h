#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkDiskCache;

// Pictures from the network (app logos, the user's picture): fetched over https, or plain http
// to a loopback host only, through one disk cache shared by every screen. A cached picture is
// used whatever its age; the network is asked only when nothing is cached. A load that must
// see a picture changed at the same address (the user's picture) skips the cache both ways. Every fetch has a
// deadline and a size cap, and the answer is the decoded picture or, on any failure (bad
// address, transport error, time-out, error status, a body that is not a PNG, JPEG, GIF or
// WebP picture), a null image: the caller shows its placeholder. Concurrent loads of one
// address share one request.
//
// Main thread only; pictures are decoded on the thread pool. The answer always comes on a later
// turn, never inside load(), and never after the context object is gone.
class RemoteImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 10000;
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    // Larger pictures are refused before they are decoded.
    static constexpr int kMaxSide = 4096;

    using Done = std::function<void(const QImage &image)>;
    // Whether a fetch may go to an address: the first one and every redirect's. Every fetch
    // also keeps to OutsideAddress's rule.
    using AddressRule = std::function<bool(const QUrl &address)>;
    // Kept: from and into the disk cache. Fresh: always from the network, never stored.
    enum class Caching { Kept, Fresh };

    // The program's cache folder.
    static QString defaultCacheDir();
    explicit RemoteImageLoader(const QString &cacheDir, QObject *parent = nullptr);
    ~RemoteImageLoader() override;

    // allows: the caller's own rule besides OutsideAddress's (a catalog's logos, say), applied
    // to the address and to every redirect. A load that would join a running fetch whose
    // redirects its rule refuses gets a null picture; a redirect that any waiting load's rule
    // refuses ends the fetch.
    void load(const QString &address, QObject *context, Done done, Caching caching = Caching::Kept, AddressRule allows = {});

    // The picture in body when it is a PNG, JPEG, GIF or WebP image of at most kMaxSide on each
    // side, else null. No other format's decoder ever sees the bytes.
    static QImage decodePicture(const QByteArray &body);
    // decodePicture on the thread pool; done gets the answer on context's thread on a later
    // turn, and never once context is gone.
    static void decodePictureLater(const QByteArray &body, QObject *context, std::function<void(const QImage &)> done);

    // Requests handed to the network layer so far (a load that joins a running one, or that
    // fails before any request, counts none).
    int requestCount() const { return m_requestCount; }

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
        AddressRule allows;
    };
    // The loads waiting for one address, and the redirects its fetch has followed so far.
    struct Pending {
        QList<Waiter> waiters;
        QList<QUrl> hops;
    };
    static void deliver(const QList<Waiter> &waiters, const QImage &image);
    void decode(const QByteArray &body, std::function<void(const QImage &)> then);
    void fetch(const QUrl &url, Caching caching);

    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_cache;
    QHash<QUrl, Pending> m_pending;
    int m_requestCount = 0;
};
