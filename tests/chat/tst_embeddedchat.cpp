// The embedded chat (its reveal, the shared chat state, the microphone wiring), the chat window
// controller's fades and notifications, and the chat working end to end from the embedded chat
// as the floating panel hosts it, against the assistant stand-in.
#include "AssistantStandin.h"
#include "ChatInputFixture.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "chat/ChatInputPanel.h"
#include "model/ChatMessageData.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatWindowController.h"
#include "chat/CircleChatButton.h"
#include "chat/EmbeddedChatView.h"
#include "answers/AnswerTextView.h"
#include "answers/StreamingTextView.h"
#include "theme/CustomToggle.h"
#include "chat/Notifications.h"

#include <QJsonObject>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace {
// Builds the three frames the assistant service sends for one answer: the opening of a JSON array
// whose one object carries the given text between the marker tokens, then a closing object with
// done set to 1 that ends the array, then the END_OF_MESSAGE frame. The text is pasted into the
// JSON unescaped, so it must hold no quote or backslash.
AssistantStandin::Reply answer(const QString &text)
{
    return {AssistantStandin::text("[{\"a\":\"ST_OF_TNK_STR weighing it ED_OF_TNK_STR ST_OF_MSG_STR " + text + " ED_OF_MSG_STR\"}"),
            AssistantStandin::text(",{\"done\":1}]"), AssistantStandin::text("END_OF_MESSAGE")};
}

// True when any visible message view in the list contains the text. Both streaming views, read
// through their document, and answer views are searched, since the text may sit in either kind.
// Hidden views are skipped, so a view that is no longer shown does not count.
bool listShows(ChatView *view, const QString &text)
{
    for (StreamingTextView *t : view->messageList()->findChildren<StreamingTextView *>())
        if (t->isVisible() && t->document()->toPlainText().contains(text))
            return true;
    for (AnswerTextView *t : view->messageList()->findChildren<AnswerTextView *>())
        if (t->isVisible() && t->toPlainText().contains(text))
            return true;
    return false;
}
}

