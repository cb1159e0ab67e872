#include "AnswerReading.h"
#include "ChatFixture.h"
#include "ManualAnimationDriver.h"
#include "TestMain.h"
#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/TextProcessingService.h"
#include "chat/ChatMessageList.h"
#include "chat/ChatView.h"
#include "chat/ChatViewModel.h"
#include "chat/MessageBubbleView.h"
#include "chat/MessageBubbleViewModel.h"
#include "chat/MessageContentView.h"
#include "chat/UpdatePacer.h"

#include <QApplication>
#include <QMimeData>

// A streamed answer in the real chat view, its updates paced by what they cost. Work costs what
// the test says on the scheduler's work clock: each character the answer views' segments parse
// or lay out costs a set time, so an update's cost is its work, the same on any machine.
class AnswerPacingTest : public QObject {
    Q_OBJECT

    static constexpr qint64 kChunkMs = 20;
    static constexpr qsizetype kChunk = 100;

    std::unique_ptr<ManualAnimationDriver> frames;
    std::unique_ptr<ChatFixture> f;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<ChatView> view;

    // One update shown by the streamed answer's view: when, and what it cost with its layout.
    struct Update {
        qint64 at = 0;
        qint64 costNs = 0;
    };

    static qint64 work()
    {
        qint64 characters = 0;
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *text = qobject_cast<AnswerTextView *>(w))
                characters += text->segments().parsedLength() + text->segments().laidOutCharacters();
        }
        return characters;
    }

    void makeView(qint64 nsPerCharacter)
    {
        f->clock.setWorkClock([nsPerCharacter] { return work() * nsPerCharacter; });
        chat = std::make_unique<ChatViewModel>(f->context, f->task, f->toolLookup());
        view = std::make_unique<ChatView>(chat.get(), nullptr, f->task, QStringLiteral("panel"), nullptr, nullptr);
        view->resize(376, 600);
        view->show();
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

    // Virtual time on, a millisecond at a time, noting each update of the reply's view; then the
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
        m_charging = false;
    }

    qsizetype m_observedLength = 0;
    qint64 m_observedWork = 0;
    bool m_charging = false;
    void observe(const ChatMessageData *reply, std::vector<Update> &updates)
    {
        const qint64 now = Scheduler::instance().workNs();
        if (const qsizetype length = shownLength(reply); length != m_observedLength) {
            m_observedLength = length;
            updates.push_back({f->clock.monotonicMs(), 0});
            m_charging = true;
        }
        if (m_charging)
            updates.back().costNs += now - m_observedWork;
        m_observedWork = now;
    }

    // Streams the text at kChunk characters per kChunkMs, then lets the time the last held update
    // needs pass; returns the updates the reply's view showed.
    std::vector<Update> stream(const QString &text, ChatMessageData **replyOut = nullptr)
    {
        ChatMessageData *reply = chat->streamingMessage();
        if (replyOut)
            *replyOut = reply;
        std::vector<Update> updates;
        m_observedLength = shownLength(reply);
        m_observedWork = Scheduler::instance().workNs();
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
        view.reset();
        chat.reset();
        f.reset();
        frames.reset();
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
        makeView(nsPerCharacter);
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
        makeView(nsPerCharacter);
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
        QCOMPARE(answer->selectedText(), answer->toPlainText());
        std::unique_ptr<QMimeData> copied(answer->selectionMimeData());
        QCOMPARE(copied->text(), answer->toPlainText());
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

        const qint64 parsed = answer->segments().parsedLength();
        if (ending == QLatin1String("end")) {
            chat->endStreamingResponse();
        } else if (ending == QLatin1String("stop")) {
            chat->stopStreaming();
            f->clock.advance(1000);
        } else {
            chat->processStreamChunk(QStringLiteral("❌ Error: the service went away"));
        }
        step(100);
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
};

TAVO_TEST_MAIN(AnswerPacingTest)
#include "tst_answer_pacing.moc"
