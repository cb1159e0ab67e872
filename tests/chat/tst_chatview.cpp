#include "AnswerReading.h"
#include "ChatFixture.h"
#include "ManualAnimationDriver.h"
#include "TableGuide.h"
#include "TestMain.h"
#include "chat/ChatInputPanel.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatViewModel.h"
#include "chat/MessageBubbleView.h"
#include "chat/MessageBubbleViewModel.h"
#include "chat/MessageContentView.h"
#include "chat/MessageStatusView.h"
#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/StreamingTextView.h"
#include "answers/TextProcessingService.h"
#include "chat/UpdatePacer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextDocument>
#include <QWheelEvent>

// The whole answer view laid out at a width and drawn `draws` times: the last drawing. Laying out
// what is shown replaces guessed heights with measured ones.
QImage drawnAt(AnswerTextView &view, int width, int draws)
{
    for (int h = 0; h != view.heightForWidth(width);) {
        h = view.heightForWidth(width);
        view.resize(width, h);
        view.layOutVisible(0, h);
    }
    QImage image;
    for (int i = 0; i < draws; ++i)
        image = view.grab().toImage();
    return image;
}

// The chat view over a real chat state: bubbles, the virtualised list and the auto-scroll rules.
class ChatViewTest : public QObject {
    Q_OBJECT

    // The scroll, the anchor and the fades run in virtual time.
    std::unique_ptr<ManualAnimationDriver> frames;
    std::unique_ptr<ChatFixture> f;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<ChatView> view;

    void makeView(QSize size = QSize(376, 600))
    {
        chat = std::make_unique<ChatViewModel>(f->context, f->task, f->toolLookup());
        view = std::make_unique<ChatView>(chat.get(), nullptr, f->task, QStringLiteral("panel"), nullptr, nullptr);
        view->resize(size);
        view->show();
        f->clock.runPending();
    }

    // One finished turn: the question and a reply of `lines` paragraphs.
    void turn(int i, int lines = 3)
    {
        chat->addUserMessage(QStringLiteral("Question %1").arg(i));
        QString answer;
        for (int l = 0; l < lines; ++l)
            answer += QStringLiteral("Answer %1 paragraph %2 with some words to fill the line.\n\n").arg(i).arg(l);
        chat->processStreamChunk(answer);
        chat->endStreamingResponse();
        f->clock.advance(2000);
    }

    // Plays the main queue and lets a running scroll finish.
    void settle()
    {
        for (int i = 0; i < 50; ++i) {
            f->clock.advance(20);
            frames->advanceBy(20);
            if (!view->messageList()->isScrollInFlight())
                break;
        }
        QVERIFY(!view->messageList()->isScrollInFlight());
        f->clock.advance(20);
    }

    void wheelUp(int notches)
    {
        ChatMessageList *list = view->messageList();
        const QPointF at(list->viewport()->width() / 2.0, 50);
        QWheelEvent e(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &e);
        f->clock.runPending();
    }

    bool atBottom() const { return view->messageList()->offset() == view->messageList()->maxOffset(); }

    // A streamed answer, its updates paced by what they cost: chunks of kChunk characters every
    // kChunkMs of stream time.
    static constexpr qint64 kChunkMs = 20;
    static constexpr qsizetype kChunk = 100;

    // One update shown by the streamed answer's view: when, and what it cost with its layout.
    struct Update {
        qint64 at = 0;
        qint64 costNs = 0;
    };

