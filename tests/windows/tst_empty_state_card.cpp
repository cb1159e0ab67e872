/*
 * Checks that EmptyStateCard's two buttons each record one button_tap usage event through
 * AnalyticsService before calling the host's action, and that the card keeps a fixed size in any
 * host. init clears a RecordingAnalyticsClient and installs it as the service's client before each
 * test, and cleanup removes it, so each test sees only its own events.
 */
#include "FakeScheduler.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "analytics/AnalyticsService.h"
#include "windows/EmptyStateButton.h"
#include "windows/EmptyStateCard.h"

#include <QTest>

// The panel's empty-state card: each button records its usage event, then runs the host's action.
class EmptyStateCardTest : public QObject {
    Q_OBJECT

    RecordingAnalyticsClient m_client;

private Q_SLOTS:
    void init()
    {
        m_client.clear();
        AnalyticsService::instance().setClient(&m_client);
    }
    // Removes the client so nothing records into it between tests.
    void cleanup() { AnalyticsService::instance().setClient(nullptr); }

    void eventBeforeCallback_data()
    {
        QTest::addColumn<bool>("addTask");
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("Add Task") << true << "add_task_empty_state";
        QTest::newRow("Open Canvas") << false << "canvas_empty_state";
    }
    void eventBeforeCallback()
    {
        QFETCH(bool, addTask);
        QFETCH(QString, buttonName);
        FakeScheduler clock;
        QStringList seenAtCallback;
        int addCalls = 0, canvasCalls = 0;
        // The two lambdas are the add-task and open-canvas actions; each copies the events
        // recorded so far at the moment it runs.
        EmptyStateCard card(
            nullptr,
            [&] {
                ++addCalls;
                // A snapshot taken inside the action shows the event was recorded before the
                // action ran.
                for (const auto &e : m_client.events())
                    seenAtCallback << e.properties.value("button_name").toString();
            },
            [&] {
                ++canvasCalls;
                for (const auto &e : m_client.events())
                    seenAtCallback << e.properties.value("button_name").toString();
            });
        card.show();
        QTest::mouseClick(addTask ? card.addTaskButton() : card.openCanvasButton(), Qt::LeftButton);

        QCOMPARE(addCalls, addTask ? 1 : 0);
        QCOMPARE(canvasCalls, addTask ? 0 : 1);
        // Exactly one event, already recorded when the action ran.
        QCOMPARE(seenAtCallback, QStringList{buttonName});
        QCOMPARE(m_client.count("button_tap"), 1);
        const QVariantMap props = m_client.lastProperties("button_tap");
        // Both buttons tag their event with the same screen name.
        QCOMPARE(props.value("screen_name").toString(), QStringLiteral("floating_panel"));
        QCOMPARE(props.value("button_name").toString(), buttonName);
    }

    void keepsItsSizeInAnyHost()
    {
        QWidget host;
        host.resize(800, 600);
        // Empty actions and a large host: the card must neither need an action nor grow to its
        // host.
        EmptyStateCard card(nullptr, {}, {}, &host);
        host.show();
        QCOMPARE(card.size(), QSize(392, 232));
        card.resize(500, 400);
        // A resize is ignored: the card stays 392 by 232.
        QCOMPARE(card.size(), QSize(392, 232));
        // A tap without a host action still records its event.
        QTest::mouseClick(card.addTaskButton(), Qt::LeftButton);
        QCOMPARE(m_client.count("button_tap"), 1);
    }
};

TAVO_TEST_MAIN(EmptyStateCardTest)
#include "tst_empty_state_card.moc"
