#include "FakeScheduler.h"
#include "StandinHttpServer.h"
#include "TestImages.h"
#include "TestMain.h"
#include "widgets/RemoteImageLoader.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QNetworkDiskCache>
#include <QSemaphore>
#include <QThreadPool>
#include <memory>

// The picture loader against a logo server on 127.0.0.1: pictures of any shape, one request
// for concurrent loads, the disk cache, and every failure answered with a null picture.
class RemoteImageLoaderTest : public QObject {
    Q_OBJECT

    struct Answer {
        bool called = false;
        QImage image;
    };

    QTemporaryDir m_cacheDir;
    StandinHttpServer m_server;

    QString url(const QString &path) const { return m_server.baseUrl().toString() + path; }

    // Holds every thread of the global pool, where pictures are decoded, while it lives. The
    // semaphores live until the last held thread has left them.
    class PoolHold {
    public:
        PoolHold()
            : m_threads(QThreadPool::globalInstance()->maxThreadCount())
        {
            for (int i = 0; i < m_threads; ++i)
                QThreadPool::globalInstance()->start([gates = m_gates] {
                    gates->running.release();
                    gates->gate.acquire();
                });
            m_gates->running.acquire(m_threads);
        }
        ~PoolHold() { m_gates->gate.release(m_threads); }

