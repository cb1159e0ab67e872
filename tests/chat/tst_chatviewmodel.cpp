/*
 * Drives a ChatViewModel the way the stream coordinator does and checks both what it lists and
 * what it stores. The ChatFixture supplies the model context, the task, a virtual clock and a
 * recording tool lookup. Tests feed answer chunks, reasoning chunks and stop and end calls, then
 * advance the virtual clock so timed writes, reloads and the stop shield run. The shown list and
 * the stored rows are compared through one compact string form. Data-driven rows also run
 * WireTextDecoder alone, splitting the wire at every position.
 */
#include "ChatFixture.h"
#include "TestMain.h"
#include "chat/ChatViewModel.h"
#include "chat/WireTextDecoder.h"
#include "Controller/mcp/ToolServices.h"
#include "model/TaskAppAssociationService.h"

#include <QScopeGuard>
#include <QSignalSpy>

namespace {

QString replyText(const ChatMessageData *m)
{
    return m ? m->aiFinalReplyText().value_or(QStringLiteral("<none>")) : QStringLiteral("<null>");
}

QString statusOf(const ChatMessageData *m)
{
    const auto s = m->aiReplyStatus();
    return s ? rawValue(*s) : QStringLiteral("<none>");
}

// Compact view of a list of messages: sender/type:text[status]
QStringList describe(const QList<ChatMessageData *> &messages)
{
    QStringList out;
    for (const ChatMessageData *m : messages) {
        QString text;
        // Picks the content field that matches the type; an AI message with an action title gets
        // it in parentheses before its reply text, as in "ai:(Thinking...)[in_progress]".
        switch (m->messageType()) {
        case MessageType::User:
            text = m->userTextMessage().value_or(QString());
            break;
        case MessageType::Ai:
            text = m->aiActionTitle() ? QStringLiteral("(%1)").arg(*m->aiActionTitle()) + m->aiFinalReplyText().value_or(QString())
                                      : m->aiFinalReplyText().value_or(QString());
            break;
        case MessageType::Html:
            text = m->htmlContent().value_or(QString());
            break;
        case MessageType::ToolResponse:
            text = m->toolResponseContent().value_or(QString());
            break;
        }
        // The raw type value, a colon and the text, e.g. "user:q" for a user message whose text is
        // q.
        QString line = rawValue(m->messageType()) + QLatin1Char(':') + text;
        // Only messages that carry a reply status get the bracketed suffix, so user rows never
        // show one.
        if (m->aiReplyStatus())
            line += QLatin1Char('[') + rawValue(*m->aiReplyStatus()) + QLatin1Char(']');
        out << line;
    }
    return out;
}

}

// The chat state of a task fed as the coordinator feeds it: chunk sequences in virtual time.
class ChatViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Declared after f, so on destruction the view model goes first and never outlives the context
    // and task it was built on.
    std::unique_ptr<ChatViewModel> vm;

    // With a gap, the clock also advances after the last chunk; with zero gap, every chunk lands
    // at one instant and no timer can fire between them.
    void feed(const QStringList &chunks, qint64 gapMs = 0)
    {
        for (const QString &c : chunks) {
            vm->processStreamChunk(c);
            if (gapMs)
                f->clock.advance(gapMs);
        }
    }

