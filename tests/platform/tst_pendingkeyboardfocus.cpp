// The hand-over of keys to a window that waits for the keyboard: one at a time, each key moved
// once, and over when another window takes the keyboard, when a few seconds have gone by, or for
// the keys of a modal dialog.
#include "FakeScheduler.h"
#include "Platform/KeyMonitor/LocalKeyMonitor.h"
#include "Platform/KeyMonitor/PendingKeyboardFocus.h"
#include "TestMain.h"
#include "WindowSystemKeys.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>
#include <memory>

namespace {
// A shown window with a field that has its focus.
struct Window {
    QWidget widget;
    QLineEdit *field = new QLineEdit(&widget);
    explicit Window(Qt::WindowModality modality = Qt::NonModal)
    {
        widget.setWindowModality(modality);
        widget.resize(200, 60);
        widget.show();
        field->setFocus();
    }
    QWindow *handle() { return widget.windowHandle(); }
    QString text() const { return field->text(); }
    bool activate()
    {
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    }
};
}

class TestPendingKeyboardFocus : public QObject {
    Q_OBJECT

    FakeScheduler *m_clock = nullptr;

private Q_SLOTS:
    void init() { m_clock = new FakeScheduler; }
    void cleanup()
    {
        delete m_clock;
        // Each hand-over goes on the next turn after it ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The canvas waits for the keyboard after the sign-in, and the transcript panel opened over
    // it waits too: each key went from one to the other and back until the stack overflowed.
    // The newest takes the keys, once each, in the order typed; what the program sends itself
    // (not from the window system) is never moved.
    void theNewestWindowTakesEachKeyOnce()
    {
        Window signIn;
        QVERIFY(signIn.activate());
        Window canvas;
        Window panel;
        PendingKeyboardFocus::hold(canvas.handle());
        PendingKeyboardFocus::hold(panel.handle());
        int seen = 0;
        QList<QWindow *> seenFor;
        int typedForSignIn = 0;
        LocalKeyMonitor watcher([&](QKeyEvent &) {
            ++seen;
            seenFor.append(PendingKeyboardFocus::windowForKeys());
            typedForSignIn += LocalKeyMonitor::isTypedFor(signIn.field);
            return false;
        });
        WindowSystemKeys::typeText(signIn.handle(), QStringLiteral("ab"));
        WindowSystemKeys::typeText(canvas.handle(), QStringLiteral("c"));
        QCOMPARE(panel.text(), QStringLiteral("abc"));
        QCOMPARE(canvas.text(), QString());
        QCOMPARE(signIn.text(), QString());
        // Application-wide watchers see each press once, as typed for the panel.
        QCOMPARE(seen, 3);
        QCOMPARE(seenFor, QList<QWindow *>(3, panel.handle()));
        QCOMPARE(typedForSignIn, 0);

        QKeyEvent sent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
        QCoreApplication::sendEvent(signIn.handle(), &sent);
        QCOMPARE(signIn.text(), QStringLiteral("d"));
        QCOMPARE(panel.text(), QStringLiteral("abc"));
    }

    // After the sign-in the window system may activate the canvas only after a double tap has
    // opened the transcript panel: that is the activation asked for before, not a window the
    // user chose. The panel keeps the keys, and is asked for again now that a window of ours
    // has the keyboard.
    void aLateActivationOfAnEndedHandOverAsksForTheNewestWindow()
    {
        Window signIn;
        QVERIFY(signIn.activate());
        Window canvas;
        Window panel;
        PendingKeyboardFocus::hold(canvas.handle());
        PendingKeyboardFocus::hold(panel.handle());
        // Keys typed as the canvas gets the keyboard.
        bool canvasHadIt = false;
        QMetaObject::Connection typing = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [&](QWindow *focus) {
            if (focus != canvas.handle())
                return;
            canvasHadIt = true;
            QCOMPARE(PendingKeyboardFocus::target(), panel.handle());
            WindowSystemKeys::typeText(canvas.handle(), QStringLiteral("ab"));
        });
        canvas.widget.activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel.handle());
        disconnect(typing);
        QVERIFY(canvasHadIt);
        QCOMPARE(panel.text(), QStringLiteral("ab"));
        QCOMPARE(canvas.text(), QString());
        QCOMPARE(PendingKeyboardFocus::target(), nullptr);
    }

    // Once over, the keys stay where they arrive.
    void endsWhen_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("the window has the keyboard") << "focused";
        QTest::newRow("another window of ours has it") << "other";
        QTest::newRow("the window hides") << "hidden";
        QTest::newRow("the time limit has passed") << "limit";
    }
    void endsWhen()
    {
        QFETCH(QString, when);
        Window signIn;
        QVERIFY(signIn.activate());
        Window waiting;
        PendingKeyboardFocus::hold(waiting.handle());
        WindowSystemKeys::typeText(signIn.handle(), QStringLiteral("a"));
        QCOMPARE(waiting.text(), QStringLiteral("a"));
        // Where the keys arrive once it is over.
        std::unique_ptr<Window> other;
        QWindow *arrival = signIn.handle();
        QLineEdit *field = signIn.field;
        if (when == "focused") {
            QVERIFY(waiting.activate());
            arrival = waiting.handle();
            field = waiting.field;
        } else if (when == "other") {
            other = std::make_unique<Window>();
            QVERIFY(other->activate());
            arrival = other->handle();
            field = other->field;
        } else if (when == "hidden") {
            waiting.widget.hide();
        } else {
            m_clock->advance(PendingKeyboardFocus::limitMs - 1);
            WindowSystemKeys::typeText(signIn.handle(), QStringLiteral("b"));
            QCOMPARE(waiting.text(), QStringLiteral("ab"));
            m_clock->advance(1);
        }
        QCOMPARE(PendingKeyboardFocus::target(), nullptr);
        QCOMPARE(PendingKeyboardFocus::windowForKeys(), QGuiApplication::focusWindow());
        const QString before = field->text();
        WindowSystemKeys::typeText(arrival, QStringLiteral("z"));
        QCOMPARE(field->text(), before + u'z');
        QVERIFY(!waiting.text().endsWith(u'z') || field == waiting.field);
    }

    // A modal dialog shown while a window waits for the keyboard keeps the keys typed into it.
    void aModalDialogKeepsItsKeys()
    {
        Window signIn;
        QVERIFY(signIn.activate());
        Window waiting;
        PendingKeyboardFocus::hold(waiting.handle());
        Window dialog(Qt::ApplicationModal);
        WindowSystemKeys::typeText(dialog.handle(), QStringLiteral("ok"));
        QCOMPARE(dialog.text(), QStringLiteral("ok"));
        QCOMPARE(waiting.text(), QString());
    }
};

TAVO_TEST_MAIN(TestPendingKeyboardFocus)
#include "tst_pendingkeyboardfocus.moc"