    // Work costs what a test says: each character the answer views' segments parse or lay out
    // costs a set time, so an update's cost is its work, the same on any machine.
    static qint64 work()
    {
        qint64 characters = 0;
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *text = qobject_cast<AnswerTextView *>(w))
                characters += text->segments().parsedLength() + text->segments().laidOutCharacters();
        }
        return characters;
    }

    // A chat view whose work costs `nsPerCharacter` a character, a turn open in it.
    void makeStreamingView(qint64 nsPerCharacter)
    {
        f->clock.setWorkClock([nsPerCharacter] { return work() * nsPerCharacter; });
        makeView();
        chat->addUserMessage(QStringLiteral("Question"));
        step(500);
    }

    // The answer view of a chat view's row that shows the message.
    static AnswerTextView *answerOf(ChatView &chatView, const ChatMessageData *message)
    {
        ChatMessageList *list = chatView.messageList();
        for (int r = 0; r < list->rowCount(); ++r) {
            MessageBubbleView *row = list->rowWidget(r);
            if (row && row->message() == message && row->contentView()->aiContent())
                return row->contentView()->aiContent()->answerView();
        }
        return nullptr;
    }

    qsizetype shownLength(const ChatMessageData *reply) const
    {
        AnswerTextView *text = answerOf(*view, reply);
        return text ? text->segments().length() : 0;
    }

    // The task's other chat (the side chat), when a test opens one beside the panel's.
    std::unique_ptr<ChatView> side;

    // What each chat view shows of the reply: how much of it, and where its plain end starts.
    std::vector<std::pair<qsizetype, qsizetype>> shownBy(const ChatMessageData *reply) const
    {
        std::vector<std::pair<qsizetype, qsizetype>> shown;
        for (ChatView *chatView : {view.get(), side.get()}) {
            AnswerTextView *text = chatView ? answerOf(*chatView, reply) : nullptr;
            shown.emplace_back(text ? text->segments().length() : 0, text ? text->segments().plainFrom() : -1);
        }
        return shown;
    }

    // Virtual time on, a millisecond at a time, noting each update of the reply's views; then the
    // frame's events (the list's layout, the paint that shows an update). An update is charged
    // the work done with it until that paint.
    void step(qint64 ms, const ChatMessageData *reply = nullptr, std::vector<Update> *updates = nullptr)
    {
        for (qint64 i = 0; i < ms; ++i) {
            f->clock.advance(1);
            if (updates)
                observe(reply, *updates);
        }
        frames->advanceBy(ms);
        QCoreApplication::processEvents();
        if (updates)
            observe(reply, *updates);
        charging = false;
    }

    // What the reply's views showed at the last look, the work done by then, and whether work is
    // still the last update's. An update of either view is one: shown in one frame, two are one.
    std::vector<std::pair<qsizetype, qsizetype>> observedShown;
    qint64 observedWork = 0;
    bool charging = false;
    void observe(const ChatMessageData *reply, std::vector<Update> &updates)
    {
        const qint64 now = Scheduler::instance().workNs();
        if (auto shown = shownBy(reply); shown != observedShown) {
            observedShown = std::move(shown);
            updates.push_back({f->clock.monotonicMs(), 0});
            charging = true;
        }
        if (charging)
            updates.back().costNs += now - observedWork;
        observedWork = now;
    }

    // Streams the text at kChunk characters per kChunkMs, then lets the time the last held update
    // needs pass; returns the updates the reply's view showed.
    std::vector<Update> stream(const QString &text, ChatMessageData **replyOut = nullptr)
    {
        ChatMessageData *reply = chat->streamingMessage();
        if (replyOut)
            *replyOut = reply;
        std::vector<Update> updates;
        observedShown = shownBy(reply);
        observedWork = Scheduler::instance().workNs();
        for (qsizetype at = 0; at < text.size(); at += kChunk) {
            chat->processStreamChunk(text.mid(at, kChunk));
            observe(reply, updates);
            step(kChunkMs, reply, &updates);
        }
        step(2000, reply, &updates);
        return updates;
    }

    static qint64 waitAfter(const Update &u) { return (UpdatePacer::kWaitFactor * u.costNs + 999'999) / 1'000'000; }

private Q_SLOTS:
    void init()
    {
        frames = std::make_unique<ManualAnimationDriver>();
        f = std::make_unique<ChatFixture>();
    }
    void cleanup()
    {
        side.reset();
        view.reset();
        chat.reset();
        f.reset();
        frames.reset();
    }

    void bubbleSidesAndStatus_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("userSide");
        QTest::addColumn<int>("body");
        QTest::addColumn<QString>("answerLine");
        QTest::addColumn<QString>("toolIcon");
        using B = MessageContentView::Body;
        QTest::newRow("user") << "user" << int(MessageType::User) << "" << false << true << int(B::User) << "" << "";
        QTest::newRow("sender User in another case") << "User" << int(MessageType::User) << "" << false << false << int(B::User) << "" << "";
        QTest::newRow("user sender, answer type") << "user" << int(MessageType::Ai) << "" << false << true << int(B::AI) << "Step 1" << "";
        QTest::newRow("answer") << "ai" << int(MessageType::Ai) << "" << false << false << int(B::AI) << "Step 1" << "";
        QTest::newRow("thinking") << "ai" << int(MessageType::Ai) << "Thinking..." << true << false << int(B::AI) << "Thinking" << "";
        QTest::newRow("thinking done") << "ai" << int(MessageType::Ai) << "Thinking Completed" << false << false << int(B::AI)
                                       << "Thinking Completed" << "";
        QTest::newRow("tool loading") << "tool_response" << int(MessageType::ToolResponse) << "" << true << false << int(B::None)
                                      << "" << "app.badge.fill";
        QTest::newRow("tool done") << "tool_response" << int(MessageType::ToolResponse) << "" << false << false << int(B::None)
                                   << "" << "checkmark.circle.fill";
        QTest::newRow("html waiting") << "ai" << int(MessageType::Html) << "" << false << false << int(B::AI) << "" << "";
    }

    void bubbleSidesAndStatus()
    {
        QFETCH(QString, sender);
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(bool, loading);
        QFETCH(bool, userSide);
        QFETCH(int, body);
        QFETCH(QString, answerLine);
        QFETCH(QString, toolIcon);
        ChatMessageData *m = nullptr;
        switch (MessageType(type)) {
        case MessageType::User: m = ChatMessageData::withUserTextMessage(sender, QStringLiteral("<b>hi</b> *there*"), f->clock.now(), nullptr); break;
        case MessageType::Ai:
            m = ChatMessageData::withAiActionTitle(sender, title.isEmpty() ? std::nullopt : std::optional<QString>(title),
                                                   AIReplyStatus::InProgress, std::nullopt, f->clock.now(), nullptr);
            m->setAiFinalReplyText(QStringLiteral("**Answer** text"));
            break;
        case MessageType::ToolResponse: m = ChatMessageData::withToolResponseContent(QStringLiteral("gmail-_-send"), QStringLiteral("[1]"), QStringLiteral("Gmail"), f->clock.now(), nullptr); break;
        case MessageType::Html: m = ChatMessageData::withHtmlContent(std::nullopt, f->clock.now(), nullptr); break;
        }
        m->setParent(this);
        m->setSender(sender);
        m->setMessageType(MessageType(type));
        const std::optional<int> number = MessageType(type) == MessageType::Ai && answerLine.startsWith(QLatin1String("Step"))
            ? std::optional<int>(1) : std::nullopt;
        MessageBubbleViewModel vm(m, number, loading, nullptr);
        MessageBubbleView bubble(m, number, loading, &vm);
        bubble.resize(336, bubble.heightForWidth(336));
        bubble.show();
        f->clock.runPending();

        QCOMPARE(bubble.alignedToUserSide(), userSide);
        QCOMPARE(int(bubble.contentView()->body()), body);
        QCOMPARE(bubble.statusView()->answerText(), answerLine);
        QCOMPARE(bubble.statusView()->toolIconName(), toolIcon);
        QCOMPARE(bubble.statusView()->hasToolRow(), !toolIcon.isEmpty());
        if (!toolIcon.isEmpty())
            QVERIFY(bubble.statusView()->toolText().contains(QLatin1String("Gmail")));
        if (UserMessageContentView *user = bubble.contentView()->userContent()) {
            // The user's text is shown as typed: nothing in it is markup.
            QCOMPARE(user->textView()->document()->toPlainText(), QStringLiteral("<b>hi</b> *there*"));
            const QRect card = user->geometry();
            QVERIFY(userSide ? card.right() == bubble.width() - 1 : card.left() == 0);
            QVERIFY(card.width() < bubble.width());
        }
        if (AIMessageContentView *ai = bubble.contentView()->aiContent()) {
            const bool thinking = title.startsWith(QLatin1String("Thinking"));
            QCOMPARE(bubble.contentView()->heightForWidth(336) == 0, thinking);
            if (!thinking && MessageType(type) == MessageType::Ai)
                QCOMPARE(ai->answerView()->toPlainText(), QStringLiteral("Answer text"));
            if (MessageType(type) == MessageType::Html)
                QCOMPARE(ai->answerView()->toPlainText(), QStringLiteral("I'm creating your app... Give me a moment"));
        }
    }

    void copyRowFeedback()
    {
        ChatMessageData *m = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, AIReplyStatus::FinishedSuccessfully,
                                                                std::nullopt, f->clock.now(), nullptr);
        m->setParent(this);
        m->setAiFinalReplyText(QStringLiteral("Some **answer**"));
        MessageBubbleViewModel vm(m, 1, false, nullptr);
        CopyButtonView row(&vm);
        QCOMPARE(row.label(), QStringLiteral("Copy"));
        row.button()->click();
        QCOMPARE(row.label(), QStringLiteral("Copied"));
        QCOMPARE(row.imageName(), QStringLiteral("btn_copy-success"));
        f->clock.advance(1000);
        row.button()->click(); // a second copy within the feedback
        f->clock.advance(500);
        QCOMPARE(row.label(), QStringLiteral("Copy")); // 1.5 s after the first copy
        QCOMPARE(row.imageName(), QStringLiteral("btn_copy"));
    }

    void onlyVisibleRowsAreLaidOut()
    {
        makeView();
        for (int i = 0; i < 40; ++i)
            turn(i);
        settle();
        ChatMessageList *list = view->messageList();
        QCOMPARE(list->rowCount(), 80);
        QVERIFY(atBottom());
        const int laid = list->laidOutRowCount();
        QVERIFY2(laid > 0 && laid < 15, qPrintable(QString::number(laid)));
        QVERIFY(list->rowWidget(79));
        QVERIFY(!list->rowWidget(0));
        // Every widget lies in the visible band.
        for (int r = 0; r < list->rowCount(); ++r) {
            if (MessageBubbleView *w = list->rowWidget(r))
                QVERIFY(w->geometry().intersects(list->viewport()->rect()));
        }

        // Scrolling to the top swaps the rows; a row that comes back keeps its view model.
        MessageBubbleViewModel *lastVm = list->rowViewModel(79);
        list->setOffset(0);
        QVERIFY(list->rowWidget(0));
        QVERIFY(!list->rowWidget(79));
        QCOMPARE(list->rowViewModel(79), lastVm);
        QVERIFY(list->laidOutRowCount() < 15);
        // The measured rows now sit where their text needs: the first question at the top.
        QCOMPARE(list->rowRect(0).top(), ChatMessageList::kTopPadding);
    }

    void longAnswerLaysOutOnlyWhatIsOnScreen()
    {
        // One answer far taller than the view: opening it at the bottom lays out only the
        // segments on screen, and scrolling up lays out only what comes into view.
        makeView(QSize(376, 500));
        chat->addUserMessage(QStringLiteral("Question"));
        QString answer;
        for (int i = 0; i < 150; ++i)
            answer += QStringLiteral("## Part %1\n\nParagraph %1 with **bold** words that wrap over a few lines of the chat.\n\n- a %1\n- b %1\n\n").arg(i);
        chat->processStreamChunk(answer);
        chat->endStreamingResponse();
        f->clock.advance(2000);
        view = std::make_unique<ChatView>(chat.get(), nullptr, f->task, QStringLiteral("panel"), nullptr, nullptr);
        view->resize(376, 500);
        view->show();
        ChatMessageList *list = view->messageList();
        list->relayout();
        list->setOffset(list->maxOffset());
        settle(); // the chat's own scroll to the bottom on opening ends first
        const int replyRow = list->rowCount() - 1;
        MessageBubbleView *reply = list->rowWidget(replyRow);
        QVERIFY(reply && reply->contentView()->aiContent());
        AnswerTextView *text = reply->contentView()->aiContent()->answerView();
        AnswerSegments &segments = text->segments();
        QVERIFY(segments.count() >= 400);
        auto built = [&segments] {
            int n = 0;
            for (int i = 0; i < segments.count(); ++i)
                n += segments.isBuilt(i) ? 1 : 0;
            return n;
        };
        QVERIFY2(built() > 0 && built() < 40, qPrintable(QString::number(built())));
        QVERIFY(segments.isBuilt(segments.count() - 1));
        QVERIFY(!segments.isBuilt(segments.count() / 2));

        // Scrolling up lays out the segments that come into view, never the whole answer.
        for (int step = 0; step < 40; ++step) {
            list->setOffset(list->offset() - 150);
            QCoreApplication::sendPostedEvents();
        }
        QVERIFY2(built() < segments.count() / 2, qPrintable(QString::number(built())));
    }

    void streamedAnswerUpdatesOneRow()
    {
        makeView();
        for (int i = 0; i < 3; ++i)
            turn(i, 1);
        chat->addUserMessage(QStringLiteral("Long one"));
        f->clock.advance(50);
        settle();
        ChatMessageList *list = view->messageList();
        const int replyRow = list->rowCount() - 1;
        // What a row's text has been through: its document's edits, or its segments' layouts and edits.
        auto stamp = [](MessageBubbleView *w) {
            if (UserMessageContentView *user = w->contentView()->userContent())
                return QString::number(user->textView()->document()->revision());
            AnswerSegments &segments = w->contentView()->aiContent()->answerView()->segments();
            QString out = QString::number(segments.layoutCount());
            for (int i = 0; i < segments.count(); ++i)
                out += QLatin1Char(',') + (segments.isBuilt(i) ? QString::number(segments.document(i)->revision()) : QString());
            return out;
        };
        QList<MessageBubbleView *> others;
        QStringList revisions;
        for (int r = 0; r < replyRow; ++r) {
            if (MessageBubbleView *w = list->rowWidget(r)) {
                if (w->contentView()->userContent() || w->contentView()->aiContent()) {
                    others << w;
                    revisions << stamp(w);
                }
            }
        }
        QVERIFY(others.size() >= 2);
        for (int i = 0; i < 10; ++i) {
            chat->processStreamChunk(QStringLiteral("Chunk %1 of the answer.\n\n").arg(i));
            f->clock.advance(100);
        }
        MessageBubbleView *reply = list->rowWidget(replyRow);
        QVERIFY(reply && reply->contentView()->aiContent());
        QVERIFY(reply->contentView()->aiContent()->answerView()->toPlainText().contains(QLatin1String("Chunk 9")));
        for (int i = 0; i < others.size(); ++i) {
            if (list->rowWidget(list->rowCount() - 1) && others[i]->isVisible())
                QCOMPARE(stamp(others[i]), revisions[i]);
        }
    }

    void autoScrollFollowsAndStopsWhenUserScrollsAway()
    {
        makeView(QSize(376, 400));
        for (int i = 0; i < 6; ++i)
            turn(i);
        settle();
        QVERIFY(atBottom());
        chat->addUserMessage(QStringLiteral("Stream please"));
        f->clock.advance(50);
        settle();
        QVERIFY(atBottom());
        QVERIFY(view->shouldAutoScroll());

        // Every growth of the answer follows the bottom.
        for (int i = 0; i < 5; ++i) {
            chat->processStreamChunk(QStringLiteral("Line %1 of a growing answer with enough words.\n\n").arg(i));
            f->clock.advance(100);
            settle();
            QVERIFY2(atBottom(), qPrintable(QStringLiteral("chunk %1").arg(i)));
            QVERIFY(!view->userInterruptedAutoScroll());
        }

        // The user scrolls up: the anchor leaves, auto-scroll stops, the anchor shrinks.
        wheelUp(6);
        QVERIFY(!view->messageList()->isAnchorVisible());
        QVERIFY(view->userInterruptedAutoScroll());
        QVERIFY(!view->shouldAutoScroll());
        QCOMPARE(view->bottomSpacerHeight(), 10);
        const int held = view->messageList()->offset();
        for (int i = 0; i < 3; ++i) {
            chat->processStreamChunk(QStringLiteral("More text %1 arriving while reading.\n\n").arg(i));
            f->clock.advance(100);
            settle();
            QCOMPARE(view->messageList()->offset(), held);
        }

        // Back at the bottom the anchor appears and clears the interruption.
        view->messageList()->setOffset(view->messageList()->maxOffset());
        f->clock.runPending();
        QVERIFY(!view->userInterruptedAutoScroll());
        QVERIFY(view->shouldAutoScroll());
        chat->processStreamChunk(QStringLiteral("And the list follows again.\n\n"));
        f->clock.advance(100);
        settle();
        QVERIFY(atBottom());

        // The end scrolls once more, then 0.3 s later disarms and shrinks the anchor.
        chat->endStreamingResponse();
        f->clock.advance(100);
        QVERIFY(view->shouldAutoScroll());
        f->clock.advance(300);
        QVERIFY(!view->shouldAutoScroll());
        frames->advanceBy(1000);
        QCOMPARE(view->messageList()->bottomSpacerHeight(), 10);
    }

    void inputPanelHeightAndHiding()
    {
        makeView();
        QWidget panel;
        panel.setFixedHeight(120);
        view->setInputPanel(&panel);
        QCOMPARE(view->inputAreaHeight(), 0.0); // on the next main-thread turn
        f->clock.runPending();
        QCOMPARE(view->inputAreaHeight(), 96.0);
        QCOMPARE(view->messageList()->bottomPadding(), 96);
        QCOMPARE(panel.geometry().bottom(), view->messageList()->geometry().bottom() + 16);
        panel.setFixedHeight(150);
        f->clock.runPending();
        QCOMPARE(view->inputAreaHeight(), 120.0);

        // Hiding the chat leaves the microphone mode and fades the view out at 0.9.
        QSignalSpy cancel(view.get(), &ChatView::cancelMicrophoneModeRequested);
        view->setChatVisible(true);
        frames->advanceBy(3000);
        QCOMPARE(view->animationOpacity(), 1.0);
        view->setChatVisible(false);
        QCOMPARE(cancel.size(), 1);
        frames->advanceBy(3000);
        QCOMPARE(view->animationOpacity(), 0.0);
        QCOMPARE(view->animationScale(), 0.9);
        panel.setParent(nullptr);
    }

    // The input panel's fill is translucent: whatever the list drew beneath it would show through
    // it and between its controls. The panel's area must look the same with the list as without
    // it, at the end of the list, scrolled off the end, and while an answer streams in.
    void nothingOfTheListUnderTheInputPanel_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("at rest at the end") << "end";
        QTest::newRow("at rest scrolled up") << "up";
        QTest::newRow("streaming") << "streaming";
    }
    void nothingOfTheListUnderTheInputPanel()
    {
        QFETCH(QString, state);
        makeView(QSize(376, 500));
        ChatInputPanel *panel = new ChatInputPanel(chat.get(), nullptr, f->task, QStringLiteral("panel"));
        view->setInputPanel(panel);
        // A tall panel (a long message typed) covers more of the list than its 0.8 inset.
        chat->setMessageText(QString(400, u'w'));
        frames->advanceBy(1000);
        f->clock.runPending();
        QString code = QStringLiteral("```\n");
        for (int l = 0; l < 60; ++l)
            code += QStringLiteral("%1 ██████████████████████████████\n").arg(l);
        for (int i = 0; i < 3; ++i) {
            chat->addUserMessage(QStringLiteral("Question %1").arg(i));
            chat->processStreamChunk(code + QStringLiteral("```\n\nThe end ████████."));
            chat->endStreamingResponse();
            f->clock.advance(2000);
        }
        settle();
        frames->advanceBy(3000);
        ChatMessageList *list = view->messageList();
        if (state == QLatin1String("up")) {
            list->setOffset(list->maxOffset() - 350);
        } else if (state == QLatin1String("streaming")) {
            chat->addUserMessage(QStringLiteral("More"));
            chat->processStreamChunk(code);
            f->clock.advance(100); // the list is on its way down, the new lines below its end
        }
        QCoreApplication::sendPostedEvents();
        list->relayout();
        QVERIFY(list->laidOutRowCount() > 0);
        const QRect area = panel->geometry();
        const QImage with = view->grab().toImage();
        list->hide();
        const QImage without = view->grab().toImage();
        list->show();
        QCOMPARE(with.copy(area), without.copy(area));
        if (state == QLatin1String("end")) {
            // And the answer's end is not lost under the panel: it stands above the panel's top.
            const int row = list->rowCount() - 1;
            const int rowBottom = list->rowRect(row).bottom() - list->offset() + list->y();
            QVERIFY2(rowBottom < area.top(), qPrintable(QStringLiteral("%1 %2").arg(rowBottom).arg(area.top())));
        }
        view->setInputPanel(nullptr);
        delete panel;
    }

    void emptyChatShowsOnlyTheAnchor()
    {
        makeView();
        QCOMPARE(view->lastMessageTextKey(), QString());
        QCOMPARE(view->messageList()->rowCount(), 0);
        QVERIFY(view->messageList()->isAnchorVisible());
    }

    void tablesDrawnFromPicturesReadAsDrawn()
    {
        // A table's segments are copied from pictures once drawn: what shows must be what
        // drawing them now shows, all through a stream: pieces come and go as the table grows,
        // and a reference definition at the end builds the pieces that use it again in place.
        QString answer = QStringLiteral("Intro\n\n| Company | Sector | Year | Site |\n|---|---|---|---|\n");
        for (int i = 0; i < 120; ++i)
            answer += QStringLiteral("| Company %1 | %2 | %3 | [site][s] |\n").arg(i).arg(i % 3 ? "Retail" : "Energy").arg(1950 + i);
        answer += QStringLiteral("\nThat is all.\n\n[s]: https://example.com\n");
        // Both views take the same texts; the first is drawn twice after each, the second only
        // where they are compared, so its pictures are never older than the text.
        AnswerTextView streamed;
        AnswerTextView compared;
        QString shownText;
        for (qsizetype at = 0, update = 0; at < answer.size(); ++update) {
            at = std::min(answer.size(), at + 100);
            const qsizetype unchanged = shownText.size();
            shownText = answer.left(at);
            streamed.setMarkdown(shownText, unchanged);
            compared.setMarkdown(shownText, unchanged);
            const QImage image = drawnAt(streamed, 420, 2);
            if (update % 10 == 9 || at == answer.size())
                QCOMPARE(image, drawnAt(compared, 420, 1));
        }
        QVERIFY(streamed.segments().count() >= 3);
    }

    void widePicturesFollowTheViewsWidth()
    {
        // A table wider than the view is kept as a picture of what the view shows: once the view
        // is wider, the part that comes into view is drawn, as in a view opened at that width.
        QString answer = QStringLiteral("Intro\n\n|");
        for (int c = 0; c < 30; ++c)
            answer += QStringLiteral(" Column %1 |").arg(c);
        answer += QStringLiteral("\n|") + QStringLiteral("---|").repeated(30) + QLatin1Char('\n');
        for (int r = 0; r < 40; ++r)
            answer += QStringLiteral("| row %1 |").arg(r).repeated(30) + QLatin1Char('\n');
        answer += QStringLiteral("\nThat is all.\n");
        AnswerTextView resized;
        resized.setMarkdown(answer);
        drawnAt(resized, 300, 2);
        AnswerTextView opened;
        opened.setMarkdown(answer);
        const QImage wide = drawnAt(opened, 700, 1);
        QVERIFY(resized.segments().count() >= 3);
        QCOMPARE(drawnAt(resized, 700, 1), wide);
    }

    void picturesFollowTheColumnsAlone()
    {
        // A later row needs a column wider: the rows above, already drawn into pictures, are
        // drawn again in the table's new columns, though each piece keeps its size (the table
        // stays narrower than the view and no cell wraps).
        QString answer = QStringLiteral("Intro\n\n| # | Name | Note |\n|---|---|---|\n");
        for (int r = 1; r <= 40; ++r)
            answer += QStringLiteral("| %1 | ab | x |\n").arg(r);
        AnswerTextView streamed;
        streamed.setMarkdown(answer);
        const QImage before = drawnAt(streamed, 420, 2);
        QVERIFY(streamed.segments().count() >= 4);
        QTextDocument *firstRows = streamed.segments().document(2);
        const QSizeF size = firstRows->size();
        const qsizetype unchanged = answer.size();
        answer += QStringLiteral("| 41 | a much longer name | x |\n");
        streamed.setMarkdown(answer, unchanged);
        const QImage after = drawnAt(streamed, 420, 2);
        QCOMPARE(streamed.segments().document(2), firstRows);
        QCOMPARE(firstRows->size(), size);
        AnswerTextView opened;
        opened.setMarkdown(answer);
        QCOMPARE(after, drawnAt(opened, 420, 1));
        const QRect rows(0, streamed.segmentTop(2), 420, streamed.segmentTop(3) - streamed.segmentTop(2));
        QVERIFY(after.copy(rows) != before.copy(rows)); // its columns did move
    }

    void wideTablePicturesWhatChanged()
    {
        // A table far wider than the view streams in, drawn twice after each update: an update
        // draws into pictures only the rows it changed, only as wide as the view shows them. (A
        // picture of a whole wide row costs drawing all its cells at each update.) Only a change
        // of the table's columns, with its first rows, draws again all that is shown.
        QString answer = QStringLiteral("Intro\n\n|");
        for (int c = 0; c < 60; ++c)
            answer += QStringLiteral(" C%1 |").arg(c);
        answer += QStringLiteral("\n|") + QStringLiteral("---|").repeated(60) + QLatin1Char('\n');
        for (int r = 0; r < 24; ++r) {
            answer += QLatin1Char('|');
            for (int c = 0; c < 60; ++c)
                answer += QChar(u'a' + (r + c) % 26) + QLatin1Char('|');
            answer += QLatin1Char('\n');
        }
        constexpr int width = 352;
        AnswerTextView view;
        QStringList over;
        for (qsizetype at = 0; at < answer.size();) {
            const qsizetype unchanged = at;
            at = std::min(answer.size(), at + 100);
            view.setMarkdown(answer.left(at), unchanged);
            const qint64 before = view.pictureArea();
            drawnAt(view, width, 2);
            qint64 changed = 0; // the segments it changed, as wide as the view
            for (int i = view.segments().firstChanged(); i < view.segments().count(); ++i)
                changed += qint64(width) * qCeil(view.segments().document(i)->size().height());
            if (view.pictureArea() - before > changed)
                over << QStringLiteral("%1: %2 pixels pictured for %3 changed").arg(at).arg(view.pictureArea() - before).arg(changed);
        }
        const qreal extent = view.segments().extent(1);
        QVERIFY2(extent > 4 * width, qPrintable(QString::number(extent)));
        QVERIFY(view.segments().count() > 20);
        QVERIFY2(over.size() <= 2, qPrintable(over.join(QLatin1Char('\n'))));

        // Scrolled sideways to its end and back, it draws each part of it once.
        const qint64 streamed = view.pictureArea();
        while (view.scrollBy(1, width / 3) && view.shift(1) < extent - width)
            view.grab();
        while (view.shift(1) > 0 && view.scrollBy(1, -width / 3))
            view.grab();
        const qint64 scrolled = view.pictureArea() - streamed;
        QVERIFY2(scrolled <= qint64(extent) * view.height(),
                 qPrintable(QStringLiteral("%1 pixels pictured for %2 shown").arg(scrolled).arg(qint64(extent) * view.height())));
    }

    void updatesWaitForTheStreamToRunTwiceTheirCost_data()
    {
        QTest::addColumn<qint64>("nsPerCharacter");
        QTest::addColumn<bool>("held");
        QTest::newRow("cheap: each update when its chunk comes") << qint64(1) << false;
        QTest::newRow("dear: updates held back") << qint64(100'000) << true;
    }

    void updatesWaitForTheStreamToRunTwiceTheirCost()
    {
        // After an update that cost t, the next is shown when the stream has run 2t, or at the
        // next chunk if that comes later: never sooner, never later; the last text is shown
        // without another chunk. A cheap update is shown when its chunk comes.
        QFETCH(qint64, nsPerCharacter);
        QFETCH(bool, held);
        makeStreamingView(nsPerCharacter);
        QString text;
        for (int i = 0; text.size() < 6000; ++i)
            text += QStringLiteral("Paragraph %1 of the answer, with words enough to wrap over a line or two.\n\n").arg(i);
        text.truncate(text.size() / kChunk * kChunk); // whole chunks: each is shown when it comes
        text.back() = QLatin1Char('.');
        QCOMPARE(TextProcessingService::formatForMarkdown(text), text); // shown as it is stored
        const qint64 start = f->clock.monotonicMs();
        ChatMessageData *reply = nullptr;
        const std::vector<Update> updates = stream(text, &reply);
        QCOMPARE(shownLength(reply), text.size());
        const qint64 lastChunk = start + (text.size() - 1) / kChunk * kChunkMs;
        qsizetype heldBack = 0;
        for (size_t i = 1; i < updates.size(); ++i) {
            const Update &before = updates[i - 1];
            // The first chunk after the update before, if one came after it.
            const qint64 chunk = start + ((before.at - start) / kChunkMs + 1) * kChunkMs;
            const qint64 due = std::max(before.at + waitAfter(before), chunk <= lastChunk ? chunk : before.at);
            QCOMPARE(updates[i].at, due);
            heldBack += due > chunk ? 1 : 0;
        }
        QCOMPARE(heldBack > 0, held);
        if (!held)
            QCOMPARE(qsizetype(updates.size()), (text.size() + kChunk - 1) / kChunk);
    }

    void twoChatsTakeTurns()
    {
        // The panel's chat and the side chat show the same streaming answer: an update of either
        // is followed by the wait for it (twice its cost) before the next of either, so the two
        // keep the GUI thread no busier than one, and never both update in one frame. Both show
        // all of it in the end.
        makeStreamingView(50'000);
        side = std::make_unique<ChatView>(chat.get(), nullptr, f->task, QStringLiteral("side"), nullptr, nullptr);
        side->resize(376, 600);
        side->show();
        step(500);
        // Only parsing costs: an update's cost is all done when it is shown, before the frame's
        // layout and paint, which would show it in either view before the other's timer fires.
        f->clock.setWorkClock([] {
            qint64 parsed = 0;
            for (QWidget *w : QApplication::allWidgets())
                if (auto *text = qobject_cast<AnswerTextView *>(w))
                    parsed += text->segments().parsedLength();
            return parsed * 50'000;
        });
        QString text;
        for (int i = 0; text.size() < 6000; ++i)
            text += QStringLiteral("Paragraph %1 of the answer, with words enough to wrap over a line or two.\n\n").arg(i);
        ChatMessageData *reply = nullptr;
        const std::vector<Update> updates = stream(text, &reply);
        QVERIFY(updates.size() > 5);
        for (size_t i = 1; i < updates.size(); ++i)
            QVERIFY2(updates[i].at >= updates[i - 1].at + waitAfter(updates[i - 1]),
                     qPrintable(QStringLiteral("update %1 at %2 ms, %3 ms after one that cost %4 ms")
                                    .arg(i)
                                    .arg(updates[i].at)
                                    .arg(updates[i].at - updates[i - 1].at)
                                    .arg(double(updates[i - 1].costNs) / 1e6)));
        for (ChatView *chatView : {view.get(), side.get()})
            QCOMPARE(answerOf(*chatView, reply)->segments().length(), text.size());
    }

    void costlyEndShownAsPlainUntilTheAnswerEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("its end") << "end";
        QTest::newRow("a stop") << "stop";
        QTest::newRow("an error") << "error";
    }

    void costlyEndShownAsPlainUntilTheAnswerEnds()
    {
        // A code block's one line, which no cut splits (a code block is cut at its lines): an
        // update parses and lays out all of it again. An end of a little over the plain end's
        // least length costs the frame budget. No update holds the GUI thread past twice the
        // budget, at most one past it: from there the end is plain text, which reads, selects
        // and copies as written; a chat opened meanwhile shows all of it at once; the answer's end
        // (however it ends) formats the whole answer, once.
        QFETCH(QString, ending);
        const qint64 nsPerCharacter = UpdatePacer::kFrameBudgetNs / (2 * (UpdatePacer::kPlainEndMinimum + 1024));
        makeStreamingView(nsPerCharacter);
        const QString head = QStringLiteral("Here is the key you asked for.\n\n");
        QString line;
        for (int i = 0; i < 16000; ++i)
            line += QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_")[(i * 7 + i / 61) % 64];
        const QString text = head + QStringLiteral("```\n") + line;
        ChatMessageData *reply = nullptr;
        const std::vector<Update> updates = stream(text, &reply);
        int overBudget = 0;
        for (const Update &u : updates) {
            QVERIFY2(u.costNs <= 2 * UpdatePacer::kFrameBudgetNs, qPrintable(QString::number(u.costNs / 1'000'000)));
            overBudget += u.costNs > UpdatePacer::kFrameBudgetNs ? 1 : 0;
        }
        QVERIFY2(overBudget <= 1, qPrintable(QString::number(overBudget)));

        AnswerTextView *answer = answerOf(*view, reply);
        QVERIFY(answer);
        QCOMPARE(answer->segments().plainFrom(), head.size());
        QVERIFY(answer->toPlainText().endsWith(line.right(500)));
        answer->selectAll();
        QCOMPARE(answer->selectedText(), text);
        std::unique_ptr<QMimeData> copied(answer->selectionMimeData());
        QCOMPARE(copied->text(), text);
        {
            ChatView opened(chat.get(), nullptr, f->task, QStringLiteral("side"), nullptr, nullptr);
            opened.resize(376, 600);
            opened.show();
            opened.messageList()->relayout();
            opened.messageList()->setOffset(opened.messageList()->maxOffset());
            AnswerTextView *other = answerOf(opened, reply);
            QVERIFY(other);
            QCOMPARE(other->segments().length(), text.size());
        }

        // The end is shown as it comes (a stop when the chat finalises it), no time later.
        const qint64 parsed = answer->segments().parsedLength();
        if (ending == QLatin1String("end")) {
            chat->endStreamingResponse();
        } else if (ending == QLatin1String("stop")) {
            chat->stopStreaming();
            f->clock.advance(1000);
        } else {
            chat->processStreamChunk(QStringLiteral("❌ Error: the service went away"));
        }
        QVERIFY(reply->aiReplyStatus()
                == (ending == QLatin1String("end") ? AIReplyStatus::FinishedSuccessfully : AIReplyStatus::FinishedWithError));
        answer = answerOf(*view, reply);
        QVERIFY(answer);
        AnswerSegments &segments = answer->segments();
        QCOMPARE(segments.plainFrom(), qsizetype(-1));
        const QString formatted = TextProcessingService::formatForMarkdown(reply->aiFinalReplyText().value_or(QString()));
        QCOMPARE(AnswerReading::read(segments), AnswerReading::readWhole(formatted));
        QVERIFY2(segments.parsedLength() - parsed <= formatted.size(),
                 qPrintable(QStringLiteral("%1 parsed for %2").arg(segments.parsedLength() - parsed).arg(formatted.size())));
    }

    void tablesShowAsTablesOnceComplete()
    {
        // A guide of 24 tables after two of 250 rows streams into the chat under the paced bound
        // (work costing what it parses and lays out, enough that updates are held back): each
        // table is shown as a table once the block after it has begun, none is ever shown as its
        // source or plain; once the answer has ended every table is one, and the answer reads as
        // the whole text built at once.
        makeStreamingView(10'000);
        const TableGuide::Guide guide = TableGuide::answer(2, 24);
        QCOMPARE(TextProcessingService::formatForMarkdown(guide.text), guide.text); // shown as it is stored
        ChatMessageData *reply = chat->streamingMessage();
        std::vector<Update> updates;
        observedShown = shownBy(reply);
        observedWork = Scheduler::instance().workNs();
        int heldBack = 0;
        for (qsizetype at = 0; at < guide.text.size(); at += kChunk) {
            chat->processStreamChunk(guide.text.mid(at, kChunk));
            observe(reply, updates);
            step(kChunkMs, reply, &updates);
            AnswerTextView *answer = answerOf(*view, reply);
            QVERIFY(answer);
            AnswerSegments &segments = answer->segments();
            QCOMPARE(segments.plainFrom(), qsizetype(-1));
            const qsizetype shown = segments.length();
            heldBack += shown < std::min(guide.text.size(), at + kChunk) ? 1 : 0;
            const int complete = int(std::count_if(guide.complete.cbegin(), guide.complete.cend(), [shown](qsizetype c) { return c < shown; }));
            const auto [tables, sources] = TableGuide::shown(segments);
            QVERIFY2(tables >= complete && sources == 0,
                     qPrintable(QStringLiteral("%1 of %2 characters shown: %3 tables of %4 complete, %5 as source")
                                    .arg(shown)
                                    .arg(at + kChunk)
                                    .arg(tables)
                                    .arg(complete)
                                    .arg(sources)));
        }
        QVERIFY2(heldBack > 0, "no update was held back: the bound was not met");
        chat->endStreamingResponse();
        AnswerSegments &segments = answerOf(*view, reply)->segments();
        QCOMPARE(TableGuide::shown(segments), std::make_pair(guide.tables, 0));
        QCOMPARE(AnswerReading::read(segments), AnswerReading::readWhole(guide.text));
    }

    void chatOpenedMidwayStartsUnderTheBound_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("beside the panel's chat") << true;
        QTest::newRow("after the panel's chat closed") << false;
    }

    void chatOpenedMidwayStartsUnderTheBound()
    {
        // A chat opened while an answer streams, half of it come: parsing that half at once costs
        // several frames. Its first update shows the half at once, as plain text, within a
        // frame's budget; its next ones format it a part at a time, each within the budget, and
        // it has caught up before the answer ends, which it shows formatted as the whole.
        QFETCH(bool, beside);
        constexpr qint64 nsPerCharacter = 4000;
        makeStreamingView(nsPerCharacter);
        QString text;
        for (int i = 0; text.size() < 60'000; ++i)
            text += QStringLiteral("Paragraph %1 of the answer, with words enough to wrap over a line or two.\n\n").arg(i);
        text.truncate(text.size() / kChunk * kChunk);
        const qsizetype half = text.size() / 2 / kChunk * kChunk;
        QVERIFY(half * nsPerCharacter > 2 * UpdatePacer::kFrameBudgetNs);
        ChatMessageData *reply = nullptr;
        stream(text.left(half), &reply);
        const qsizetype shown = shownLength(reply);
        if (!beside)
            view.reset();

        const qint64 before = Scheduler::instance().workNs();
        side = std::make_unique<ChatView>(chat.get(), nullptr, f->task, QStringLiteral("side"), nullptr, nullptr);
        side->resize(376, 600);
        side->show();
        side->messageList()->relayout();
        side->messageList()->setOffset(side->messageList()->maxOffset());
        QCoreApplication::processEvents();
        const qint64 opening = Scheduler::instance().workNs() - before;
        QVERIFY2(opening <= UpdatePacer::kFrameBudgetNs, qPrintable(QStringLiteral("%1 ms").arg(double(opening) / 1e6)));
        AnswerTextView *opened = answerOf(*side, reply);
        QVERIFY(opened);
        QCOMPARE(opened->segments().length(), shown);

        const std::vector<Update> updates = stream(text.mid(half));
        for (const Update &u : updates)
            QVERIFY2(u.costNs <= 2 * UpdatePacer::kFrameBudgetNs, qPrintable(QStringLiteral("%1 ms").arg(double(u.costNs) / 1e6)));
        QCOMPARE(opened->segments().plainFrom(), qsizetype(-1)); // caught up while the answer streams

        chat->endStreamingResponse();
        const QString formatted = TextProcessingService::formatForMarkdown(reply->aiFinalReplyText().value_or(QString()));
        QCOMPARE(AnswerReading::read(answerOf(*side, reply)->segments()), AnswerReading::readWhole(formatted));
    }
};

TAVO_TEST_MAIN(ChatViewTest)
#include "tst_chatview.moc"