private Q_SLOTS:
    // Every test and every data row starts from a new fixture and view model; wireEscapesDecoded
    // also calls cleanup and init itself to get a clean chat for each cut.
    void init()
    {
        f = std::make_unique<ChatFixture>();
        vm = std::make_unique<ChatViewModel>(f->context, f->task, f->toolLookup());
    }
    void cleanup()
    {
        // The view model is dropped before the fixture whose context and task it holds.
        vm.reset();
        f.reset();
    }

    // A blank message adds nothing and keeps the draft. A non-blank one is kept as typed, not
    // trimmed, clears the draft and opens an in-progress AI placeholder that becomes the streaming
    // message.
    void userMessageOpensTurn()
    {
        vm->setMessageText(QStringLiteral("  hi "));
        vm->addUserMessage(QStringLiteral(" \n "));
        QVERIFY(vm->messages().isEmpty());
        QCOMPARE(vm->messageText(), QStringLiteral("  hi "));

        vm->addUserMessage(QStringLiteral("  hi "));
        QCOMPARE(vm->messageText(), QString());
        // Lets timers due within 20 ms run before the stored rows are read.
        f->clock.advance(20);
        QCOMPARE(describe(f->stored()), (QStringList{"user:  hi ", "ai:[in_progress]"}));
        QCOMPARE(describe(vm->messages()), describe(f->stored()));
        QCOMPARE(vm->streamingMessage(), vm->messages().last());
        // The placeholder is stamped after the question, so ordering by timestamp keeps the
        // question first.
        QVERIFY(vm->messages()[0]->timestamp() < vm->messages()[1]->timestamp());
    }

    // A first chunk waits 60 ms before it is written, and a burst is written once and raises
    // messageUpdated once.
    void placeholderFilledInBatches()
    {
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *placeholder = vm->streamingMessage();
        QSignalSpy updated(vm.get(), &ChatViewModel::messageUpdated);
        vm->processStreamChunk(QStringLiteral("Hello"));
        QCOMPARE(replyText(placeholder), QString());
        // At 59 ms nothing is written; the 60th millisecond writes "Hello".
        f->clock.advance(59);
        QCOMPARE(replyText(placeholder), QString());
        f->clock.advance(1);
        QCOMPARE(replyText(placeholder), QStringLiteral("Hello"));
        QCOMPARE(updated.size(), 1);

        // 250 characters at once are written at once.
        vm->processStreamChunk(QString(250, QLatin1Char('a')));
        // 5 characters of "Hello" plus the 250 just fed.
        QCOMPARE(replyText(placeholder).size(), 255);

        // Five chunks 1 ms apart, starting 10 ms after the last write: one write, 60 ms after it.
        f->clock.advance(10);
        // Trace: the last write is at T; chunks come at T+10 to T+14 and the clock stands at T+15
        // after the loop.
        for (int i = 0; i < 5; ++i) {
            vm->processStreamChunk(QString(10, QLatin1Char('b')));
            f->clock.advance(1);
        }
        QCOMPARE(replyText(placeholder).size(), 255);
        // T+59: still 255 characters.
        f->clock.advance(44);
        QCOMPARE(replyText(placeholder).size(), 255);
        f->clock.advance(1);
        // At T+60 all five chunks are written together: 255 + 5 × 10 = 305.
        QCOMPARE(replyText(placeholder).size(), 305);

        // A chunk 0.12 s or more after the last write is written at once.
        f->clock.advance(120);
        // Written immediately after the 120 ms gap: 305 + 1 = 306.
        vm->processStreamChunk(QStringLiteral("c"));
        QCOMPARE(replyText(placeholder).size(), 306);

        // Only one reply in the turn; nothing saved per batch is lost at the end.
        vm->endStreamingResponse();
        // Two stored rows, the question and the one placeholder, which end marks as finished
        // successfully.
        f->clock.advance(20);
        QCOMPARE(f->stored().size(), 2);
        QCOMPARE(statusOf(placeholder), QStringLiteral("finished_successfully"));
    }

    void blankChunksKeptInsideReply()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // Trace: "  \n" adds nothing, then "Para one." + "\n\n" + " " + "Para two." gives the
        // expected text, including the space before the second paragraph.
        feed({QStringLiteral("  \n"), QStringLiteral("Para one."), QStringLiteral("\n\n"), QStringLiteral(" "), QStringLiteral("Para two.")});
        vm->endStreamingResponse();
        // The leading blank chunk opens nothing; those inside the reply are its paragraph breaks.
        QCOMPARE(replyText(f->stored().last()), QStringLiteral("Para one.\n\n Para two."));
    }

    // The answer's text comes as the content of a JSON string; however the chunks cut it, the
    // reply holds the text it spells.
    void wireEscapesDecoded_data()
    {
        // The wire as it arrives, with JSON string escapes still in it.
        QTest::addColumn<QString>("wire");
        // The text the wire spells once every escape is decoded.
        QTest::addColumn<QString>("text");
        // Whether the whole wire, given at once, ends in what may be an escape's beginning.
        QTest::addColumn<bool>("endsHeld");
        // The wire is a raw string, so its backslash-quote and double backslash are JSON escapes;
        // the decoded code line keeps a literal backslash-n inside print("a\n").
        QTest::newRow("code with quotes and an escape of its own")
            << R"(Run:\n\n```python\nprint(\"a\\n\")\n```\nDone.)" << "Run:\n\n```python\nprint(\"a\\n\")\n```\nDone." << false;
        // A double backslash gives one backslash, an escaped slash gives a plain slash, and \t
        // gives a tab.
        QTest::newRow("backslashes, slash, tab") << R"(C:\\tmp\\x \/ a\tb)" << "C:\\tmp\\x / a\tb" << false;
        QTest::newRow("unicode and a pair") << R"(caf\u00e9 \ud83d\ude00)" << QString::fromUtf8("café 😀") << false;
        // Surrogate escapes without their partner are not decoded and stay as written.
        QTest::newRow("lone halves stay") << R"(a \ud83d b \ude00 c)" << R"(a \ud83d b \ude00 c)" << false;
        QTest::newRow("not an escape") << R"(a \x \u12 b)" << R"(a \x \u12 b)" << false;
        // A trailing backslash might begin an escape, so the decoder holds it back; flush returns
        // it as written.
        QTest::newRow("ends on a backslash") << R"(tail \)" << R"(tail \)" << true;
        QTest::newRow("ends on an escape's beginning") << R"(tail \u0)" << R"(tail \u0)" << true;
        // Digits of other scripts are no hexadecimal digits: nothing waits for them to complete.
        QTest::newRow("ends on digits of another script") << QString::fromUtf8("tail \\u\u0663\u0664")
                                                          << QString::fromUtf8("tail \\u\u0663\u0664") << false;
    }
    // Runs each row three ways: the whole wire at once, the wire in three pieces, and the wire
    // through the chat as reply and reasoning.
    void wireEscapesDecoded()
    {
        QFETCH(QString, wire);
        QFETCH(QString, text);
        QFETCH(bool, endsHeld);
        {
            WireTextDecoder whole;
            const QString got = whole.decode(wire);
            // holdsBack reports whether the end of the wire was kept back, waiting for more input.
            QCOMPARE(whole.holdsBack(), endsHeld);
            QCOMPARE(got + whole.flush(), text);
        }
        // Every first cut, and second cuts 3 apart from it, make three pieces, some of them empty.
        // The output must not depend on where an escape is split, so held-back state has to carry
        // across decode calls.
        for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
            for (qsizetype second = cut; second <= wire.size(); second += 3) {
                WireTextDecoder d;
                QString got = d.decode(wire.left(cut));
                got += d.decode(wire.mid(cut, second - cut));
                got += d.decode(wire.mid(second));
                got += d.flush();
                // The message names both cut positions and the text produced, so a failure points
                // at the split that broke it.
                QVERIFY2(got == text, qPrintable(QStringLiteral("cut at %1 and %2: %3").arg(cut).arg(second).arg(got)));
            }
        }
        // Through the chat: the reply and the reasoning, in chunks cut at every place.
        for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
            // A fresh fixture and view model for each cut, so no earlier reply or reasoning
            // carries over.
            cleanup();
            init();
            vm->addUserMessage(QStringLiteral("q"));
            vm->appendThinkingChunk(wire.left(cut));
            vm->appendThinkingChunk(wire.mid(cut));
            const QPointer<ChatMessageData> thinking = vm->thinkingMessage();
            QVERIFY(thinking);
            vm->completeThinking();
            feed({wire.left(cut), wire.mid(cut)});
            vm->endStreamingResponse();
            // The reply is compared with the trimmed text, while the reasoning must match the
            // decoded text exactly.
            QCOMPARE(replyText(f->stored().last()), text.trimmed());
            QCOMPARE(thinking->aiThinkingContent().value_or(QStringLiteral("<none>")), text);
        }
    }

    // Reasoning that starts late is stamped between the question and the reply so the three keep
    // their order, and only the reply gets a step number.
    void thinkingTurnTimestamps()
    {
        vm->addUserMessage(QStringLiteral("q"));
        const QDateTime asked = vm->messages()[0]->timestamp();
        ChatMessageData *reply = vm->streamingMessage();
        f->clock.advance(500);

        // An empty reasoning chunk opens no reasoning message; a single space does, and is kept in
        // the content.
        vm->appendThinkingChunk(QString());
        QVERIFY(!vm->thinkingMessage());
        vm->appendThinkingChunk(QStringLiteral(" "));
        ChatMessageData *thinking = vm->thinkingMessage();
        QVERIFY(thinking);
        vm->appendThinkingChunk(QStringLiteral("pondering"));
        QCOMPARE(thinking->aiThinkingContent(), std::optional<QString>(QStringLiteral(" pondering")));
        // Although the reasoning arrives 500 ms after the question, it is stamped question + 100
        // ms and the reply is moved to question + 1100 ms.
        QCOMPARE(thinking->timestamp(), asked.addMSecs(100));
        QCOMPARE(reply->timestamp(), asked.addMSecs(1100));
        QCOMPARE(vm->activeThinkingMessageID(), std::optional<PersistentIdentifier>(thinking->persistentModelID()));
        // Reasoning has no step number; the reply after the question is step 1.
        QCOMPARE(vm->stepNumber(thinking), std::nullopt);
        QCOMPARE(vm->stepNumber(reply), std::optional<int>(1));

        f->clock.advance(20);
        // While running, the reasoning shows the title "Thinking..." and stays in progress.
        QCOMPARE(describe(vm->messages()), (QStringList{"user:q", "ai:(Thinking...)[in_progress]", "ai:[in_progress]"}));

        vm->completeThinking();
        // Completing the reasoning clears the active reasoning ID and gives it the title "Thinking
        // Completed".
        QCOMPARE(vm->activeThinkingMessageID(), std::nullopt);
        vm->processStreamChunk(QStringLiteral("Answer"));
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(describe(f->stored()),
                 (QStringList{"user:q", "ai:(Thinking Completed)[finished_successfully]", "ai:Answer[finished_successfully]"}));
    }

    void stepNumbersWithoutQuestion()
    {
        // Messages of a chat without a user message: every reply is step 1, reasoning is stamped now.
        vm->appendThinkingChunk(QStringLiteral("t"));
        // Without a question to stamp after, the reasoning gets the clock's current time.
        QCOMPARE(vm->thinkingMessage()->timestamp(), f->clock.now());
        vm->processStreamChunk(QStringLiteral("a"));
        // A chunk with no open placeholder still starts a streaming reply, and that reply is step
        // 1.
        QCOMPARE(vm->stepNumber(vm->streamingMessage()), std::optional<int>(1));
    }

    // Ten refresh calls inside 10 ms give one messagesChanged; a later call gives a second one.
    void refreshesCoalesce()
    {
        QSignalSpy changed(vm.get(), &ChatViewModel::messagesChanged);
        for (int i = 0; i < 10; ++i)
            vm->refreshMessages();
        f->clock.advance(10);
        QCOMPARE(changed.size(), 1);
        vm->refreshMessages();
        f->clock.advance(10);
        QCOMPARE(changed.size(), 2);
    }

    void reloadPicksUpRowsChangedElsewhere()
    {
        // A reload reads only rows new to the list; what another context saved meanwhile still
        // shows: a message added (before and after the answer), the answer edited, one removed.
        vm->addUserMessage(QStringLiteral("q"));
        feed({QStringLiteral("first answer")});
        vm->endStreamingResponse();
        f->clock.advance(100);
        vm->addUserMessage(QStringLiteral("again"));
        feed({QStringLiteral("second answer")});
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(describe(vm->messages()),
                 (QStringList{"user:q", "ai:first answer[finished_successfully]", "user:again", "ai:second answer[finished_successfully]"}));
        ChatMessageData *answer = vm->messages()[1];

        // A second context on the same container stands for another writer; its saves are what the
        // reload must pick up.
        ModelContext other(f->container.get());
        TaskData *task = other.model<TaskData>(f->task->persistentModelID());
        // Fetches all four rows, ordered by timestamp: q, the first answer, "again" and the second
        // answer.
        const QList<ChatMessageData *> theirs = other.fetch<ChatMessageData>(Predicate(), {{QStringLiteral("timestamp"), true}});
        QCOMPARE(theirs.size(), 4);
        theirs[1]->setAiFinalReplyText(QStringLiteral("edited answer"));
        // theirs[2] is the user message "again", which must disappear from the list.
        other.remove(theirs[2]);
        // Stamped 1 ms before q, so it sorts to the front.
        other.insert(ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("between"),
                                                          theirs[0]->timestamp().addMSecs(-1), task));
        // Stamped 5 s ahead of the virtual clock, so it sorts after the second answer.
        auto *later = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, AIReplyStatus::FinishedSuccessfully,
                                                         std::nullopt, f->clock.now().addSecs(5), task);
        later->setAiFinalReplyText(QStringLiteral("added elsewhere"));
        other.insert(later);
        other.save();

        vm->refreshMessages();
        f->clock.advance(10);
        const QStringList expected{"user:between", "user:q", "ai:edited answer[finished_successfully]",
                                   "ai:second answer[finished_successfully]", "ai:added elsewhere[finished_successfully]"};
        QCOMPARE(describe(vm->messages()), expected);
        QCOMPARE(describe(f->stored()), expected);
        // The edited answer is the same object the list held before the reload, updated in place.
        QCOMPARE(vm->messages()[2], answer); // the listed row is kept, not made again
    }

    void toolOutputIsTransientAndLinksTheApp()
    {
        // The app must exist before the view model is built, since its app table is loaded at
        // construction.
        AppIconData *mailbox = f->addApp(QStringLiteral("Mailbox"));
        vm = std::make_unique<ChatViewModel>(f->context, f->task, f->toolLookup()); // loads the new app into its table
        // Maps the tool name "search" to the client "mailbox"; the view model looks up only the
        // part before "-_-", as the recorded lookups show.
        f->toolClients.insert(QStringLiteral("search"), QStringLiteral("mailbox"));

        vm->addUserMessage(QStringLiteral("q"));
        feed({QStringLiteral("ST_OF_MSG_STR"), QStringLiteral("Let me search"), QStringLiteral("ED_OF_MSG_STR")});
        vm->processStreamChunk(QStringLiteral("TOOL_CALL_START: search-_-mailbox\n"));
        ChatMessageData *tool = vm->currentToolResponse();
        QVERIFY(tool);
        QCOMPARE(tool->toolName(), std::optional<QString>(QStringLiteral("search-_-mailbox")));
        QCOMPARE(f->lookups, QStringList{"search"});
        // The display name comes from the app linked to the client, and that app is attached to
        // the task.
        QCOMPARE(tool->clientDisplayName(), std::optional<QString>(QStringLiteral("Mailbox")));
        QCOMPARE(f->task->apps(), QList<AppIconData *>{mailbox});
        QVERIFY(vm->messages().contains(tool));

        // The whitespace-only chunk adds nothing: "[1," + " 2]" gives "[1, 2]". After "Done." the
        // tool row is no longer current, and "Done." also becomes the next stored reply.
        feed({QStringLiteral("[1,"), QStringLiteral("   "), QStringLiteral(" 2]"), QStringLiteral("Done.")});
        QCOMPARE(tool->toolResponseContent(), std::optional<QString>(QStringLiteral("[1, 2]Done.")));
        QVERIFY(!vm->currentToolResponse());
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(describe(f->stored()),
                 (QStringList{"user:q", "ai:Let me search[finished_successfully]", "ai:Done.[finished_successfully]"}));
        // The tool row is never stored and leaves the list once the answer ends.
        for (const ChatMessageData *m : vm->messages())
            QVERIFY(m->messageType() != MessageType::ToolResponse);
    }

    // The answer's text usually comes before the tool call: closing that reply reloads the list
    // a moment later, and the running tool's row must survive the reload.
    void toolRowStaysWhileTheToolRuns_data()
    {
        // The chunks fed before the tool call, 5 ms apart.
        QTest::addColumn<QStringList>("before");
        QTest::newRow("reply between markers") << QStringList{"ST_OF_MSG_STR", "Let me search", "ED_OF_MSG_STR"};
        QTest::newRow("reply without markers") << QStringList{"Let me search"};
        QTest::newRow("no text first") << QStringList{};
    }
    void toolRowStaysWhileTheToolRuns()
    {
        QFETCH(QStringList, before);
        vm->addUserMessage(QStringLiteral("q"));
        feed(before, 5);
        vm->processStreamChunk(QStringLiteral("TOOL_CALL_START: search-_-mailbox\n"));
        ChatMessageData *tool = vm->currentToolResponse();
        QVERIFY(tool);
        // No reload may drop the row while its tool still runs; it stays the last message.
        f->clock.advance(200); // past every reload the reply's end scheduled
        QVERIFY(vm->messages().contains(tool));
        QCOMPARE(vm->messages().constLast(), tool);
        // Output chunks 50 ms apart, so batch timers and reloads can fire between them.
        feed({QStringLiteral("{\"r\":"), QStringLiteral("1}")}, 50);
        QVERIFY(vm->messages().contains(tool));
        QCOMPARE(tool->toolResponseContent(), std::optional<QString>(QStringLiteral("{\"r\":1}")));
        // Its end lets the row go with the next reload, as before.
        vm->processStreamChunk(QStringLiteral("END_OF_MESSAGE"));
        // After END_OF_MESSAGE closes the tool output, the next reload drops the tool row.
        vm->endStreamingResponse();
        f->clock.advance(20);
        for (const ChatMessageData *m : vm->messages())
            QVERIFY(m->messageType() != MessageType::ToolResponse);
    }

    void toolCallEndsReplyBeingCollected()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // Written only after its 60 ms batch window, which is still open when the tool call
        // arrives 10 ms later.
        vm->processStreamChunk(QStringLiteral("Let me search"));
        f->clock.advance(10);
        // The waiting batch is written before the reply ends; the answer after the tool is written too.
        feed({QStringLiteral("see TOOL_CALL_START:web"), QStringLiteral("{\"r\":1}"), QStringLiteral("Found it.")});
        // A tool name without the "-_-" separator is looked up whole.
        QCOMPARE(f->lookups, QStringList{"web"});
        vm->endStreamingResponse();
        f->clock.advance(20);
        // The reply before the call holds only the batched "Let me search", and the text after the
        // tool output is a second reply.
        QCOMPARE(describe(f->stored()),
                 (QStringList{"user:q", "ai:Let me search[finished_successfully]", "ai:Found it.[finished_successfully]"}));
    }

    void toolCallBeforeAnyText()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // END_OF_MESSAGE ends the tool output, so "Result" starts a new reply.
        feed({QStringLiteral("TOOL_CALL_START:web-_-x"), QStringLiteral("[]"), QStringLiteral("END_OF_MESSAGE"), QStringLiteral("Result")});
        vm->endStreamingResponse();
        f->clock.advance(20);
        // The empty placeholder is closed, not left in progress.
        QCOMPARE(describe(f->stored()), (QStringList{"user:q", "ai:[finished_successfully]", "ai:Result[finished_successfully]"}));
    }

    void messageMarkers()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // Counts streamingCompleted while the markers are fed.
        QSignalSpy completed(vm.get(), &ChatViewModel::streamingCompleted);
        // ST_OF_MSG_STR and ED_OF_MSG_STR bracket one reply. The " and more" after the closing
        // marker, in the same chunk, appears in no stored reply, and unmarked text after them
        // becomes a reply of its own.
        feed({QStringLiteral("ST_OF_MSG_STR"), QStringLiteral("one"), QStringLiteral("ED_OF_MSG_STR and more"),
              QStringLiteral("END_OF_MESSAGE"), QStringLiteral("ST_OF_MSG_STR"), QStringLiteral("two"), QStringLiteral("ED_OF_MSG_STR"),
              QStringLiteral("three")});
        QCOMPARE(completed.size(), 2);
        vm->endStreamingResponse();
        QCOMPARE(completed.size(), 4); // the last reply and the end of the answer
        f->clock.advance(20);
        // Each message is a reply of its own; none overwrites a finished one.
        QCOMPARE(describe(f->stored()), (QStringList{"user:q", "ai:one[finished_successfully]", "ai:two[finished_successfully]",
                                                     "ai:three[finished_successfully]"}));
    }

    // A start marker followed at once by an end marker does not close the placeholder; later text
    // still fills it.
    void emptyEndMarkerKeepsPlaceholder()
    {
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *placeholder = vm->streamingMessage();
        feed({QStringLiteral("ST_OF_MSG_STR"), QStringLiteral("ED_OF_MSG_STR"), QStringLiteral("text")});
        f->clock.advance(60);
        // 60 ms is the batch window of the first write.
        QCOMPARE(replyText(placeholder), QStringLiteral("text"));
    }

    void htmlDocuments()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // The start marker adds a Html message at once, with empty content, before the document is
        // complete.
        vm->processStreamChunk(QStringLiteral("Here: HTML_DOCUMENT_START<p>caf\\u00e9\\n"));
        ChatMessageData *doc = vm->messages().last();
        QCOMPARE(doc->messageType(), MessageType::Html);
        QCOMPARE(doc->htmlContent(), std::optional<QString>(QString(QLatin1String(""))));
        vm->processStreamChunk(QStringLiteral("</p>HTML_DOCUMENT_END then HTML_DOCUMENT_START<i>2</i>HTML_DOCUMENT_END end"));
        QCOMPARE(doc->htmlContent(), std::optional<QString>(QString::fromUtf8("<p>café\n</p>")));
        vm->endStreamingResponse();
        f->clock.advance(20);
        // Both documents kept, in order; the text around them is the answer.
        QCOMPARE(describe(f->stored()),
                 (QStringList{"user:q", "ai:Here:  then  end[finished_successfully]", QString::fromUtf8("html_document:<p>café\n</p>"),
                              "html_document:<i>2</i>"}));
    }

    void unfinishedDocumentAndHeldWord()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // The document is never closed before the answer ends.
        feed({QStringLiteral("HTML_DOCUMENT_START<div>")});
        ChatMessageData *doc = vm->messages().last();
        vm->endStreamingResponse();
        // At end, the unfinished document's content is replaced by the load-failure notice.
        QCOMPARE(doc->htmlContent(), std::optional<QString>(QStringLiteral("❌ HTML preview could not be loaded. The content may be incomplete or corrupted.")));
        // 24 is the length of the whole chunk fed, "HTML_DOCUMENT_START<div>", start marker
        // included.
        QVERIFY(ChatFixture::log().contains(QStringLiteral("[ChatViewModel] ⚠️ Incomplete HTML detected: 24 chars")));

        // A final word "HTML" held as a possible marker ends up in the reply.
        vm->addUserMessage(QStringLiteral("q2"));
        // The trailing "HTML" could begin a document marker, so it is held until the end releases
        // it into the reply.
        feed({QStringLiteral("I like HTML")});
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(replyText(f->stored().last()), QStringLiteral("I like HTML"));
    }

    void stopDuringReply()
    {
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *reply = vm->streamingMessage();
        vm->appendThinkingChunk(QStringLiteral("hm"));
        ChatMessageData *thinking = vm->thinkingMessage();
        feed({QStringLiteral("Hello HTML")});
        // The second stop call leaves the result unchanged: one notice, one status.
        vm->stopStreaming();
        vm->stopStreaming();
        f->clock.advance(100);
        // The held "HTML" is released before the notice, which follows a blank line.
        QCOMPARE(replyText(reply), QStringLiteral("Hello HTML\n\n⏹️ Streaming stopped by user"));
        QCOMPARE(statusOf(reply), QStringLiteral("finished_with_error"));
        // The open reasoning is closed too, with the title "Thinking Stopped" and an error status.
        QCOMPARE(thinking->aiActionTitle(), std::optional<QString>(QStringLiteral("Thinking Stopped")));
        QCOMPARE(statusOf(thinking), QStringLiteral("finished_with_error"));

        // Text within the shield is ignored; the end call after the stop keeps the stop.
        vm->processStreamChunk(QStringLiteral("late"));
        vm->appendThinkingChunk(QStringLiteral("late"));
        vm->completeThinking();
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(replyText(reply), QStringLiteral("Hello HTML\n\n⏹️ Streaming stopped by user"));
        QCOMPARE(statusOf(reply), QStringLiteral("finished_with_error"));
        QCOMPARE(thinking->aiActionTitle(), std::optional<QString>(QStringLiteral("Thinking Stopped")));
        QCOMPARE(statusOf(thinking), QStringLiteral("finished_with_error"));
        // Question, reasoning and reply only: nothing fed during the shield was stored.
        QCOMPARE(f->stored().size(), 3);

        // After 1.1 s answer text is handled again.
        f->clock.advance(1000);
        // 100 + 20 + 1000 = 1120 ms since the stop, past the shield.
        QVERIFY(!vm->isStreamingStopped());
        vm->processStreamChunk(QStringLiteral("again"));
        QVERIFY(vm->streamingMessage());
    }

    void endBeforeStopIsFinalised()
    {
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *reply = vm->streamingMessage();
        vm->appendThinkingChunk(QStringLiteral("hm"));
        ChatMessageData *thinking = vm->thinkingMessage();
        vm->processStreamChunk(QStringLiteral("Hello"));
        vm->stopStreaming();
        // The end arrives in the same instant as the stop.
        vm->endStreamingResponse(); // the cancelled request ends at once
        f->clock.advance(200);
        QCOMPARE(replyText(reply), QStringLiteral("Hello\n\n⏹️ Streaming stopped by user"));
        QCOMPARE(statusOf(reply), QStringLiteral("finished_with_error"));
        QCOMPARE(thinking->aiActionTitle(), std::optional<QString>(QStringLiteral("Thinking Stopped")));
        // The stop notice goes into the existing reply instead of a new row.
        QCOMPARE(f->stored().size(), 3); // no separate stop reply
    }

    // A stop inside a fenced code block closes the block: the notice stands after it, never
    // drawn or copied as a line of the code.
    void stopInsideCodeClosesTheBlock_data()
    {
        // The reply text as the user sees it, before it is escaped for the wire.
        QTest::addColumn<QString>("text");
        // The stored reply, without the stop notice that follows it.
        QTest::addColumn<QString>("stored");
        QTest::newRow("inside a line of code") << "Run:\n```sh\nls -l" << "Run:\n```sh\nls -l\n```";
        QTest::newRow("after a line of code") << "```\ncode\n" << "```\ncode\n```";
        // The closing fence repeats the list item's indent and the four tildes that opened it.
        QTest::newRow("tildes in a list item") << "1. Build:\n\n   ~~~~\n   make" << "1. Build:\n\n   ~~~~\n   make\n   ~~~~";
        // Inside a quote the closing fence carries the "> " prefix.
        QTest::newRow("in a quote") << "> ```\n> x" << "> ```\n> x\n> ```";
        // A block already closed gets no second fence.
        QTest::newRow("the block closed") << "```\nx\n```" << "```\nx\n```";
        // Three backticks cannot close a four-backtick fence, so a four-backtick fence is added.
        QTest::newRow("a shorter run inside") << "````\nx\n```" << "````\nx\n```\n````";
        // Indented code has no fence to close, so nothing is added.
        QTest::newRow("indented code") << "Code:\n\n    x" << "Code:\n\n    x";
    }
    void stopInsideCodeClosesTheBlock()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *reply = vm->streamingMessage();
        QString wire = text;
        // Backslashes are doubled before newlines become \n, so the added escapes are not doubled
        // again; the view model decodes chunks as JSON string content.
        feed({wire.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"))});
        vm->stopStreaming();
        f->clock.advance(100);
        QCOMPARE(replyText(reply), stored + QStringLiteral("\n\n⏹️ Streaming stopped by user"));
    }

    void stopWithoutReplyAndDuringDocument()
    {
        // No question, so no placeholder exists; the chunk opens a document directly.
        vm->processStreamChunk(QStringLiteral("HTML_DOCUMENT_START<p>"));
        ChatMessageData *doc = vm->messages().last();
        vm->stopStreaming();
        // The stop replaces the open document's content with the interruption notice.
        QCOMPARE(doc->htmlContent(), std::optional<QString>(QStringLiteral("❌ HTML preview loading was interrupted. The content may be incomplete.")));
        // A document arriving during the shield is still handled.
        vm->processStreamChunk(QStringLiteral("HTML_DOCUMENT_START<b>x</b>HTML_DOCUMENT_END"));
        // The document is fed during the shield but must still be stored.
        f->clock.advance(100);
        vm->endStreamingResponse();
        f->clock.advance(20);
        // mid(1) skips the first stored row. With no reply text, the stop notice stands alone in a
        // reply of its own.
        QCOMPARE(describe(f->stored()).mid(1), (QStringList{"html_document:<b>x</b>", "ai:⏹️ Streaming stopped by user[finished_with_error]"}));
    }

    void errorText()
    {
        vm->addUserMessage(QStringLiteral("q"));
        ChatMessageData *reply = vm->streamingMessage();
        vm->appendThinkingChunk(QStringLiteral("hm"));
        ChatMessageData *thinking = vm->thinkingMessage();
        // "❌ Error:" in the middle of a chunk is ordinary reply text.
        feed({QStringLiteral("partial"), QStringLiteral(" ❌ Error: not at start")});
        f->clock.advance(60);
        QCOMPARE(replyText(reply), QStringLiteral("partial ❌ Error: not at start"));
        // (It comes inside the answer's JSON string like the rest of the answer.)
        vm->processStreamChunk(QStringLiteral(R"(❌ Error: quota \"pro\"\nat C:\\new \u00e9)"));
        vm->endStreamingResponse();
        f->clock.advance(20);
        QCOMPARE(statusOf(reply), QStringLiteral("finished_with_error"));
        // The reasoning of the failed turn is marked as an error as well.
        QCOMPARE(statusOf(thinking), QStringLiteral("finished_with_error"));
        const QString shown = QStringLiteral("ai:(Error)❌ Error: quota \"pro\"\nat C:\\new é[finished_with_error]");
        QCOMPARE(describe(f->stored()).last(), shown);
        QCOMPARE(describe(vm->messages()).last(), shown);

        // An error chunk that ends inside an escape keeps it as written.
        vm->addUserMessage(QStringLiteral("q2"));
        vm->processStreamChunk(QStringLiteral(R"(❌ Error: cut here\)"));
        vm->endStreamingResponse();
        f->clock.advance(20);
        // A trailing backslash cannot begin a completed escape here, so it is kept as written.
        QCOMPARE(describe(f->stored()).last(), QStringLiteral("ai:(Error)❌ Error: cut here\\[finished_with_error]"));
    }

    void hugeErrorTextIsCut()
    {
        vm->addUserMessage(QStringLiteral("q"));
        // Two mebi-characters of error text after the prefix.
        const QString text = QStringLiteral("❌ Error: ") + QString(2 * 1024 * 1024, u'e');
        vm->processStreamChunk(text);
        vm->endStreamingResponse();
        f->clock.advance(20);
        const ChatMessageData *error = vm->messages().constLast();
        const QString stored = error->aiFinalReplyText().value_or(QString());
        // The head of the error survives, while the stored text stays under 5000 characters.
        QVERIFY(stored.startsWith(text.left(1000)));
        QVERIFY2(stored.size() < 5000, qPrintable(QString::number(stored.size())));
        // Log lines are cut as well; only the first 100 characters of an offending line are
        // printed.
        for (const QString &line : ChatFixture::log())
            QVERIFY2(line.size() < 5000, qPrintable(line.left(100)));
    }

    void deletedTaskIgnoresLaterChunks()
    {
        vm->addUserMessage(QStringLiteral("q"));
        vm->processStreamChunk(QStringLiteral("Hello"));
        vm->appendThinkingChunk(QStringLiteral("t"));
        // Removing and saving the task deletes its messages; the next reload empties the list.
        f->context->remove(f->task);
        f->context->save();
        f->clock.advance(20);
        QVERIFY(vm->messages().isEmpty());
        // Each later entry point must add nothing for the deleted task.
        vm->processStreamChunk(QStringLiteral("more"));
        vm->appendThinkingChunk(QStringLiteral("more"));
        vm->processStreamChunk(QStringLiteral("TOOL_CALL_START:x"));
        vm->stopStreaming();
        vm->endStreamingResponse();
        // 2 s is past every batch window, reload and the stop shield.
        f->clock.advance(2000);
        QVERIFY(vm->messages().isEmpty());
        QVERIFY(f->stored().isEmpty());
    }

    void toolRuntimeAnswersByDefault()
    {
        // The lookup the program makes: the tool runtime's repository answers, on this thread.
        ToolServices tools;
        bool replied = false;
        std::optional<QString> client = QStringLiteral("unset");
        // An unknown tool name yields no client; QTRY_VERIFY runs the event loop until the reply
        // arrives.
        ToolClientLookup::overRepository(tools.tools()).lookUp(QStringLiteral("no-such-tool"), [&](const std::optional<QString> &c) {
            replied = true;
            client = c;
        });
        QTRY_VERIFY(replied);
        QCOMPARE(client, std::nullopt);
        // A lookup over nothing: no client either, on a later turn.
        replied = false;
        client = QStringLiteral("unset");
        ToolClientLookup().lookUp(QStringLiteral("no-such-tool"), [&](const std::optional<QString> &c) {
            replied = true;
            client = c;
        });
        // A default lookup never answers inside lookUp; the answer comes only when the virtual
        // clock runs its pending work.
        QVERIFY(!replied);
        f->clock.runPending();
        QVERIFY(replied);
        QCOMPARE(client, std::nullopt);
    }

    void lateLookupAfterChatIsGone()
    {
        // The tool runtime answers later; a chat released by then is not touched.
        ToolClientLookup::Reply pending;
        // The lookup keeps its reply callback instead of answering, so the answer can be given
        // after the chat is gone.
        vm = std::make_unique<ChatViewModel>(f->context, f->task,
                                             ToolClientLookup([&](const QString &, ToolClientLookup::Reply reply) { pending = reply; }));
        vm->addUserMessage(QStringLiteral("q"));
        vm->processStreamChunk(QStringLiteral("TOOL_CALL_START:web-_-x"));
        QVERIFY(pending);
        vm.reset();
        // Answering after the view model is destroyed must neither crash nor write to the chat.
        pending(QStringLiteral("mailbox"));
        // Lets any work scheduled by the late answer run.
        f->clock.advance(100);
    }
};

TAVO_TEST_MAIN(ChatViewModelTest)
#include "tst_chatviewmodel.moc"
