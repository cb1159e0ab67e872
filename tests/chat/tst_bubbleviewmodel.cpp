/*
 * Checks MessageBubbleViewModel, the per-row state behind a chat bubble, one behaviour per test
 * function. Each test builds ChatMessageData through the helpers below, wraps it in a view model
 * and reads back its display text, status line, client name or clipboard copy. The fixture's clock
 * is moved by hand, so the status timer, the copy feedback and the deferred app association run
 * only when a test advances it or runs what is pending. Tool-name lookups are recorded in the
 * fixture, so a test can assert which names were looked up and which were not.
 */
#include "AnswerReading.h"
#include "ChatFixture.h"
#include "TestMain.h"
#include "model/TaskAppAssociationService.h"
#include "answers/AnswerTextView.h"
#include "answers/TextProcessingService.h"
#include "chat/MessageBubbleViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

// The per-bubble state: display texts, status texts by elapsed time, the client name and copies.
class BubbleViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;

    // An in-progress AI message with an optional action title and final reply text, stamped with
    // the fixture clock's time and created for the fixture's task; no title and no text displays
    // as "...".
    ChatMessageData *ai(const std::optional<QString> &title, const std::optional<QString> &text)
    {
        ChatMessageData *m = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), title, AIReplyStatus::InProgress, std::nullopt,
                                                                f->clock.now(), f->task);
        m->setAiFinalReplyText(text);
        return m;
    }
    // A tool response whose content is "[1]". It is created with no parent and then parented to
    // the test object, so it outlives the fixture that each test rebuilds.
    ChatMessageData *tool(const std::optional<QString> &name, const std::optional<QString> &client = std::nullopt)
    {
        ChatMessageData *m = ChatMessageData::withToolResponseContent(name, QStringLiteral("[1]"), client, f->clock.now(), nullptr);
        m->setParent(this);
        return m;
    }

