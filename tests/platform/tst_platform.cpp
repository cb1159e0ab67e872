/*
 * A Qt Test suite for the platform layer: it draws assets, drives spring motion, sends
 * notifications (their order, typed payloads, observer lifetime and cross-thread delivery), runs
 * timers on a fake clock, and round-trips settings and plists. Further tests check environment
 * scrubbing, mail-link filtering, log redaction of child-process lines, grapheme cuts, UUID text,
 * address rules, plain prompt text, update-feed checks and private folder modes. Several tests
 * share process-wide state: the default NotificationCenter, the Settings and AppInfo instances,
 * the URL handler, the debug-log switch and environment variables. Tests that change a handler,
 * the log switch or a variable put it back with a qScopeGuard, so later slots see the defaults
 * again.
 */
#include "Platform/AppInfo.h"
#include "Platform/AppPaths.h"
#include "Platform/Graphemes.h"
#include "Platform/Assets.h"
#include "FakeScheduler.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Log.h"
#include "Platform/PayloadValue.h"
#include "Platform/ModalPrompt.h"
#include "Platform/OutsideAddress.h"
#include "Platform/Updater/SoftwareUpdater.h"
#include "NotificationSpy.h"
#include "Platform/PlistReader.h"
#include "Platform/Settings.h"
#include "Platform/SpringEasing.h"
#include "StandinHttpServer.h"
#include "TestMain.h"
#include "Platform/UrlOpener.h"
#include "Platform/UuidText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QThread>
#include <atomic>
#include <sys/stat.h>

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows that
// QFETCH reads in the slot of the same name without the suffix.
class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sent to a new target while it moves, the number keeps its value and its speed, then over
    // the blend duration becomes the new spring's motion from where it was; without a blend
    // it would start again from rest.
    // A fitted picture drawn from the cache of renders looks as the picture drawn as vectors
    // into the same place: aspect kept, centred, sharp at the painter's pixel ratio.
    void fittedPicturesMatchTheirVectors_data()
    {
        // The same name is given to Assets::path for the reference render and to
        // Assets::drawFitted for the render under test, so both start from one picture.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("rect");
        // The device pixel ratio of the canvas: at 2 the 110×80 logical canvas is 220×160 pixels,
        // so a render that ignored the ratio would cover only a quarter of the expected area.
        QTest::addColumn<qreal>("dpr");
        // The rect's position (4,4) checks placement, and its square shape fits a square asset
        // with no letterboxing.
        QTest::newRow("square mask") << QStringLiteral("app_icon_mask") << QRectF(4, 4, 40, 40) << qreal(1);
        // A picture whose aspect differs from the 60×60 target keeps its aspect, so it fills one
        // dimension only and must be centred along the other, here at double ratio.
        QTest::newRow("wide into square, hi-dpi") << QStringLiteral("ic_left_click") << QRectF(0, 10, 60, 60) << qreal(2);
        // The 90×50 target is wider than it is tall, so here the height limits the fit and the
        // leftover width is split on both sides.
        QTest::newRow("tall into wide") << QStringLiteral("img_card_1") << QRectF(6, 0, 90, 50) << qreal(1);
    }
    void fittedPicturesMatchTheirVectors()
    {
        QFETCH(QString, name);
        QFETCH(QRectF, rect);
        QFETCH(qreal, dpr);
        // Each call makes a fresh, identically sized transparent image, so the reference and each
        // candidate can be compared pixel for pixel.
        const auto canvas = [&] {
            // The size is in device pixels: QSizeF(110, 80) * 2 gives a 220×160 image for the
            // hi-dpi row.
            QImage image((QSizeF(110, 80) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            // A new QImage is uninitialised, so filling it with alpha 0 makes the alpha sums below
            // count only what was painted.
            image.fill(Qt::transparent);
            return image;
        };
        QImage vectors = canvas();
        {
            // The painter lives in its own block, so it is destroyed and finished before the
            // reference pixels are read.
            QPainter p(&vectors);
            QSvgRenderer svg(Assets::path(name));
            // The picture's natural size is scaled into the rect with its aspect kept. For
            // example, a 200×100 default size fitted into 60×60 becomes 60×30.
            const QSizeF fitted = QSizeF(svg.defaultSize()).scaled(rect.size(), Qt::KeepAspectRatio);
            // The picture is centred at the rect's centre minus half the fitted size. For the rect
            // (0,10,60,60) with a 60×30 fit, the centre is (30,40) and the top-left is (0,25).
            svg.render(&p, QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted));
        }
        // The picture is drawn twice, so a second call to drawFitted, which may reuse what the
        // first produced, is held to the same bound as the first.
        for (int draw = 0; draw < 2; ++draw) {
            QImage drawn = canvas();
            QPainter p(&drawn);
            Assets::drawFitted(p, name, rect);
            // The painter has to end before the pixels are read, or drawing may not yet have
            // reached the image.
            p.end();
            // Edges may fall half a pixel apart; a wrong size, place or ratio differs by far more.
            qint64 total = 0;
            // The sum of absolute alpha differences over every pixel of the canvas, including
            // pixels outside the rect, so a misplaced render counts twice: where it is and where
            // it should be.
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    total += std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(vectors.pixel(x, y)));
            // The total alpha of the reference is the scale against which the difference is
            // judged, so larger pictures are allowed proportionally larger edge errors.
            const qint64 covered = [&] {
                qint64 sum = 0;
                for (int y = 0; y < vectors.height(); ++y)
                    for (int x = 0; x < vectors.width(); ++x)
                        sum += qAlpha(vectors.pixel(x, y));
                return sum;
            }();
            // An asset that renders nothing fails here with a clear check, not at the ratio below.
            QVERIFY(covered > 0);
            // The difference must stay under 5% of the coverage. With covered at 400000, a total
            // up to 19999 passes. The message prints both numbers.
            QVERIFY2(total * 20 < covered, qPrintable(QStringLiteral("%1 of %2").arg(total).arg(covered)));
        }
    }

    void springMotionBlendsIntoANewTarget()
    {
        const Spring spring{0.2, 0.6};
        SpringMotion motion(spring, 0.1, 1.0);
        // The first retarget is at time 0, toward 1.15, before any motion, and the test expects
        // the value to stay 1.0 at that instant.
        motion.retarget(0.0, 1.15);
        QCOMPARE(motion.value(0.0), 1.0);
        // t is 0.04 seconds into the motion, and h is the step of the finite differences used as
        // speed below.
        const double t = 0.04, h = 1e-5;
        const double before = motion.value(t);
        // A backward difference over h approximates the speed just before t, in units per second.
        const double speed = (motion.value(t) - motion.value(t - h)) / h;
        QVERIFY(speed > 1.0); // well on its way up

        // The second retarget happens at t, while the number is still moving toward 1.15.
        motion.retarget(t, 1.0);
        QCOMPARE(motion.target(), 1.0);
        // Position is continuous across the retarget to within 1e-9.
        QVERIFY(qAbs(motion.value(t) - before) < 1e-9);
        // A forward difference after the retarget is compared with the backward one before it, so
        // a jump in speed shows up as a mismatch.
        const double after = (motion.value(t + h) - motion.value(t)) / h;
        // The speed may differ by at most 5%. For a speed of 3.0 per second, the new speed must
        // lie between 2.85 and 3.15.
        QVERIFY2(qAbs(after - speed) < 0.05 * speed, qPrintable(QStringLiteral("%1 %2").arg(after).arg(speed)));
        // Past the blend: the new spring alone, from where the number was.
        const double later = t + 0.15;
        // The spring's value is read as its progress from 0 to 1 over the time since the retarget,
        // scaled to the gap. For example, with before at 1.1 and a progress of 0.9, the value is
        // 1.1 + (1.0 − 1.1) × 0.9 = 1.01.
        QVERIFY(qAbs(motion.value(later) - (before + (1.0 - before) * spring.value(later - t))) < 1e-9);
        QVERIFY(!motion.isAtRest(later));
        // settleMs is in milliseconds, so it is divided by 1000 to match the seconds used by
        // value() and isAtRest().
        QVERIFY(motion.isAtRest(t + spring.settleMs() / 1000.0));
        // Two seconds after the retarget, the value is within 1e-3 of the target.
        QVERIFY(qAbs(motion.value(t + 2.0) - 1.0) < 1e-3);
    }

    void notificationsDeliverInOrderAndKeepTypes()
    {
        // The spy records the name of each post. The check at the end expects exactly one "A", so
        // no other post happened during this test.
        NotificationSpy spy;
        QObject context;
        QStringList order;
        QVariantMap received;
        // The two observers share one name and one context, so the only thing that tells them
        // apart is registration order.
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("A"), &context, [&](const Notification &n) {
            order << QStringLiteral("first");
            received = n.userInfo;
        });
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("A"), &context, [&](const Notification &) { order << QStringLiteral("second"); });
        const QUuid id = QUuid::createUuid();
        // The user info mixes a QUuid, an int and the string "3", so a conversion to text or to
        // number would show up as a changed type below.
        NotificationCenter::defaultCenter().post(QStringLiteral("A"), {}, {{QStringLiteral("taskId"), id}, {QStringLiteral("count"), 3}, {QStringLiteral("text"), QStringLiteral("3")}});
        // Order is checked straight after post(), with no event loop run in between, so delivery
        // on the posting thread happens within the call, in the order the observers were added.
        QCOMPARE(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // The QUuid stays a QUuid, not its text form.
        QCOMPARE(received.value(QStringLiteral("taskId")).typeId(), QMetaType::QUuid);
        QCOMPARE(received.value(QStringLiteral("taskId")).toUuid(), id);
        QCOMPARE(received.value(QStringLiteral("count")).typeId(), QMetaType::Int);
        QCOMPARE(received.value(QStringLiteral("text")).typeId(), QMetaType::QString);
        QCOMPARE(spy.names(), QStringList{QStringLiteral("A")});
    }

    // A typed observer runs with the payload read back, and not at all for user info or an
    // object its payload cannot read; untyped observers of the same name see the plain values.
    void typedPayloadsRoundTripAndRefuseWhatTheyCannotRead()
    {
        // A typed payload: observe<Moved> and post(Moved) use its static name() as the
        // notification name, and they convert through toUserInfo and fromUserInfo.
        struct Moved {
            static QString name() { return QStringLiteral("Moved"); }
            QString id;
            qreal dx = 0;
            QVariantMap toUserInfo() const { return {{QStringLiteral("id"), id}, {QStringLiteral("dx"), dx}}; }
            static std::optional<Moved> fromUserInfo(const QVariantMap &info)
            {
                // PayloadValue returns an empty optional when the value is absent or of a type it
                // does not accept.
                const auto id = PayloadValue::text(info.value(QStringLiteral("id")));
                const auto dx = PayloadValue::number(info.value(QStringLiteral("dx")));
                // When either field cannot be read, fromUserInfo gives no value, and the typed
                // observer is skipped for that post.
                if (!id || !dx)
                    return std::nullopt;
                return Moved{*id, *dx};
            }
        };
        // This payload travels as the notification's object rather than its user info, through
        // toObject and fromObject.
        struct Typed {
            static QString name() { return QStringLiteral("Typed"); }
            QString text;
            QVariant toObject() const { return text; }
            static std::optional<Typed> fromObject(const QVariant &object)
            {
                const auto text = PayloadValue::text(object);
                if (!text)
                    return std::nullopt;
                return Typed{*text};
            }
        };
        NotificationCenter &nc = NotificationCenter::defaultCenter();
        QObject context;
        QList<Moved> moves;
        QStringList texts;
        QVariantMap plain;
        nc.observe<Moved>(&context, [&](const Moved &m) { moves << m; });
        nc.observe<Typed>(&context, [&](const Typed &t) { texts << t.text; });
        // A plain observer of the same name receives the raw user info of every post, including
        // those the typed observer refuses.
        nc.addObserver(QStringLiteral("Moved"), &context, [&](const Notification &n) { plain = n.userInfo; });

        nc.post(Moved{QStringLiteral("a"), 2.5});
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].id, QStringLiteral("a"));
        QCOMPARE(moves[0].dx, 2.5);
        // Posting the struct passes dx through toUserInfo as a qreal, so the plain observer sees a
        // Double.
        QCOMPARE(plain.value(QStringLiteral("dx")).typeId(), QMetaType::Double);
        // An untyped post with an int dx still reaches the typed observer, because
        // PayloadValue::number accepts integers.
        nc.post(QStringLiteral("Moved"), {}, {{QStringLiteral("id"), QStringLiteral("b")}, {QStringLiteral("dx"), 3}});
        QCOMPARE(moves.size(), 2);
        QCOMPARE(moves[1].dx, 3.0); // an integer is a number too
        // Four maps are refused: dx given as text, id given as a number, dx given as a bool, and
        // an empty map. A bool does not count as a number.
        for (const QVariantMap &unreadable : {QVariantMap{{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("dx"), QStringLiteral("3")}},
                                              QVariantMap{{QStringLiteral("id"), 7}, {QStringLiteral("dx"), 1}},
                                              QVariantMap{{QStringLiteral("id"), QStringLiteral("c")}, {QStringLiteral("dx"), true}}, QVariantMap()})
            nc.post(QStringLiteral("Moved"), {}, unreadable);
        QCOMPARE(moves.size(), 2);

        nc.post(Typed{QStringLiteral("hello")});
        // The object here is the int 5, which PayloadValue::text refuses, so only "hello" is
        // recorded.
        nc.post(QStringLiteral("Typed"), 5);
        QCOMPARE(texts, QStringList{QStringLiteral("hello")});
    }

    void observersGoWithTheirContextOrToken()
    {
        int calls = 0;
        auto *context = new QObject;
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("B"), context, [&](const Notification &) { ++calls; });
        QObject other;
        // addObserver returns a token that removes just this observer.
        const auto token = NotificationCenter::defaultCenter().addObserver(QStringLiteral("B"), &other, [&](const Notification &) { calls += 10; });
        NotificationCenter::defaultCenter().post(QStringLiteral("B"));
        // 11 is 1 from the first observer plus 10 from the second, so both ran once.
        QCOMPARE(calls, 11);
        // Deleting the context alone takes its observer away, with no explicit removal.
        delete context;
        NotificationCenter::defaultCenter().removeObserver(token);
        NotificationCenter::defaultCenter().post(QStringLiteral("B"));
        QCOMPARE(calls, 11);
        // After both removals, no observer of "B" remains.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(QStringLiteral("B")), 0);
    }

    void postsFromAnotherThreadAreQueuedToTheObserver()
    {
        QObject context;
        QThread *deliveredOn = nullptr;
        NotificationCenter::defaultCenter().addObserver(QStringLiteral("C"), &context, [&](const Notification &) { deliveredOn = QThread::currentThread(); });
        // The post runs on a separate thread, whose only work is this single call.
        QThread *worker = QThread::create([] { NotificationCenter::defaultCenter().post(QStringLiteral("C")); });
        worker->start();
        // Once wait() returns, post() has returned on the worker.
        worker->wait();
        delete worker;
        // Nothing ran yet: the call was queued to the thread of the observer's context rather than
        // run on the worker.
        QVERIFY(!deliveredOn);
        // QTRY_VERIFY spins the event loop, which delivers the queued call.
        QTRY_VERIFY(deliveredOn);
        QCOMPARE(deliveredOn, QThread::currentThread());
    }

    // Observers on this thread come and go while another thread posts: nothing reaches an
    // observer after its context is gone (a sanitizer build sees any touch of a freed one).
    void postsFromAnotherThreadNeverReachADeletedObserver()
    {
        // Atomic, because the worker reads it while this thread sets it.
        std::atomic<bool> stop = false;
        // The worker posts "D" in a tight loop until stopped, so queued deliveries keep piling up
        // for whichever observers exist.
        QThread *worker = QThread::create([&stop] {
            while (!stop)
                NotificationCenter::defaultCenter().post(QStringLiteral("D"));
        });
        worker->start();
        int late = 0;
        int delivered = 0;
        for (int i = 0; i < 300; ++i) {
            auto *context = new QObject;
            // The flag is captured by value and outlives the context. It is cleared right after
            // the deletion, so any call that still arrives afterwards counts as late.
            auto alive = std::make_shared<bool>(true);
            NotificationCenter::defaultCenter().addObserver(QStringLiteral("D"), context, [&, alive](const Notification &) {
                ++delivered;
                if (!*alive)
                    ++late;
            });
            // Now and then the worker's posts are let through, so deletions meet queued ones.
            if (i % 30 == 0) {
                // Rounds 0, 30, …, 270 make ten waits of up to 5 s each, until at least one
                // delivery lands, so deletions happen while posts are in flight.
                const int before = delivered;
                QTRY_VERIFY_WITH_TIMEOUT(delivered > before, 5000);
            }
            // This delivers the calls already queued while the observer is still alive.
            QCoreApplication::processEvents();
            delete context;
            *alive = false;
            // Whatever was queued for the deleted context is processed here and must be dropped.
            QCoreApplication::processEvents();
        }
        // Stop the worker, join it, then process what it queued last, before counting.
        stop = true;
        worker->wait();
        delete worker;
        QCoreApplication::processEvents();
        QCOMPARE(late, 0);
        QVERIFY(delivered > 0);
        // Each context's deletion removed its observer, so none of the 300 remain.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(QStringLiteral("D")), 0);
    }

    void virtualTimeRunsTimersInOrder()
    {
        FakeScheduler clock;
        QObject context;
        QStringList fired;
        // The start time comes from the fake clock, so the elapsed time checked below is virtual,
        // not wall time.
        const QDateTime start = clock.now();
        clock.singleShot(300, &context, [&] { fired << QStringLiteral("300"); });
        // This callback schedules another one 50 ms after it fires, at 150 in virtual time, to
        // check that timers added during advance() still run in the same advance.
        clock.singleShot(100, &context, [&] {
            fired << QStringLiteral("100");
            clock.singleShot(50, &context, [&] { fired << QStringLiteral("150"); });
        });
        // A repeating timer every 120 ms. It fires at 120 and 240 within the first 300 ms.
        const auto rep = clock.repeating(120, &context, [&] { fired << QStringLiteral("rep"); });
        clock.nextTurn(&context, [&] { fired << QStringLiteral("turn"); });
        // Advancing 99 ms runs the next-turn callback but nothing due at 100.
        clock.advance(99);
        QCOMPARE(fired, QStringList{QStringLiteral("turn")});
        // Moving to 300 fires, in due order: 100, repeat at 120, 150, repeat at 240, then 300. The
        // timer due exactly at the end of the advance is included.
        clock.advance(201);
        QCOMPARE(fired, (QStringList{QStringLiteral("turn"), QStringLiteral("100"), QStringLiteral("rep"), QStringLiteral("150"), QStringLiteral("rep"), QStringLiteral("300")}));
        QCOMPARE(start.msecsTo(clock.now()), 300);
        // Without the cancel, the repeating timer would add an entry at 360 and later, and the
        // count below would grow.
        clock.cancel(rep);
        {
            // The context is destroyed before the timer is due, so the "dead" callback never runs.
            QObject shortLived;
            clock.singleShot(10, &shortLived, [&] { fired << QStringLiteral("dead"); });
        }
        clock.advance(1000);
        QCOMPARE(fired.size(), 6);
    }

    void settingsRoundTrip()
    {
        // Settings is a process-wide instance, so keys written here stay in its file for later
        // tests.
        Settings &s = Settings::instance();
        QVERIFY(s.filePath().endsWith(QStringLiteral("TavoOrlune/TavoOrlune.conf")));
        s.setValue(QStringLiteral("hasSeenIntro"), true);
        s.setValue(QStringLiteral("count"), 42);
        s.setValue(QStringLiteral("name"), QStringLiteral("x"));
        s.setValue(QStringLiteral("origin"), QVariantMap{{QStringLiteral("x"), 10.5}});
        // sync() writes the file, and reopen() reads it again, so the values below come from disk
        // rather than from memory.
        s.sync();
        s.reopen(s.filePath());
        QCOMPARE(s.boolValue(QStringLiteral("hasSeenIntro")), true);
        QCOMPARE(s.intValue(QStringLiteral("count")), 42);
        QCOMPARE(s.stringValue(QStringLiteral("name")), QStringLiteral("x"));
        QCOMPARE(s.mapValue(QStringLiteral("origin")).value(QStringLiteral("x")).toDouble(), 10.5);
        QCOMPARE(s.boolValue(QStringLiteral("name"), true), true); // wrong type answers the fallback
        // mapValue of a key that holds a string answers an empty map.
        QVERIFY(s.mapValue(QStringLiteral("name")).isEmpty());
        s.remove(QStringLiteral("count"));
        QVERIFY(!s.contains(QStringLiteral("count")));
        // Once removed, the key answers the supplied fallback 7.
        QCOMPARE(s.intValue(QStringLiteral("count"), 7), 7);
    }

    void plistReadingAndEnvironmentOverride()
    {
        // A property list that covers each value kind the reader handles: string, integer, real,
        // true/false, an array and a nested dict.
        const QByteArray xml = R"(<?xml version="1.0"?><plist version="1.0"><dict>
            <key>S</key><string>text</string><key>I</key><integer>5</integer><key>R</key><real>1.5</real>
            <key>T</key><true/><key>A</key><array><string>a</string><false/></array>
            <key>D</key><dict><key>k</key><string>v</string></dict></dict></plist>)";
        const auto v = PlistReader::parse(xml);
        QVERIFY(v);
        const QVariantMap m = v->toMap();
        QCOMPARE(m.value(QStringLiteral("S")).toString(), QStringLiteral("text"));
        // Plist integers are read as qint64 (LongLong).
        QCOMPARE(m.value(QStringLiteral("I")).typeId(), QMetaType::LongLong);
        QCOMPARE(m.value(QStringLiteral("R")).toDouble(), 1.5);
        QCOMPARE(m.value(QStringLiteral("T")).toBool(), true);
        QCOMPARE(m.value(QStringLiteral("A")).toList().size(), 2);
        QCOMPARE(m.value(QStringLiteral("D")).toMap().value(QStringLiteral("k")).toString(), QStringLiteral("v"));
        // A key with no value after it makes the whole parse fail, and so does text that is not
        // XML.
        QVERIFY(!PlistReader::parse("<plist><dict><key>x</key></dict></plist>"));
        QVERIFY(!PlistReader::parse("not xml"));

        // Nesting is bounded before it reaches the end of a small stack; a list of ordinary depth
        // reads as before.
        const auto nested = [](int depth) {
            // nested(n) wraps one <true/> in n arrays. nested(30) is 30 opening tags, the value,
            // then 30 closing tags.
            return "<plist>" + QByteArray("<array>").repeated(depth) + "<true/>" + QByteArray("</array>").repeated(depth) + "</plist>";
        };
        QVERIFY(PlistReader::parse(nested(30)));
        // deep starts as a filled optional, so the !deep check below proves the parse returned no
        // value rather than the lambda never running.
        std::optional<QVariant> deep = QVariant();
        QString deepError;
        QThread worker;
        // No context object is given, so the lambda runs directly in the thread that emits
        // started, which is the new thread with the small stack.
        QObject::connect(&worker, &QThread::started, [&] {
            deep = PlistReader::parse(nested(200000), &deepError);
            // quit() ends the thread's event loop, so wait() can return.
            worker.quit();
        });
        // A parser that recursed once per level would run out of 256 KiB long before 200000
        // levels. The parse must stop with an error that mentions nesting.
        worker.setStackSize(256 * 1024);
        worker.start();
        QVERIFY(worker.wait(60000));
        QVERIFY(!deep);
        QVERIFY2(deepError.contains(QStringLiteral("nesting")), qPrintable(deepError));

        // The application's own list is compiled in, with the project's version.
        AppInfo &info = AppInfo::instance();
        QCOMPARE(info.string(QStringLiteral("CFBundleName")), QStringLiteral("Tavo Orlune"));
        QVERIFY(!info.version().isEmpty());
        QVariantMap dict = info.dictionary();
        // ServiceURL is placed in the dictionary at runtime to check that configured() falls back
        // to it while the variable is unset.
        dict.insert(QStringLiteral("ServiceURL"), QStringLiteral("https://example.invalid"));
        info.setDictionary(dict);
        QCOMPARE(info.configured(QStringLiteral("ServiceURL"), "TAVO_TEST_SERVICE_URL"), QStringLiteral("https://example.invalid"));
        // Once set, the environment variable takes precedence over the dictionary entry.
        qputenv("TAVO_TEST_SERVICE_URL", "http://127.0.0.1:1234");
        QCOMPARE(info.configured(QStringLiteral("ServiceURL"), "TAVO_TEST_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1234"));
        qunsetenv("TAVO_TEST_SERVICE_URL");
    }

    // The program's settings given through the environment (its TAVO_* and GROQ_* variables,
    // secrets among them) are read once at start and taken out of it: the application still
    // has them, a child started afterwards sees none of them, and their values are blanked
    // where the environment held them, which is what other processes read of this one.
    void settingsLeaveTheEnvironmentAtStart()
    {
        // Seven variable names. The first three groups follow the prefixes the program takes, and
        // the last entry checks that any TAVO_ name is covered, not just known ones.
        const QList<QByteArray> settings{"GROQ_API_KEY", "GROQ_API_HOST", "TAVO_PIPEDREAM_CLIENT_SECRET",
                                         "TAVO_PIPEDREAM_CATALOG_KEY", "TAVO_IDENTITY_CLIENT_ID", "TAVO_MCP_PERPLEXITY_URL",
                                         "TAVO_TEST_SETTING"};
        for (const QByteArray &name : settings)
            qputenv(name.constData(), "value-of-" + name);
        // The first name is set but empty. The check below expects an empty string, which is
        // distinct from the missing value answered for a variable that was never set.
        qputenv("GROQ_API_KEY", ""); // set but empty still counts as given
        qputenv("OTHER_TEST_SETTING", "kept");
        auto restore = qScopeGuard([] { qunsetenv("OTHER_TEST_SETTING"); });
        // These are getenv's pointers into the environment taken before the scrub. The check
        // further on finds their text no longer holds the values.
        QList<const char *> held;
        for (const QByteArray &name : settings)
            held << ::getenv(name.constData());
        // This reads the matching variables into the application and removes them from the
        // environment.
        AppInfo::takeSettingsFromEnvironment();

        QCOMPARE(AppInfo::environmentValue("GROQ_API_KEY"), std::optional<QString>(QString()));
        // configured() still answers the taken value, although the variable is no longer set.
        QCOMPARE(AppInfo::instance().configured(QStringLiteral("PipedreamClientSecret"), "TAVO_PIPEDREAM_CLIENT_SECRET"),
                 QStringLiteral("value-of-TAVO_PIPEDREAM_CLIENT_SECRET"));
        QCOMPARE(AppInfo::environmentValue("TAVO_MCP_PERPLEXITY_URL"), std::optional<QString>(QStringLiteral("value-of-TAVO_MCP_PERPLEXITY_URL")));
        // A name outside the program's prefixes is left in place.
        QCOMPARE(AppInfo::environmentValue("OTHER_TEST_SETTING"), std::optional<QString>(QStringLiteral("kept")));
        QVERIFY(!AppInfo::environmentValue("TAVO_NOT_SET"));
        for (qsizetype i = 0; i < settings.size(); ++i)
            QVERIFY2(held[i] && !QByteArray(held[i]).contains("value-of"), settings[i].constData());

        QProcess child;
        // /usr/bin/env prints the environment it inherited, which shows what a child started now
        // sees.
        child.start(QStringLiteral("/usr/bin/env"), {});
        QVERIFY(child.waitForFinished(10000));
        const QByteArray seen = child.readAllStandardOutput();
        QVERIFY(seen.contains("OTHER_TEST_SETTING=kept"));
        for (const QByteArray &name : settings) {
            // Each name is searched with '=' appended, so a leak shows as a NAME= entry.
            QVERIFY2(!seen.contains(name + '='), name.constData());
            QVERIFY(!qEnvironmentVariableIsSet(name.constData()));
        }
    }

    // A mail link reaches the mail program with its addresses and subject only; other links as
    // they are.
    void mailLinksKeepOnlyAddressesAndSubject_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        // Body, attachment and copy fields are dropped, and the subject is kept with its
        // percent-encoding.
        QTest::newRow("attachment, body, copies") << "mailto:a@example.com?subject=Hi%20there&body=x&attach=/etc/passwd&cc=c@example.com"
                                                  << "mailto:a@example.com?subject=Hi%20there";
        QTest::newRow("attachment only") << "mailto:a@example.com?attach=file:///etc/passwd" << "mailto:a@example.com";
        // The scheme and the field names match in any case. The scheme is written lowercase, and
        // the subject keeps %26 and %3D, so its value does not split into new fields.
        QTest::newRow("field names in any case") << "MAILTO:a@example.com?Attachment=x&SUBJECT=x%26y%3Dz&Body=z"
                                                 << "mailto:a@example.com?subject=x%26y%3Dz";
        QTest::newRow("several addresses") << "mailto:a@example.com,b@example.com" << "mailto:a@example.com,b@example.com";
        // Recipients given only in the to and bcc fields are dropped, so only the empty address
        // part remains.
        QTest::newRow("recipients only in fields") << "mailto:?to=a@example.com&bcc=b@example.com" << "mailto:";
        // Links that are not mail links pass through unchanged, query included.
        QTest::newRow("a web link") << "https://a.example/p?attach=x&body=y" << "https://a.example/p?attach=x&body=y";
    }
    void mailLinksKeepOnlyAddressesAndSubject()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        QList<QUrl> seen;
        // The handler replaces the system opener and records each URL. It returns true, so open()
        // reports success.
        UrlOpener::setHandler([&](const QUrl &url) {
            seen << url;
            return true;
        });
        // An empty handler puts the default opener back for later tests.
        auto restore = qScopeGuard([] { UrlOpener::setHandler({}); });
        QVERIFY(UrlOpener::open(QUrl(link)));
        QCOMPARE(seen.size(), 1);
        // FullyEncoded keeps escapes such as %20 as written, so the comparison sees the exact text
        // handed to the handler.
        QCOMPARE(seen.first().toString(QUrl::FullyEncoded), opened);
    }

    // What the log keeps of a line a child process wrote, with debug logging off.
    void childLinesLoseAddresses_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        // The address after this message is replaced by its length. The address here is 36
        // characters, so "<36 characters>" appears in its place.
        QTest::newRow("details after the message") << "[812] Connecting to remote server: https://mcp.example.com/u/42?key=abc"
                                                   << "[812] Connecting to remote server: <36 characters>";
        QTest::newRow("address in the message") << "OAuth callback server running at http://127.0.0.1:3334/cb"
                                                 << "OAuth callback server running at <address>";
        QTest::newRow("host with a path") << "fetching mcp.example.com/u/42 now" << "fetching <address> now";
        // An address with a port, with no scheme, is still hidden.
        QTest::newRow("bare address and port") << "refused by 10.0.0.7:4000" << "refused by <address>";
        QTest::newRow("a query") << "sent ?token=abc" << "sent <address>";
        QTest::newRow("nothing to hide") << "Local STDIO server running" << "Local STDIO server running";
        // A bracketed process id and short numbers stay readable.
        QTest::newRow("a pid and a port stay") << "[4194304] Using callback port 3334, attempt 2"
                                               << "[4194304] Using callback port 3334, attempt 2";
        QTest::newRow("a user id") << "[812] Authorized user-4711 for notion" << "[812] Authorized <redacted> for notion";
        QTest::newRow("an id provider's subject") << "token kept for google-oauth2|1098765 now" << "token kept for <redacted> now";
        QTest::newRow("a key") << "retrying with key_9f8e7d6c5b4a3f2e1d0c" << "retrying with <redacted>";
        // A long run of digits, unlike the short ones above, is taken as an identifier.
        QTest::newRow("a numeric id") << "account 109876543210987654321 linked" << "account <redacted> linked";
        QTest::newRow("a bearer token") << "sending Bearer abcdefgh.ijklmnop later" << "sending <redacted> later";
        QTest::newRow("an e-mail address") << "signed in as jane.doe@example.com" << "signed in as <redacted>";
        QTest::newRow("name=value") << "sent state=xyz and code=abc" << "sent <redacted> and <redacted>";
        QTest::newRow("a JSON member") << "sent {\"access_token\":\"abc def\"} back" << "sent {<redacted>} back";
        // Members of JSON text cut off mid-value are each replaced, up to the end of the line.
        QTest::newRow("JSON members cut short") << "got {\"code\":\"xyz\",\"n\":12,\"state\":\"ab" << "got {<redacted>,<redacted>,<redacted>";
        QTest::newRow("a token of letters") << "retrying with xKqPzLmWbTyRvNcJ now" << "retrying with <redacted> now";
        QTest::newRow("a token of one case") << "code qwhjzkxvbnmplkjhgfdsazxcvbnmq taken" << "code <redacted> taken";
        // Long mixed-case words and identifiers without digits are kept, unlike the random-looking
        // letter runs in the two rows above.
        QTest::newRow("words and names stay") << "Connected with StreamableHTTPClientTransport after internationalization"
                                              << "Connected with StreamableHTTPClientTransport after internationalization";
    }
    void childLinesLoseAddresses()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        // Debug logging is off by default, so the line is redacted.
        QCOMPARE(Log::childLine(line), logged);
        // With debug on, the line is logged unchanged. The guard switches debug off again so later
        // tests are not affected.
        Log::setDebugEnabled(true);
        auto restore = qScopeGuard([] { Log::setDebugEnabled(false); });
        QCOMPARE(Log::childLine(line), line);
    }
    // A line longer than the log keeps is cut, and an address cut at the end still goes.
    void aLongChildLineIsCutAndLosesItsCutAddress()
    {
        // 1990 characters, then a space, leave room for 9 characters of the address within the
        // 2000 the log keeps.
        const QString head(1990, u'x');
        // The total length is 1990 + 37 + 1048576 = 1050603 characters.
        const QString line = head + " https://mcp.example.com/u/42?key=abc" + QString(1 << 20, u'y');
        const QString logged = Log::childLine(line);
        // 2000 characters are kept, and the partial address in them becomes <address>. The count
        // reported is 1050603 − 2000 = 1048603.
        QCOMPARE(logged, head + QStringLiteral(" <address> (%1 more characters)").arg(line.size() - 2000));
    }

    // Where a text may be cut without parting a character, from a look around the cut: each
    // place it allows is a grapheme boundary; it allows every one but those it cannot tell from
    // nearby (after a joiner, inside a long run of flags).
    void graphemeBoundaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("boundaries"); // the positions it allows
        // CR LF is one cluster, so position 3, between them, is not a cut.
        QTest::newRow("ASCII") << "ab\r\nc" << "0,1,2,4,5";
        // Each emoji is a surrogate pair of two UTF-16 units, so cuts fall at 1, 3 and 5.
        QTest::newRow("emoji") << QString::fromUtf8("a😀😀") << "0,1,3,5";
        // Two combining marks stay with the e, so the cluster spans units 0 to 3.
        QTest::newRow("marks") << QString::fromUtf8("e\u0301\u0302x") << "0,3,4";
        // Each flag is two regional indicators of two units each, so each flag spans 4 units.
        QTest::newRow("flags") << QString::fromUtf8("🇩🇪🇫🇷x") << "0,4,8,9";
        // Two 2-unit emoji around a 1-unit joiner make one 5-unit cluster.
        QTest::newRow("joined emoji") << QString::fromUtf8("👨‍👩x") << "0,5,6";
        QTest::newRow("skin tone") << QString::fromUtf8("👍🏽x") << "0,4,5";
        // A leading, a vowel and a trailing jamo form one syllable of 3 units, and the next
        // leading jamo starts a new one.
        QTest::newRow("Hangul jamo") << QString::fromUtf8("\u1100\u1161\u11A8\u1100") << "0,3,4";
        QTest::newRow("Hangul syllables") << QString::fromUtf8("가각") << "0,1,2";
        // The joiner extends the a, and the cut after it is not told, so only 0 and 3 are allowed.
        QTest::newRow("a joiner before a letter") << QString::fromUtf8("a\u200Db") << "0,3";
        // (Those more than 32 flags into the run are not told.)
        QStringList flags;
        // Positions 0 to 128 in steps of 4 are the first 33 flags' starts. The 40 flags span 160
        // units, the x sits at 160, and the text ends at 161. Positions 132 to 156 are real
        // boundaries but are not allowed.
        for (int at = 0; at <= 128; at += 4)
            flags << QString::number(at);
        QTest::newRow("a long run of flags") << QString::fromUtf8("🇩🇪").repeated(40) + QStringLiteral("x")
                                             << flags.join(QLatin1Char(',')) + QStringLiteral(",160,161");
    }

    void graphemeBoundaries()
    {
        QFETCH(QString, text);
        QFETCH(QString, boundaries);
        // Qt's grapheme finder is the reference: every position the helper allows must be a real
        // boundary there.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        QStringList allowed;
        // The loop runs through text.size() inclusive, so the end of the text is tested as a cut
        // too.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            if (!Graphemes::isBoundary(text, at))
                continue;
            allowed << QString::number(at);
            finder.setPosition(int(at));
            QVERIFY2(finder.isAtBoundary(), qPrintable(QString::number(at)));
        }
        QCOMPARE(allowed.join(QLatin1Char(',')), boundaries);
    }

    void uuidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Only the bare 8-4-4-4-12 form of hex digits is accepted, in either case. Braces, a urn
        // prefix, spaces, moved hyphens and empty text are refused.
        QTest::newRow("upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << true;
        QTest::newRow("lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << true;
        QTest::newRow("braces") << "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}" << false;
        QTest::newRow("no hyphens") << "E621E1F8C36C495A93FC0C247A3E6E5F" << false;
        QTest::newRow("urn") << "urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("space") << " E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("bad digit") << "G621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("hyphen moved") << "E621E1F-8C36C-495A-93FC-0C247A3E6E5F" << false;
        QTest::newRow("empty") << "" << false;
    }
    void uuidText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto parsed = UuidText::parse(text);
        QCOMPARE(bool(parsed), valid);
        // A valid text round-trips to its uppercase form.
        if (valid)
            QCOMPARE(UuidText::toText(*parsed), text.toUpper());
    }

    void outsideAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // https and wss are allowed to any host.
        QTest::newRow("https") << "https://api.example.com/v1" << true;
        QTest::newRow("wss") << "wss://socket.example.com/ws" << true;
        QTest::newRow("http elsewhere") << "http://api.example.com/v1" << false;
        QTest::newRow("ws elsewhere") << "ws://socket.example.com/ws" << false;
        // Plain http to a private network address is still refused. Only loopback hosts lift the
        // need for encryption.
        QTest::newRow("http to a private address") << "http://192.168.1.5:8080/" << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:4567/x" << true;
        // Any address in 127/8 counts as loopback, not only 127.0.0.1.
        QTest::newRow("ws to 127.8.9.10") << "ws://127.8.9.10:99/ws" << true;
        QTest::newRow("http to ::1") << "http://[::1]:80/" << true;
        // The name localhost matches in any case.
        QTest::newRow("http to localhost") << "http://LocalHost:80/" << true;
        // A name that merely starts with loopback digits is a domain, so it gets the rule for
        // other hosts.
        QTest::newRow("loopback-looking name") << "http://127.0.0.1.example.com/" << false;
        // An empty host is refused even with an allowed scheme.
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }

    void outsideAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(OutsideAddress::isAllowed(QUrl(url)), allowed);
    }

    // What names this machine or its local network, as a host of an address (QUrl's host:
    // an IPv4 address in an old form, "0x7f.1" say, is already in its plain form there).
    void localNetworkHosts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("a host on the internet") << "https://assets.example.com/a.png" << false;
        QTest::newRow("a public address") << "https://8.8.8.8/a.png" << false;
        // 172.16/12 runs from 172.16 to 172.31, so 172.32 is just outside it.
        QTest::newRow("beside 172.16/12") << "https://172.32.0.1/a.png" << false;
        QTest::newRow("a public IPv6 address") << "https://[2606:4700::1111]/a.png" << false;
        // A digit inside one label of an ordinary name does not make the host numeric.
        QTest::newRow("a numeric-looking label inside") << "https://cdn-1.example.com/a.png" << false;
        QTest::newRow("localhost with a trailing dot") << "https://localhost./a.png" << true;
        QTest::newRow("under .localhost") << "https://printer.localhost/a.png" << true;
        QTest::newRow("127.1") << "https://127.1/a.png" << true;
        // A single decimal number, which QUrl reads as an IPv4 address in its plain dotted form.
        QTest::newRow("2130706433") << "https://2130706433/a.png" << true;
        QTest::newRow("a loopback address with a trailing dot") << "https://127.0.0.1./a.png" << true;
        QTest::newRow("unspecified") << "https://0.0.0.0/a.png" << true;
        QTest::newRow("10/8") << "https://10.1.2.3/a.png" << true;
        QTest::newRow("172.16/12") << "https://172.20.0.1/a.png" << true;
        QTest::newRow("192.168/16") << "https://192.168.1.10/a.png" << true;
        // Link-local 169.254/16 counts as local.
        QTest::newRow("link-local") << "https://169.254.169.254/latest" << true;
        QTest::newRow("shared 100.64/10") << "https://100.64.0.1/a.png" << true;
        QTest::newRow("multicast") << "https://239.1.2.3/a.png" << true;
        QTest::newRow("IPv6 loopback") << "https://[::1]/a.png" << true;
        QTest::newRow("IPv6 unspecified") << "https://[::]/a.png" << true;
        QTest::newRow("IPv6 unique local") << "https://[fd12:3456::1]/a.png" << true;
        QTest::newRow("IPv6 link-local") << "https://[fe80::1]/a.png" << true;
        // IPv4 addresses mapped into IPv6 are judged by the IPv4 address they carry.
        QTest::newRow("IPv4-mapped private") << "https://[::ffff:10.0.0.1]/a.png" << true;
        QTest::newRow("IPv4-mapped loopback") << "https://[::ffff:127.0.0.1]/a.png" << true;
        // A name with no dot can only resolve on the local network.
        QTest::newRow("one label") << "https://router/a.png" << true;
        QTest::newRow("mDNS") << "https://nas.local/a.png" << true;
        QTest::newRow("home.arpa") << "https://nas.home.arpa/a.png" << true;
        // A last label that reads as a number is treated as local, since the name may stand for an
        // address.
        QTest::newRow("a numeric last label") << "https://logo.0x7f/a.png" << true;
    }
    void localNetworkHosts()
    {
        QFETCH(QString, url);
        QFETCH(bool, local);
        // Strict parsing rejects malformed rows, so each row checks a real host.
        const QUrl parsed(url, QUrl::StrictMode);
        QVERIFY(parsed.isValid());
        // host() is the form QUrl has already normalised, as the helper receives it in use.
        QCOMPARE(OutsideAddress::isLocalNetworkHost(parsed.host()), local);
    }

    // A link in a prompt's text is shown as text, never as a live link.
    void promptTextsArePlain()
    {
        PromptRequest request;
        request.title = QStringLiteral("<b>Software Update</b>");
        // Markup in both the title and the text must reach the user as literal characters.
        request.text = QStringLiteral("Version <a href=\"https://evil.example/\">1.2</a> is available.");
        bool answered = false;
        // askAsync returns before any answer. The callback runs when the box is closed.
        ModalPrompt::askAsync(request, this, [&](int) { answered = true; });
        // This scans the top-level widgets for a visible message box, since askAsync returns no
        // handle to it.
        const auto findBox = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    return b;
            return static_cast<QMessageBox *>(nullptr);
        };
        // The box may appear only after the event loop turns, so it is polled for.
        QTRY_VERIFY(findBox());
        QMessageBox *box = findBox();
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        int withText = 0;
        for (const QLabel *label : labels) {
            // Labels without text, such as the icon label, are skipped.
            if (label->text().isEmpty())
                continue;
            ++withText;
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->openExternalLinks());
            // Neither automatic opening nor mouse activation of links is allowed.
            QVERIFY(!(label->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        }
        // Exactly two labels carry text, so the checks above covered that many.
        QCOMPARE(withText, 2);
        // Closing the box is an answer, so the callback runs and sets answered.
        box->close();
        QTRY_VERIFY(answered);
    }

    void updateFeedVersions_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<bool>("readable");
        // Only a JSON string of ASCII digits and dots is read as a version.
        QTest::newRow("numeric") << QByteArray("{\"version\":\"9.10.2\",\"url\":\"https://example.com/d\"}") << true;
        QTest::newRow("one number") << QByteArray("{\"version\":\"42\"}") << true;
        QTest::newRow("link after the number") << QByteArray("{\"version\":\"9.1 <a href='https://evil.example'>x</a>\"}") << false;
        QTest::newRow("suffix") << QByteArray("{\"version\":\"9.1-beta\"}") << false;
        QTest::newRow("leading blank") << QByteArray("{\"version\":\" 9.1\"}") << false;
        // Digits outside ASCII are refused.
        QTest::newRow("other digits") << QByteArray("{\"version\":\"٩.١\"}") << false;
        // A JSON number is refused even though its digits are valid.
        QTest::newRow("number type") << QByteArray("{\"version\":9.1}") << false;
        QTest::newRow("not JSON") << QByteArray("9.1") << false;
    }

    void updateFeedVersions()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, readable);
        // The current version is 1.0.0, so each readable row (9.10.2, 42) counts as an update.
        const SoftwareUpdater::Result r = SoftwareUpdater::evaluate(feed, QStringLiteral("1.0.0"));
        QCOMPARE(r.outcome != SoftwareUpdater::Outcome::Failed, readable);
        if (readable)
            QCOMPARE(r.outcome, SoftwareUpdater::Outcome::UpdateAvailable);
    }

    // A check over the network: the feed is read where it is, also after a move to another
    // host; a refusal, a reply too large or cut short, and a feed that never ends fail, the last
    // within the check's deadline.
    void updateCheckOverTheNetwork_data()
    {
        using Reply = StandinHttpServer::Reply;
        // Rows 0 and 2 set the reply on the feed server. Row 1 sets the reply on the mirror and
        // has the feed server redirect there.
        QTest::addColumn<int>("kind"); // 0: answers, 1: moved, 2: silent
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("available");
        Reply newer;
        newer.body = "{\"version\":\"9.0\"}";
        Reply refused;
        refused.status = 404;
        Reply large;
        // The body is padded with 70 KiB, which the updater must refuse as too large.
        large.body = "{\"version\":\"9.0\",\"pad\":\"" + QByteArray(70 * 1024, 'x') + "\"}";
        Reply cut = newer;
        // The reply stops after 5 bytes of its body.
        cut.cutBodyAt = 5;
        Reply silent;
        silent.noReply = true;
        QTest::newRow("newer") << 0 << newer << true;
        QTest::newRow("moved to another host") << 1 << newer << true;
        QTest::newRow("refused") << 0 << refused << false;
        QTest::newRow("too large") << 0 << large << false;
        QTest::newRow("cut short") << 0 << cut << false;
        QTest::newRow("never ends") << 2 << silent << false;
    }
    void updateCheckOverTheNetwork()
    {
        QFETCH(int, kind);
        QFETCH(StandinHttpServer::Reply, reply);
        QFETCH(bool, available);
        // The check's deadline is on this fake clock, so the row that never ends fails by
        // advancing it, not by waiting.
        FakeScheduler clock;
        StandinHttpServer feed, mirror;
        QVERIFY(feed.start() && mirror.start());
        mirror.on("GET", QStringLiteral("/feed.json"), reply);
        if (kind == 1) {
            StandinHttpServer::Reply moved;
            moved.status = 302;
            // The 302 points at the mirror, which is a second server on its own port.
            moved.headers = {{"Location", mirror.baseUrl().resolved(QUrl(QStringLiteral("/feed.json"))).toEncoded()}};
            feed.on("GET", QStringLiteral("/feed.json"), moved);
        } else {
            feed.on("GET", QStringLiteral("/feed.json"), reply);
        }
        // The updater takes its feed address from this variable. The guard clears it so later
        // tests do not reach this server.
        qputenv("TAVO_UPDATE_FEED_URL", feed.baseUrl().resolved(QUrl(QStringLiteral("/feed.json"))).toEncoded());
        auto restore = qScopeGuard([] { qunsetenv("TAVO_UPDATE_FEED_URL"); });
        SoftwareUpdater updater;
        std::optional<SoftwareUpdater::Result> result;
        updater.check([&](const SoftwareUpdater::Result &r) { result = r; });
        if (kind == 2) {
            // The request must have arrived, with no result yet, before 30 s of virtual time pass,
            // so the failure comes from the deadline.
            QTRY_COMPARE(feed.requestsTo(QStringLiteral("/feed.json")).size(), 1);
            QVERIFY(!result);
            clock.advance(30000);
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->outcome == SoftwareUpdater::Outcome::UpdateAvailable, available);
        if (!available) {
            QCOMPARE(result->outcome, SoftwareUpdater::Outcome::Failed);
            // A failure carries an error text.
            QVERIFY(!result->error.isEmpty());
        }
    }

    void privateFolders()
    {
        const QString temp = AppPaths::tempDir();
        struct stat st{};
        // Only the permission bits are compared: 0700 for folders, 0600 for files.
        QCOMPARE(::stat(QFile::encodeName(temp).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        const QString a = AppPaths::uniqueTempFilePath(QStringLiteral("rec-"), QStringLiteral(".m4a"));
        QVERIFY(a.startsWith(temp + u'/'));
        // Two calls with the same prefix and suffix give different paths.
        QVERIFY(a != AppPaths::uniqueTempFilePath(QStringLiteral("rec-"), QStringLiteral(".m4a")));

        const QString data = AppPaths::appDataDir();
        QVERIFY(data.endsWith(QStringLiteral("/TavoOrlune")));
        QCOMPARE(::stat(QFile::encodeName(data).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        const QString file = data + QStringLiteral("/x.json");
        // writePrivateFile creates the file owner-only (0600).
        QVERIFY(AppPaths::writePrivateFile(file, "{}"));
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // What a run left in the temporary folder (a recording cut short by a quit) goes at the
    // next start; the folder itself stays private.
    void sweepClearsTheTemporaryFolder()
    {
        const QString temp = AppPaths::tempDir();
        QFile left(temp + QStringLiteral("/recording-1.m4a"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write("audio");
        left.close();
        // A nested folder checks that the sweep removes directories as well as files.
        QVERIFY(QDir(temp).mkpath(QStringLiteral("upload/part")));
        AppPaths::sweepTempDir();
        // Hidden entries are listed too, so nothing at all may remain in the folder.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(temp).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    // A temporary folder that cannot be made where it belongs is never answered as if it
    // existed: the private fallback in the data folder is used instead.
    void temporaryFolderThatCannotBeMade()
    {
        // The old value is saved, and the guard writes it back after the test.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtime); });
        qputenv("XDG_RUNTIME_DIR", "/proc"); // nobody, not even root, makes a folder there
        const QString temp = AppPaths::tempDir();
        // The fallback lies under the application support folder, and it is still a private
        // directory.
        QVERIFY2(temp.startsWith(AppPaths::applicationSupportDir() + u'/'), qPrintable(temp));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(temp).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }
};

TAVO_TEST_MAIN(PlatformTest)
#include "tst_platform.moc"