class TestEmbeddedChat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Points the assistant socket at a fixed loopback address for every test that starts no
    // service; the end-to-end test sets its own and puts this one back.
    void initTestCase() { qputenv("TAVO_ASSISTANT_SOCKET_URL", "ws://127.0.0.1:9/ws"); }

    // The fixture's clock drives the reveal. One millisecond short of revealDelayMs, both the
    // embedded view and its chat view stay hidden; the last millisecond shows both. The log sink
    // is set before show so the onAppear line is caught. The list is static because the sink
    // lambda captures nothing.
    void revealsTheChatATenthOfASecondAfterAppearing()
    {
        ChatInputFixture f;
        static QStringList lines;
        lines.clear();
        Log::setSink([](const QString &line) { lines << line; });
        EmbeddedChatView view(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        QVERIFY(!view.isChatVisible());
        view.resize(376, 600);
        view.show();
        QVERIFY(lines.contains(QStringLiteral("[ChatView] onAppear")));
        f.clock->advance(EmbeddedChatView::revealDelayMs - 1);
        QVERIFY(!view.isChatVisible());
        QVERIFY(!view.chatView()->isChatVisible());
        f.clock->advance(1);
        QVERIFY(view.isChatVisible());
        QVERIFY(view.chatView()->isChatVisible());
        QCOMPARE(view.chatView()->inputPanel(), static_cast<QWidget *>(view.inputPanel()));
        QCOMPARE(view.inputPanel()->caller(), QStringLiteral("panel"));
    }

    // The baseline count is taken after runPending, so it holds only what the fixture itself
    // leaves. Showing the view must add the reveal. Once the view is destroyed and the queue has
    // run again, the count must be back at the baseline. The clock then moves well past the delay,
    // so any callback left behind would run.
    void removedBeforeTheRevealIsHarmless()
    {
        ChatInputFixture f;
        f.runPending();
        const int pendingBefore = f.clock->pendingCount();
        auto view = std::make_unique<EmbeddedChatView>(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        view->show();
        QVERIFY(f.clock->pendingCount() > pendingBefore); // the reveal waits
        view.reset();
        // Nothing the removed view scheduled outlives it (the coordinator lets go of the chat
        // nobody shows now, on the next turn).
        f.runPending();
        QCOMPARE(f.clock->pendingCount(), pendingBefore);
        f.clock->advance(1000);
    }

    // Two hosts of the same task, with different callers, get the same view model. The chat road
    // keeps one view model for them, not one per host.
    void hostsOfOneTaskShareItsChat()
    {
        ChatInputFixture f;
        int added = 0;
        EmbeddedChatView panelChat(f.vm.get(), f.task, QStringLiteral("panel"), [&added] { ++added; }, [] {});
        EmbeddedChatView sideChat(f.vm.get(), f.task, QStringLiteral("canvas"), nullptr, nullptr);
        QCOMPARE(panelChat.viewModel(), f.chat);
        QCOMPARE(sideChat.viewModel(), f.chat);
        QCOMPARE(f.vm->chatRoad()->chatViewModels().size(), 1);
        // Typing in one shows in the other.
        QTest::keyClicks(panelChat.inputPanel()->editor(), QStringLiteral("shared"));
        QCOMPARE(sideChat.inputPanel()->editor()->toPlainText(), QStringLiteral("shared"));
        // The callbacks are carried for the host; the chat never runs them.
        QVERIFY(panelChat.chatView()->onAddTask());
        QVERIFY(!sideChat.chatView()->onAddTask());
        QCOMPARE(added, 0);
    }

    // After the reveal, the primary button starts microphone mode, and 200 ms on the clock lets
    // the recording begin. Hiding the chat view must both leave microphone mode and stop the
    // recording.
    void hidingTheChatEndsDictation()
    {
        ChatInputFixture f;
        EmbeddedChatView view(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        view.show();
        f.clock->advance(EmbeddedChatView::revealDelayMs);
        view.inputPanel()->primaryButton()->click();
        f.clock->advance(200);
        QVERIFY(f.audio->isRecording());
        view.chatView()->setChatVisible(false);
        QVERIFY(!view.inputPanel()->isMicrophoneMode());
        QVERIFY(!f.audio->isRecording());
    }

    // On show, opacity starts at 0. At half of fadeInMs it lies strictly between 0 and 1, and it
    // reaches 1 at fadeInMs.
    void windowFadesInAndOut()
    {
        ChatInputFixture f;
        NotificationSpy spy;
        ChatWindowController controller(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        controller.showWindow();
        QWidget *window = controller.window();
        QVERIFY(window && window->isVisible());
        QVERIFY(controller.hostingView());
        QCOMPARE(window->windowOpacity(), 0.0);
        f.clock->advance(ChatWindowController::fadeInMs / 2);
        QVERIFY(window->windowOpacity() > 0.0 && window->windowOpacity() < 1.0);
        f.clock->advance(ChatWindowController::fadeInMs / 2);
        QCOMPARE(window->windowOpacity(), 1.0);

        // A second close during the fade-out must not restart it or announce twice. The window
        // stays visible until fadeOutMs has passed. ChatWindowWillClose is posted once, at that
        // end, when the window hides.
        controller.close();
        controller.close(); // during the fade: nothing more
        QVERIFY(controller.isAnimatingOut());
        QVERIFY(window->isVisible());
        f.clock->advance(ChatWindowController::fadeOutMs - 1);
        QCOMPARE(spy.count(ChatNotifications::ChatWindowWillClose), 0);
        f.clock->advance(1);
        QVERIFY(!window->isVisible());
        QVERIFY(!controller.isAnimatingOut());
        QCOMPARE(spy.count(ChatNotifications::ChatWindowWillClose), 1);

        // Shown again, it fades in from nothing.
        controller.showWindow();
        QCOMPARE(controller.window(), window);
        QCOMPARE(window->windowOpacity(), 0.0);
        f.clock->advance(ChatWindowController::fadeInMs);
        QCOMPARE(window->windowOpacity(), 1.0);
    }

    // A close before any window exists is a no-op. Closing the window through its own close posts
    // ChatWindowWillClose at once, with no clock advance and no fade.
    void windowClosedOtherwiseStillAnnounces()
    {
        ChatInputFixture f;
        NotificationSpy spy;
        ChatWindowController controller(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        controller.close(); // no window yet: nothing to fade, nothing to announce
        QVERIFY(!controller.isAnimatingOut());
        QCOMPARE(spy.count(ChatNotifications::ChatWindowWillClose), 0);

        controller.showWindow();
        f.clock->advance(ChatWindowController::fadeInMs);
        controller.window()->close(); // its own close button
        QCOMPARE(spy.count(ChatNotifications::ChatWindowWillClose), 1);

        // Active, it floats above other windows.
        controller.showWindow();
        // A WindowActivate event sent straight to the window must set the stay-on-top flag on its
        // window handle.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(controller.window(), &activate);
        QVERIFY(controller.window()->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    }

    // The window is held through a QPointer so its deletion can be seen. With the controller
    // destroyed mid-fade, the window stays visible, the fade still ends with one announcement, and
    // the window is deleted afterwards; QTRY_VERIFY waits for that through the event loop.
    void releasedDuringTheFadeStillFinishes()
    {
        ChatInputFixture f;
        NotificationSpy spy;
        auto controller = std::make_unique<ChatWindowController>(f.vm.get(), f.task, QStringLiteral("panel"), nullptr, nullptr);
        controller->showWindow();
        f.clock->advance(ChatWindowController::fadeInMs);
        QPointer<QWidget> window = controller->window();
        controller->close();
        controller.reset();
        QVERIFY(window && window->isVisible());
        f.clock->advance(ChatWindowController::fadeOutMs);
        QCOMPARE(spy.count(ChatNotifications::ChatWindowWillClose), 1);
        QTRY_VERIFY(!window); // deleted once hidden
    }

    // Starts a local socket service and points the chat at its url. The inner scope destroys the
    // fixture and view before the address goes back to the one the other tests use.
    void chatWorksEndToEndFromThePanel()
    {
        AssistantStandin service;
        service.start();
        qputenv("TAVO_ASSISTANT_SOCKET_URL", service.url().toString().toUtf8());
        {
            ChatInputFixture f(false);
            EmbeddedChatView view(f.vm.get(), f.task, QStringLiteral("panel"), [] {}, [] {});
            view.resize(376, 640);
            view.show();
            QTRY_VERIFY(view.chatView()->isChatVisible());
            ChatInputPanel *input = view.inputPanel();
            // With this switch on, the user message carries html_output set to true, which is
            // checked at the end.
            input->miniAppSwitch()->setOn(true);

            service.queueReply(answer("Hello there from the assistant"));
            QTest::keyClicks(input->editor(), QStringLiteral("Say hello"));
            QTest::keyClick(input->editor(), Qt::Key_Return);
            // Return sends at once: before any reply arrives, the editor is empty, the task is
            // Streaming and the stop button shows.
            QCOMPARE(input->editor()->toPlainText(), QString());
            QCOMPARE(f.task->streamStatus(), StreamStatus::Streaming);
            QVERIFY(!input->stopButton()->isHidden());

            // Waits up to 10 s for the answer text to show in a visible message. It then waits for
            // the status to reach Completed, after which the stop button hides again.
            QTRY_VERIFY_WITH_TIMEOUT(listShows(view.chatView(), QStringLiteral("Hello there from the assistant")), 10000);
            QVERIFY(listShows(view.chatView(), QStringLiteral("Say hello")));
            QTRY_COMPARE_WITH_TIMEOUT(f.task->streamStatus(), StreamStatus::Completed, 10000);
            QTRY_VERIFY(input->stopButton()->isHidden());
            if (const QString dir = qEnvironmentVariable("TAVO_SCREENSHOT_DIR"); !dir.isEmpty())
                view.grab().save(dir + QStringLiteral("/embedded-chat.png"));

            // The first user message the service received must carry the switch's value. Analytics
            // must record the send with the panel caller as its source.
            const QJsonObject user = service.json(0, QStringLiteral("user")).first();
            QVERIFY(user.value(QStringLiteral("html_output")).toBool()); // the "Dynamic App" switch
            QCOMPARE(f.analytics.lastProperties(QStringLiteral("user_chat_sent")).value(QStringLiteral("source")).toString(),
                     QStringLiteral("panel"));
        }
        qputenv("TAVO_ASSISTANT_SOCKET_URL", "ws://127.0.0.1:9/ws");
    }
};

TAVO_TEST_MAIN(TestEmbeddedChat)
#include "tst_embeddedchat.moc"
