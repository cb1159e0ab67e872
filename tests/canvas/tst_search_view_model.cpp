// The prompt field's text model: its starting options, the settled-text announcement and
// submission.
#include "FakeScheduler.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "widgets/SearchViewModel.h"
#include "widgets/Notifications.h"

class TestSearchViewModel : public QObject {
    Q_OBJECT

    using Steps = QList<QPair<int, QString>>;

    // Gathers the searchText value from each searchTextDidChange notification the spy saw, in the
    // order they were posted, so a test can compare the whole sequence of announcements.
    static QStringList announced(const NotificationSpy &spy)
    {
        QStringList texts;
        for (const Notification &n : spy.named(WidgetsNotifications::searchTextDidChange))
            texts << n.userInfo.value(QStringLiteral("searchText")).toString();
        return texts;
    }

private Q_SLOTS:
    // A new model has empty text, the first of its four options selected, no results and no submit
    // hook.
    void startsWithTheModelOptions()
    {
        FakeScheduler clock;
        SearchViewModel model;
        QCOMPARE(model.searchText(), QString());
        QCOMPARE(model.selectedModel(), QStringLiteral("Sonet 3.7"));
        QCOMPARE(model.modelOptions(), (QStringList{"Sonet 3.7", "Claude 3 Opus", "Claude 3.5 Sonnet", "GPT-4o"}));
        QVERIFY(model.searchResults().isEmpty());
        QVERIFY(!model.onSearchSubmit);
    }

    // Each row: keystrokes as (delay before it in ms, text after it), then how long to wait,
    // and the texts announced by then.
    void settledTextIsAnnounced_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("wait");
        QTest::addColumn<QStringList>("expected");
        // Nothing is typed, so the model's own empty text settles and is announced once the full
        // 300 ms have passed.
        QTest::newRow("a new model announces its empty text") << Steps{} << 300 << QStringList{""};
        QTest::newRow("not before 300 ms") << Steps{} << 299 << QStringList{};
        // Trace: the first 310 ms lets the initial empty text settle at 300; keystrokes then land
        // at 600, 890 and… each 290 ms apart, so none settles until 300 ms after "abc", giving ""
        // then "abc".
        QTest::newRow("typing within 300 ms announces once, with the full text")
            << Steps{{310, "a"}, {290, "ab"}, {290, "abc"}} << 300 << QStringList{"", "abc"};
        // Setting "a" at once replaces the empty text before it settles; advancing exactly 300 ms
        // announces "a" before "ab" is set, so a full 300 ms is enough.
        QTest::newRow("a pause of 300 ms announces each settled text")
            << Steps{{0, "a"}, {300, "ab"}} << 300 << QStringList{"a", "ab"};
    }
    void settledTextIsAnnounced()
    {
        QFETCH(Steps, steps);
        QFETCH(int, wait);
        QFETCH(QStringList, expected);
        FakeScheduler clock;
        NotificationSpy spy;
        SearchViewModel model;
        // Each step advances the clock first and then sets the text, so a delay is measured from
        // the previous keystroke.
        for (const auto &[delay, text] : steps) {
            clock.advance(delay);
            model.setSearchText(text);
        }
        clock.advance(wait);
        QCOMPARE(announced(spy), expected);
    }

    void submission_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withHook");
        QTest::addColumn<QStringList>("handed");
        QTest::newRow("text goes to the hook") << "Book a flight" << true << QStringList{"Book a flight"};
        // Whitespace-only text still reaches the hook unchanged.
        QTest::newRow("spaces are text too") << "  " << true << QStringList{"  "};
        QTest::newRow("an empty field calls nothing") << "" << true << QStringList{};
        QTest::newRow("without a hook the field still empties") << "Plan a trip" << false << QStringList{};
    }
    void submission()
    {
        QFETCH(QString, text);
        QFETCH(bool, withHook);
        QFETCH(QStringList, handed);
        FakeScheduler clock;
        SearchViewModel model;
        // Lets the initial empty text settle, so the announcements that follow come only from this
        // row's steps.
        clock.advance(SearchViewModel::debounceMs);
        QStringList received;
        if (withHook)
            model.onSearchSubmit = [&](const QString &t) {
                // The hook sees the text still in the field.
                QCOMPARE(model.searchText(), t);
                received << t;
            };
        model.setSearchText(text);
        // The typed text settles before the spy exists, so the spy sees only what the submission
        // causes.
        clock.advance(SearchViewModel::debounceMs);
        NotificationSpy spy;
        model.submitSearch();
        QCOMPARE(received, handed);
        // The field is emptied in every row, with or without a hook.
        QCOMPARE(model.searchText(), QString());
        clock.advance(SearchViewModel::debounceMs);
        // After a submission the emptied text is announced; an empty field announces nothing new.
        QCOMPARE(announced(spy), text.isEmpty() ? QStringList{} : QStringList{""});
    }
};

TAVO_TEST_MAIN(TestSearchViewModel)
#include "tst_search_view_model.moc"