    private:
        struct Gates {
            QSemaphore running;
            QSemaphore gate;
        };
        const int m_threads;
        std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    };

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cacheDir.isValid());
        StandinHttpServer::Reply square;
        square.body = pngBytes(QSize(80, 80), Qt::red);
        square.contentType = "image/png";
        StandinHttpServer::Reply wide;
        wide.body = pngBytes(QSize(200, 100), Qt::red);
        wide.contentType = "image/png";
        StandinHttpServer::Reply error;
        error.status = 500;
        error.body = "<html>Internal error</html>";
        error.contentType = "text/html";
        StandinHttpServer::Reply page = error;
        page.status = 200;
        StandinHttpServer::Reply slow = square;
        slow.noReply = true;
        StandinHttpServer::Reply huge;
        huge.body = QByteArray(RemoteImageLoader::kMaxBytes + 1024, 'x');
        huge.contentType = "image/png";
        StandinHttpServer::Reply elsewhere;
        elsewhere.status = 302;
        elsewhere.headers = {{"Location", "http://example.invalid/logo.png"}};
        for (const char *p : {"/a.png", "/b.png", "/c.png", "/d.png"})
            m_server.on("GET", QString::fromLatin1(p), square);
        m_server.on("GET", QStringLiteral("/wide.png"), wide);
        m_server.on("GET", QStringLiteral("/error.png"), error);
        m_server.on("GET", QStringLiteral("/page.png"), page);
        m_server.on("GET", QStringLiteral("/slow.png"), slow);
        m_server.on("GET", QStringLiteral("/huge.png"), huge);
        m_server.on("GET", QStringLiteral("/redirect.png"), elsewhere);
        QVERIFY(m_server.start() != 0);
    }

    void decodesPicturesOfAnyShape_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << "/a.png" << QSize(80, 80);
        QTest::newRow("wider than high") << "/wide.png" << QSize(200, 100);
    }
    void decodesPicturesOfAnyShape()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("shape")));
        Answer answer;
        QObject context;
        loader.load(url(path), &context, [&](const QImage &image) { answer = {true, image}; });
        QTRY_VERIFY(answer.called);
        QCOMPARE(answer.image.size(), size);
    }

    // Only the formats a picture on the web comes in are decoded, whatever the address or the
    // content type says: no other image plugin ever sees what a server sent.
    void decodesOnlyWebPictureFormats_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decoded");
        const auto encoded = [](const char *format) {
            QImage image(QSize(12, 12), QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return image.save(&buffer, format) ? bytes : QByteArray();
        };
        QTest::newRow("PNG") << pngBytes(QSize(12, 12), Qt::blue) << true;
        QTest::newRow("JPEG") << encoded("JPEG") << true;
        QTest::newRow("GIF") << QByteArray::fromHex("47494638396101000100800000ff000000000021f90401000000002c00000000010001000002024401003b")
                             << true;
        QTest::newRow("WebP") << encoded("WEBP") << true;
        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"12\"><rect width=\"12\" "
                                           "height=\"12\" fill=\"blue\"/></svg>")
                             << false;
        QTest::newRow("TIFF") << encoded("TIFF") << false;
        QTest::newRow("BMP") << encoded("BMP") << false;
        QTest::newRow("XPM") << encoded("XPM") << false;
        QTest::newRow("PNG signature, nothing after") << QByteArray("\x89PNG\r\n\x1a\n") << false;
    }
    void decodesOnlyWebPictureFormats()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decoded);
        QVERIFY(!body.isEmpty());
        const QString path = QStringLiteral("/format-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).toLower().replace(u' ', u'-'));
        StandinHttpServer::Reply picture;
        picture.body = body;
        picture.contentType = "image/png";
        m_server.on("GET", path, picture);
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("formats")));
        Answer answer;
        QObject context;
        loader.load(url(path), &context, [&](const QImage &image) { answer = {true, image}; });
        QTRY_VERIFY(answer.called);
        QCOMPARE(!answer.image.isNull(), decoded);
        QCOMPARE(RemoteImageLoader::decodePicture(body).isNull(), !decoded);
    }

    // Every failure is one null answer, always on a later turn, and only the addresses the
    // rule allows reach the network.
    void failuresAnswerNull_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("requests");
        QTest::newRow("error status") << url(QStringLiteral("/error.png")) << 1;
        QTest::newRow("a page, not a picture") << url(QStringLiteral("/page.png")) << 1;
        QTest::newRow("larger than the cap") << url(QStringLiteral("/huge.png")) << 1;
        QTest::newRow("redirect to clear text outside") << url(QStringLiteral("/redirect.png")) << 1;
        QTest::newRow("clear text outside") << "http://example.invalid/logo.png" << 0;
        QTest::newRow("not http") << "ftp://127.0.0.1/logo.png" << 0;
        QTest::newRow("a file") << "file:///etc/hostname" << 0;
        QTest::newRow("not an address") << "::not an address::" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void failuresAnswerNull()
    {
        QFETCH(QString, address);
        QFETCH(int, requests);
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("fail")));
        m_server.clearRequests();
        QList<QImage> answers;
        QObject context;
        loader.load(address, &context, [&](const QImage &image) { answers << image; });
        QVERIFY(answers.isEmpty()); // never inside load()
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answers.first().isNull());
        QCOMPARE(loader.requestCount(), requests);
        QCOMPARE(int(m_server.requests().size()), requests);

        // A failure is not remembered: the next load asks again.
        if (requests > 0) {
            loader.load(address, &context, [&](const QImage &image) { answers << image; });
            QTRY_COMPARE(answers.size(), 2);
            QCOMPARE(loader.requestCount(), 2);
        }
    }

    void concurrentLoadsShareOneRequestAndTheCacheServesLater()
    {
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("share")));
        m_server.clearRequests();
        QList<QImage> answers;
        QObject first, second;
        loader.load(url(QStringLiteral("/b.png")), &first, [&](const QImage &image) { answers << image; });
        loader.load(url(QStringLiteral("/b.png")), &second, [&](const QImage &image) { answers << image; });
        QTRY_COMPARE(answers.size(), 2);
        QVERIFY(!answers[0].isNull() && !answers[1].isNull());
        QCOMPARE(loader.requestCount(), 1);
        QCOMPARE(int(m_server.requestsTo(QStringLiteral("/b.png")).size()), 1);

        // A later load, even from another loader over the same cache, comes from the disk.
        RemoteImageLoader again(m_cacheDir.filePath(QStringLiteral("share")));
        again.load(url(QStringLiteral("/b.png")), &first, [&](const QImage &image) { answers << image; });
        QTRY_COMPARE(answers.size(), 3);
        QVERIFY(!answers[2].isNull());
        QCOMPARE(int(m_server.requestsTo(QStringLiteral("/b.png")).size()), 1);
    }

    // Decoding never holds up this thread, from the network or the disk: with every thread of
    // the pool held, a fetched or cached picture waits for the pool.
    void decodingWaitsForThePool()
    {
        const QString dir = m_cacheDir.filePath(QStringLiteral("pool"));
        const QString address = url(QStringLiteral("/d.png"));
        RemoteImageLoader loader(dir);
        QList<QImage> answers;
        QObject context;
        {
            PoolHold hold;
            loader.load(address, &context, [&](const QImage &image) { answers << image; });
            // The cache holds the reply once it has finished.
            QNetworkDiskCache written;
            written.setCacheDirectory(dir);
            QTRY_VERIFY(written.metaData(QUrl(address)).isValid());
            QCoreApplication::processEvents();
            QVERIFY(answers.isEmpty());
        }
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(!answers[0].isNull());

        RemoteImageLoader again(dir);
        {
            PoolHold hold;
            again.load(address, &context, [&](const QImage &image) { answers << image; });
            QCoreApplication::processEvents();
            QCOMPARE(answers.size(), 1);
        }
        QTRY_COMPARE(answers.size(), 2);
        QVERIFY(!answers[1].isNull());
        QCOMPARE(int(m_server.requestsTo(QStringLiteral("/d.png")).size()), 1);
    }

    // A fetch that failed has nothing to decode: its null answer needs no pool thread.
    void failedFetchesNeedNoPool_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("error status") << QStringLiteral("/error.png");
        QTest::newRow("larger than the cap") << QStringLiteral("/huge.png");
        QTest::newRow("redirect to clear text outside") << QStringLiteral("/redirect.png");
    }
    void failedFetchesNeedNoPool()
    {
        QFETCH(QString, path);
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("nopool")));
        QList<QImage> answers;
        QObject context;
        PoolHold hold;
        loader.load(url(path), &context, [&](const QImage &image) { answers << image; });
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answers.first().isNull());
    }

    void aSilentServerTimesOut()
    {
        FakeScheduler clock;
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("slow")));
        QList<QImage> answers;
        QObject context;
        loader.load(url(QStringLiteral("/slow.png")), &context, [&](const QImage &image) { answers << image; });
        QTRY_COMPARE(int(m_server.requestsTo(QStringLiteral("/slow.png")).size()), 1);
        clock.advance(RemoteImageLoader::kTimeoutMs - 1);
        // An abort would end the reply at once and answer on this turn.
        QCoreApplication::sendPostedEvents();
        QVERIFY(answers.isEmpty());
        clock.advance(1);
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answers.first().isNull());
    }

    // A caller's rule (the catalog's, for logos) holds for every address of a fetch: a redirect
    // it refuses is not followed, and a later load of the same address that its own rule would
    // not let through the redirects already taken does not join the fetch.
    void theCallersRuleHoldsOnEveryHop()
    {
        StandinHttpServer local;
        StandinHttpServer::Reply service;
        service.body = pngBytes(QSize(10, 10), Qt::green);
        service.contentType = "image/png";
        local.on("GET", QStringLiteral("/printers"), service);
        QVERIFY(local.start() != 0);
        const auto target = [&local](const QString &path) { return local.baseUrl().toString() + path; };
        StandinHttpServer::Reply toLocal;
        toLocal.status = 302;
        toLocal.headers = {{"Location", target(QStringLiteral("/printers")).toUtf8()}};
        m_server.on("GET", QStringLiteral("/to-local.png"), toLocal);
        const quint16 logoPort = m_server.port();
        const auto onlyTheLogoServer = [logoPort](const QUrl &address) { return address.port() == logoPort; };

        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("hops")));
        QList<QImage> answers;
        QObject context;
        loader.load(url(QStringLiteral("/to-local.png")), &context, [&](const QImage &image) { answers << image; },
                    RemoteImageLoader::Caching::Fresh, onlyTheLogoServer);
        QTRY_COMPARE(answers.size(), 1);
        QVERIFY(answers.first().isNull());
        QCOMPARE(int(local.requests().size()), 0);

        // Without a rule of its own the redirect is followed (both are loopback addresses)...
        StandinHttpServer::Reply slowToLocal = toLocal;
        slowToLocal.headers = {{"Location", target(QStringLiteral("/slow")).toUtf8()}};
        m_server.on("GET", QStringLiteral("/slow-to-local.png"), slowToLocal);
        StandinHttpServer::Reply silent;
        silent.noReply = true;
        local.on("GET", QStringLiteral("/slow"), silent);
        loader.load(url(QStringLiteral("/slow-to-local.png")), &context, [&](const QImage &image) { answers << image; },
                    RemoteImageLoader::Caching::Fresh);
        QTRY_COMPARE(int(local.requestsTo(QStringLiteral("/slow")).size()), 1);
        // ...and a load with the rule does not join that fetch.
        loader.load(url(QStringLiteral("/slow-to-local.png")), &context, [&](const QImage &image) { answers << image; },
                    RemoteImageLoader::Caching::Fresh, onlyTheLogoServer);
        QTRY_COMPARE(answers.size(), 2);
        QVERIFY(answers.last().isNull());
        QCOMPARE(loader.requestCount(), 2);
    }

    // The loader ending while a picture waits for the pool: its answer is dropped with it.
    void noAnswerAfterTheLoaderIsGone()
    {
        const QString dir = m_cacheDir.filePath(QStringLiteral("ends"));
        const QString address = url(QStringLiteral("/a.png"));
        int called = 0;
        QObject context;
        {
            auto loader = std::make_unique<RemoteImageLoader>(dir);
            PoolHold hold;
            loader->load(address, &context, [&](const QImage &) { ++called; });
            // The cache holds the reply once it has finished: the picture then waits for the pool.
            QNetworkDiskCache written;
            written.setCacheDirectory(dir);
            QTRY_VERIFY(written.metaData(QUrl(address)).isValid());
            QCoreApplication::processEvents();
            loader.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(called, 0);
    }

    void noAnswerAfterTheContextIsGone()
    {
        RemoteImageLoader loader(m_cacheDir.filePath(QStringLiteral("gone")));
        int called = 0;
        auto *context = new QObject;
        QObject survivor;
        loader.load(url(QStringLiteral("/c.png")), context, [&](const QImage &) { ++called; });
        loader.load(url(QStringLiteral("/c.png")), &survivor, [&](const QImage &) { called += 10; });
        delete context;
        QTRY_COMPARE(called, 10);
        // And a refused address whose context goes before the next turn; one whose context
        // stays hears back on that turn.
        FakeScheduler clock;
        auto *refused = new QObject;
        loader.load(QStringLiteral("ftp://127.0.0.1/x.png"), refused, [&](const QImage &) { ++called; });
        loader.load(QStringLiteral("ftp://127.0.0.1/x.png"), &survivor, [&](const QImage &image) { called += image.isNull() ? 100 : 1000; });
        delete refused;
        QCOMPARE(called, 10);
        clock.runPending();
        QCOMPARE(called, 110);
    }
};

TAVO_TEST_MAIN(RemoteImageLoaderTest)
#include "tst_remoteimageloader.moc"