private Q_SLOTS:
    // A fresh fixture for every test function, so clock time, pending timers, recorded lookups and
    // tool clients never leak from one test into the next.
    void init() { f = std::make_unique<ChatFixture>(); }
    void cleanup() { f.reset(); }

    // The rows trace the cycle of status texts: Interacting for 0–5 s, Getting smart for 6–14, AI
    // Magic for 15–21, Whispering for 22–27, Interacting again for 28–37. From 38 s on, the text
    // alternates every ten seconds: 38–47 Taking longer, 48–57 Still working, 58 Taking longer.
    // For 3608, (3608 − 38) / 10 = 357 is odd, which gives Still working.
    void statusMessage_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("name");
        // With a negative time the text is Taking longer, and with an empty name the text says
        // "the app".
        QTest::addColumn<QString>("expected");
        const QString n = QStringLiteral("Gmail");
        QTest::newRow("0") << 0 << n << "Interacting with Gmail";
        QTest::newRow("5") << 5 << n << "Interacting with Gmail";
        QTest::newRow("6") << 6 << n << "Getting smart with Gmail";
        QTest::newRow("14") << 14 << n << "Getting smart with Gmail";
        QTest::newRow("15") << 15 << n << "Doing a little AI Magic";
        QTest::newRow("21") << 21 << n << "Doing a little AI Magic";
        QTest::newRow("22") << 22 << n << "Whispering to Gmail";
        QTest::newRow("27") << 27 << n << "Whispering to Gmail";
        QTest::newRow("28") << 28 << n << "Interacting with Gmail";
        QTest::newRow("37") << 37 << n << "Interacting with Gmail";
        QTest::newRow("38") << 38 << n << "Taking a bit longer than usual...";
        QTest::newRow("47") << 47 << n << "Taking a bit longer than usual...";
        QTest::newRow("48") << 48 << n << "Still working with Gmail...";
        QTest::newRow("57") << 57 << n << "Still working with Gmail...";
        QTest::newRow("58") << 58 << n << "Taking a bit longer than usual...";
        QTest::newRow("3608") << 3608 << n << "Still working with Gmail...";
        QTest::newRow("negative") << -3 << n << "Taking a bit longer than usual...";
        QTest::newRow("no name") << 2 << QString() << "Interacting with the app";
        QTest::newRow("no name late") << 50 << QString() << "Still working with the app...";
    }
    // statusMessage is static, so these rows need no message or view model.
    void statusMessage()
    {
        QFETCH(int, seconds);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(MessageBubbleViewModel::statusMessage(seconds, name), expected);
    }

    void displayTexts()
    {
        // Each call builds a throwaway view model with no index, not loading and no association
        // service, so every assertion reads only the message's current state.
        auto text = [](ChatMessageData *m) { return MessageBubbleViewModel(m, std::nullopt, false, nullptr).displayText(); };
        auto visible = [](ChatMessageData *m) { return MessageBubbleViewModel(m, std::nullopt, false, nullptr).hasVisibleContent(); };

        ChatMessageData *user = ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("Note: hi"), f->clock.now(), f->task);
        QCOMPARE(text(user), QStringLiteral("**Note:** hi")); // every text goes through the formatting
        QCOMPARE(text(ai(std::nullopt, std::nullopt)), QStringLiteral("..."));
        QCOMPARE(text(ai(QStringLiteral("Error"), std::nullopt)), QStringLiteral("Error"));
        QCOMPARE(text(ai(QStringLiteral("Thinking Stopped"), std::nullopt)), QStringLiteral("Thinking Stopped"));
        // A thinking message shows no text yet still counts as visible content, so its row is
        // kept; a "Thinking Stopped" title is shown as text and is not treated as thinking.
        ChatMessageData *thinking = ai(QStringLiteral("Thinking..."), std::nullopt);
        thinking->setAiThinkingContent(QStringLiteral("secret"));
        QCOMPARE(text(thinking), QString());
        QVERIFY(visible(thinking));
        QVERIFY(MessageBubbleViewModel(thinking, std::nullopt, false, nullptr).isThinkingMessage());
        QVERIFY(!MessageBubbleViewModel(ai(QStringLiteral("Thinking Stopped"), std::nullopt), std::nullopt, false, nullptr).isThinkingMessage());
        QCOMPARE(text(tool(QStringLiteral("t"))), QStringLiteral("[1]"));
        // An HTML message shows a placeholder until it has content. After that it shows no text
        // and has no visible content.
        ChatMessageData *html = ChatMessageData::withHtmlContent(std::nullopt, f->clock.now(), f->task);
        QCOMPARE(text(html), QStringLiteral("I'm creating your app... Give me a moment"));
        html->setHtmlContent(QStringLiteral("<p>x</p>"));
        QCOMPARE(text(html), QString());
        QVERIFY(!visible(html));
    }

    // Only tool output holds a second level of escapes: every other text shows the backslashes its
    // writer wrote (an answer was decoded from the wire as it arrived, and is stored so), in the
    // bubble and in its copy alike.
    void backslashesShowAsWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString latex = QStringLiteral("The gradient $\\nabla f \\neq 0$ when $\\theta \\ne \\nu$.");
        const QString path = QStringLiteral("Save it as \"C:\\new\\table.txt\".");
        QTest::newRow("answer with formulas") << "answer" << latex << latex;
        QTest::newRow("answer with a path") << "answer" << path << path;
        QTest::newRow("error text") << "error" << QStringLiteral("💔 Error: no file C:\\new\\x \\u00e9")
                                    << QStringLiteral("💔 Error: no file C:\\new\\x \\u00e9");
        QTest::newRow("the user's text") << "user" << path << path;
        QTest::newRow("tool output") << "tool" << QStringLiteral("a\\nb caf\\u00e9") << QStringLiteral("a\nb café");
    }
    // The bubble's text and the clipboard's plain text must both match. Where the copy also
    // carries HTML, the escaped expected text must appear in it unchanged.
    void backslashesShowAsWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ChatMessageData *m = nullptr;
        if (kind == QLatin1String("user")) {
            m = ChatMessageData::withUserTextMessage(QStringLiteral("user"), text, f->clock.now(), f->task);
        } else if (kind == QLatin1String("tool")) {
            m = tool(QStringLiteral("t"));
            m->setToolResponseContent(text);
        } else {
            m = ai(kind == QLatin1String("error") ? std::optional<QString>(QStringLiteral("Error")) : std::nullopt, text);
        }
        MessageBubbleViewModel vm(m, 1, false, nullptr);
        QCOMPARE(vm.displayText(), shown);
        vm.copyToClipboard();
        const QMimeData *copy = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copy->text(), shown);
        // Not every copy carries HTML (a user's copy carries none), so the HTML check applies only
        // when HTML is present.
        if (copy->hasHtml())
            QVERIFY2(copy->html().contains(shown.toHtmlEscaped()), qPrintable(copy->html()));
    }

    // The view model reads the message on every call instead of keeping the first text, so a reply
    // that changes after construction shows at once.
    void displayTextFollowsTheMessage()
    {
        ChatMessageData *m = ai(std::nullopt, QStringLiteral("Status: ok"));
        MessageBubbleViewModel vm(m, 1, false, nullptr);
        QCOMPARE(vm.displayText(), QStringLiteral("**Status:** ok"));
        m->setAiFinalReplyText(QStringLiteral("Status: done"));
        QCOMPARE(vm.displayText(), QStringLiteral("**Status:** done"));
    }

    // Lines may end in carriage returns, alone or before a line feed (Markdown reads both as a
    // line's end): as it grows, such an answer shows as the same answer with line feeds does,
    // its bullets, labels and table rows read line by line.
    void carriageReturnsEndLines()
    {
        // The answer mixes CRLF, lone CR and a double CR (an empty line) across bullets, a label,
        // table rows and a trailing line.
        const QString answer = QString::fromUtf8("Summary:\r\n\u2022 first point\r\u2022 second point\r\rStatus: ok\r\n"
                                                 "| a | b |\r|---|---|\r| 1 | 2 |\r\nDone.\r");
        // CRLF has to be replaced before lone CRs. In the other order, "\r\n" would become "\n\n",
        // which adds a blank line the CR-ended answer never had.
        auto withLineFeeds = [](QString text) {
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        };
        ChatMessageData *m = ai(std::nullopt, QString());
        ChatMessageData *fed = ai(std::nullopt, QString());
        MessageBubbleViewModel shown(m, 1, false, nullptr);
        MessageBubbleViewModel expected(fed, 2, false, nullptr);
        // Every prefix length is compared, including ones that end between a CR and its LF, so a
        // half-arrived line end must already read as the finished one.
        for (qsizetype n = 1; n <= answer.size(); ++n) {
            m->setAiFinalReplyText(answer.left(n));
            fed->setAiFinalReplyText(withLineFeeds(answer.left(n)));
            QCOMPARE(shown.displayText(), expected.displayText());
        }
        // After the whole answer, no CR may remain in the displayed text.
        QVERIFY2(!shown.displayText().contains(QLatin1Char('\r')), qPrintable(shown.displayText()));
    }

    void statusLineWhileLoading()
    {
        // A loading tool row starts its timer at construction. Before any lookup its status says
        // "App"; the lookup uses only the part of the tool name before the first "-_-", which is
        // "search" here.
        MessageBubbleViewModel vm(tool(QStringLiteral("search-_-x-_-y")), std::nullopt, true, nullptr, f->toolLookup());
        QCOMPARE(vm.statusText(), QStringLiteral("Interacting with App"));
        QVERIFY(vm.statusTimerRunning());
        vm.loadClientDisplayName();
        QCOMPARE(f->lookups, QStringList{"search"});
        QCOMPARE(vm.clientDisplayName(), QString());
        // A lookup with no matching client leaves the name empty, and the status falls back to
        // "the app".
        QCOMPARE(vm.statusText(), QStringLiteral("Interacting with the app"));

        // The client "gmail" is displayed capitalised. The clock then moves 6000 ms (6 s, Getting
        // smart) and 32000 ms more (38 s, Taking longer), matching the rows of the status table.
        f->toolClients.insert(QStringLiteral("search"), QStringLiteral("gmail"));
        vm.loadClientDisplayName();
        QCOMPARE(vm.clientDisplayName(), QStringLiteral("Gmail"));
        f->clock.advance(6000);
        QCOMPARE(vm.statusText(), QStringLiteral("Getting smart with Gmail"));
        f->clock.advance(32000);
        QCOMPARE(vm.statusText(), QStringLiteral("Taking a bit longer than usual..."));

        // The timer stops once the row is no longer loading.
        vm.setLoading(false);
        QVERIFY(!vm.statusTimerRunning());
        QCOMPARE(vm.statusText(), QStringLiteral("Completed talking to Gmail"));
        // An unchanged pending count after five more seconds shows that nothing new was queued on
        // the clock once loading ended.
        const int pending = f->clock.pendingCount();
        f->clock.advance(5000);
        QCOMPARE(f->clock.pendingCount(), pending);
    }

    // While loading, the view model queues exactly one entry on the clock and removes it when
    // destroyed. One that is not loading never starts the timer.
    void timerEndsWithTheViewModel()
    {
        const int before = f->clock.pendingCount();
        {
            MessageBubbleViewModel vm(tool(QStringLiteral("t")), std::nullopt, true, nullptr, f->toolLookup());
            QCOMPARE(f->clock.pendingCount(), before + 1);
        }
        QCOMPARE(f->clock.pendingCount(), before);
        MessageBubbleViewModel idle(tool(QStringLiteral("t")), std::nullopt, false, nullptr, f->toolLookup());
        QVERIFY(!idle.statusTimerRunning());
    }

    // A client name stored on the message is used as is, without a lookup. The task is linked to
    // the app of that name only when the clock runs pending work, not during
    // loadClientDisplayName.
    void storedClientNameAndAssociation()
    {
        AppIconData *gmail = f->addApp(QStringLiteral("Gmail"));
        f->addApp(QStringLiteral("App"));
        TaskAppAssociationService service(f->context);
        ChatMessageData *m = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, std::nullopt, std::nullopt, f->clock.now(), f->task);
        m->setClientDisplayName(QStringLiteral("Gmail"));
        MessageBubbleViewModel vm(m, std::nullopt, false, &service, f->toolLookup());
        vm.loadClientDisplayName();
        QVERIFY(f->lookups.isEmpty()); // a stored name is never looked up
        QCOMPARE(vm.effectiveClientName(), QStringLiteral("Gmail"));
        QVERIFY(f->task->apps().isEmpty()); // the association runs on a later turn
        f->clock.runPending();
        QCOMPARE(f->task->apps(), QList<AppIconData *>{gmail});

        // A client named "app" is shown as "App" and never linked.
        f->toolClients.insert(QStringLiteral("t"), QStringLiteral("app"));
        // Here the name is set on the view model rather than stored on the message, so a lookup
        // still happens: key "t" maps to "app" and replaces "x".
        ChatMessageData *m2 = ChatMessageData::withAiActionTitle(QStringLiteral("ai"), std::nullopt, std::nullopt, std::nullopt, f->clock.now(), f->task);
        m2->setToolName(QStringLiteral("t-_-app"));
        MessageBubbleViewModel vm2(m2, std::nullopt, false, &service, f->toolLookup());
        vm2.setClientDisplayName(QStringLiteral("x"));
        vm2.loadClientDisplayName();
        QCOMPARE(vm2.clientDisplayName(), QStringLiteral("App"));
        f->clock.runPending();
        // The task's apps are still only Gmail, although an app named "App" exists, so the "app"
        // client is never linked.
        QCOMPARE(f->task->apps(), QList<AppIconData *>{gmail});
    }

    // An answer's copy drops the Markdown marks from its plain text and adds HTML and RTF forms.
    void copies()
    {
        QClipboard *cb = QGuiApplication::clipboard();
        MessageBubbleViewModel answer(ai(std::nullopt, QStringLiteral("**Bold** line\nnext")), 1, false, nullptr);
        QSignalSpy feedback(&answer, &MessageBubbleViewModel::showCopyFeedbackChanged);
        answer.copyToClipboard();
        QVERIFY(answer.showCopyFeedback());
        const QMimeData *md = cb->mimeData();
        QCOMPARE(md->text(), QStringLiteral("Bold line\nnext"));
        QVERIFY(md->hasHtml());
        QVERIFY(md->hasFormat(QStringLiteral("text/rtf")));
        // Copy feedback lasts 1500 ms: still shown at 1499, gone at 1500. The spy counts two
        // changes, one turning it on and one turning it off.
        f->clock.advance(1499);
        QVERIFY(answer.showCopyFeedback());
        f->clock.advance(1);
        QVERIFY(!answer.showCopyFeedback());
        QCOMPARE(feedback.size(), 2);

        // (Without the control characters the view draws as nothing, as an answer's copy.)
        ChatMessageData *user =
            ChatMessageData::withUserTextMessage(QStringLiteral("user"), QStringLiteral("**mine**\x1b[201~\t\u0085x"), f->clock.now(), f->task);
        // A user's copy keeps the Markdown as typed and the tab. It drops the ESC and U+0085
        // characters, and it is plain text only.
        MessageBubbleViewModel(user, std::nullopt, false, nullptr).copyToClipboard();
        QCOMPARE(cb->mimeData()->text(), QStringLiteral("**mine**[201~\tx"));
        QVERIFY(!cb->mimeData()->hasHtml());
        QVERIFY(!cb->mimeData()->hasFormat(QStringLiteral("text/rtf")));

        // A placeholder HTML message copies the placeholder as plain text only.
        ChatMessageData *html = ChatMessageData::withHtmlContent(std::nullopt, f->clock.now(), f->task);
        MessageBubbleViewModel(html, std::nullopt, false, nullptr).copyToClipboard();
        QCOMPARE(cb->mimeData()->text(), QStringLiteral("I'm creating your app... Give me a moment"));
        QVERIFY(!cb->mimeData()->hasHtml());

        // A whitespace-only answer gives no HTML form.
        MessageBubbleViewModel(ai(std::nullopt, QStringLiteral("  ")), 1, false, nullptr).copyToClipboard();
        QVERIFY(!cb->mimeData()->hasHtml());
    }

    // An answer that cites its sources by reference, streamed as the chat shows it: the bubble's
    // text formatted for the view and shown in the view's segments (a long answer is cut into
    // several, its definitions in the last). Each cited text is a link to its address, no
    // definition line shows, and the Copy button gives the cited texts, with a definition's line
    // (if any) as written.
    void sourcesCitedByReferenceAreLinks()
    {
        // The sixty paragraphs make the answer long enough for the view to cut it into at least
        // three segments. The definitions use a numbered label, a label with a title, and a
        // collapsed reference whose address is on the next, indented line.
        QString answer = QStringLiteral("Tavo follows [the docs][1] and [the guide][2].\n\n");
        for (int i = 0; i < 60; ++i)
            answer += QStringLiteral("Paragraph %1 of the answer, with words enough to fill a line or two of the view.\n\n").arg(i);
        answer += QStringLiteral("See also [2] and [docs][].\n\n"
                                 "[1]: https://example.com/docs\n"
                                 "[2]: https://example.com/guide \"The guide\"\n"
                                 "[docs]:\n  https://example.com/docs/all\n");
        ChatMessageData *m = ai(std::nullopt, QString());
        MessageBubbleViewModel bubble(m, 1, false, nullptr);
        StreamingMarkdownFormatter formatter;
        AnswerTextView view;
        // The answer grows by 100 characters per step, with the last step clipped to its size.
        // Each step goes through the bubble's display text, then the streaming formatter, then the
        // view, as in the chat.
        for (qsizetype at = 0; at < answer.size();) {
            at = std::min(answer.size(), at + 100);
            m->setAiFinalReplyText(answer.left(at));
            const QString markdown = formatter.format(bubble.displayText());
            view.setMarkdown(markdown, formatter.unchangedLength());
        }
        QVERIFY(view.segments().count() >= 3);
        const QStringList read = AnswerReading::read(view.segments());
        // The expected entries read as "text=address": four cited texts, the bare "[2]" and
        // "[docs][]" included, each linked to its definition's address.
        const QStringList links = read.filter(QStringLiteral("=http"));
        QCOMPARE(links, (QStringList{"the docs=https://example.com/docs", "the guide=https://example.com/guide",
                                     "2=https://example.com/guide", "docs=https://example.com/docs/all"}));
        // No "]:" definition line is read, and every "example.com/" occurrence that is read is one
        // of the links.
        QVERIFY2(read.filter(QStringLiteral("]:")).isEmpty() && read.filter(QStringLiteral("example.com/")).size() == links.size(),
                 qPrintable(read.join(QLatin1Char('\n'))));
        bubble.copyToClipboard();
        const QString copied = QGuiApplication::clipboard()->mimeData()->text();
        QVERIFY2(copied.startsWith(QStringLiteral("Tavo follows the docs and the guide.\n\nParagraph 0 ")), qPrintable(copied.left(200)));
        QVERIFY2(copied.contains(QStringLiteral("\n\nSee also 2 and docs.")), qPrintable(copied.right(200)));
        // The definitions are not shown, nor copied.
        QVERIFY2(!copied.contains(QLatin1String("example.com")), qPrintable(copied.right(300)));
    }

    // The answer's Copy button: code pastes as written in every form, through the text the chat
    // shows (labels made bold, bare addresses made links) and the text its view parses.
    void answerCopyKeepsCodeAsWritten()
    {
        // Both code samples hold characters Markdown would read as emphasis: asterisks in quotes
        // and underscores in names. The prose around them also has emphasis, a bare address with
        // an underscore, and a label.
        const QString tar = QStringLiteral("tar -czf backup.tgz --exclude='*.tmp' --exclude='*.log' src/");
        const QString python = QStringLiteral("def step_2(conn):\n    copy_table('invoices_2', batch_size=200)");
        MessageBubbleViewModel answer(ai(std::nullopt, QStringLiteral("Back it up *first*.\n\n```bash\n%1\n```\n\n"
                                                                      "Then see https://example.com/docs/load_data and run *load_data*.\n"
                                                                      "```python\n%2\n```\nStatus: done")
                                                           .arg(tar, python)),
                                      1, false, nullptr);
        answer.copyToClipboard();
        const QMimeData *md = QGuiApplication::clipboard()->mimeData();
        // The plain copy drops the fences and the emphasis marks outside code but keeps each code
        // line and the address exactly as written.
        QCOMPARE(md->text(), QStringLiteral("Back it up first.\n\n%1\n\nThen see https://example.com/docs/load_data and run load_data.\n%2\n"
                                            "Status: done")
                                 .arg(tar, python));
        const QString html = md->html();
        const QByteArray rtf = md->data(QStringLiteral("text/rtf"));
        // The Python sample is split into its two lines because each line is checked separately.
        // In the HTML it must be a whole element's text, between '>' and '<'; in the RTF it must
        // come after a space and before a closing brace.
        for (const QString &code : {tar, python.section(QLatin1Char('\n'), 0, 0), python.section(QLatin1Char('\n'), 1)}) {
            QVERIFY2(html.contains(QLatin1Char('>') + code.toHtmlEscaped() + QLatin1Char('<')), qPrintable(html));
            QVERIFY2(rtf.contains(' ' + code.toLatin1() + '}'), rtf.constData());
        }
    }
};

TAVO_TEST_MAIN(BubbleViewModelTest)
#include "tst_bubbleviewmodel.moc"
