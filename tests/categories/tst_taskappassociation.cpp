/*
 * Exercises the service that links a chat task to app shortcuts by client name. init gives each
 * test a fresh fixture holding a task and four shortcuts, and cleanup drops it. A service is then
 * built over the fixture's context, and the test checks the task's apps, the TaskAppsUpdated
 * notifications seen after the fixture clock runs, or the static helpers normalizedName and
 * aliases. The service reads the shortcuts when it is constructed, so tests add or replace
 * shortcuts before building it.
 */
#include "ChatFixture.h"
#include "NotificationSpy.h"
#include "TestMain.h"
#include "Platform/UuidText.h"
#include "model/TaskAppAssociationService.h"
#include "categories/TaskCardBehaviours.h"
#include "model/Notifications.h"

// The card's placeholder is the service's, copied while the program starts: both are compile-time
// constants, so no start-up order can leave the copy empty.
static_assert(TaskCardBehaviours::placeholderIconName.data() == TaskAppAssociationService::placeholderIconName.data()
              && TaskCardBehaviours::placeholderIconName.size() > 0);

// The name and alias table that turns a tool client's name into an app shortcut.
class TaskAppAssociationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Point at shortcuts the fixture owns; init replaces them for each test, and placeholder
    // carries the service's placeholder icon name.
    AppIconData *gmail = nullptr;
    AppIconData *teams = nullptr;
    AppIconData *monday = nullptr;
    AppIconData *placeholder = nullptr;

    // Lists the names in the order the task returns its apps, so comparing with a QStringList
    // checks order as well as membership.
    QStringList appNames() const
    {
        QStringList names;
        for (const AppIconData *a : f->task->apps())
            names << a->name();
        return names;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ChatFixture>();
        gmail = f->addApp(QStringLiteral("Gmail"));
        teams = f->addApp(QStringLiteral("Microsoft Teams"));
        monday = f->addApp(QStringLiteral("Monday"));
        placeholder = f->addApp(QStringLiteral("Default"), TaskAppAssociationService::placeholderIconName);
    }
    void cleanup() { f.reset(); }

    void namesAndAliasesLink_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("app");
        // Each row gives the name passed to associateApp and the app expected to be linked, where
        // an empty app means nothing should be linked.
        QTest::newRow("name with blanks") << " Gmail \n" << "Gmail";
        QTest::newRow("alias") << "Google Mail" << "Gmail";
        QTest::newRow("teams") << "teams" << "Microsoft Teams";
        QTest::newRow("msteam") << "MSTeam" << "Microsoft Teams";
        QTest::newRow("web domain") << "monday.com" << "Monday";
        // A row with only blanks, a bare "Tool" or an unknown name expects no link.
        QTest::newRow("tool") << " Tool " << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("unknown") << "Slack" << "";
    }
    void namesAndAliasesLink()
    {
        QFETCH(QString, client);
        QFETCH(QString, app);
        NotificationSpy spy;
        TaskAppAssociationService service(f->context);
        service.associateApp(f->task, client);
        // With no expected app, the task must have no apps at all.
        QCOMPARE(appNames(), app.isEmpty() ? QStringList() : QStringList{app});
        // The notification is counted only after pending clock work runs, and none is expected
        // when nothing was linked.
        f->clock.runPending();
        QCOMPARE(spy.count(ModelNotifications::TaskAppsUpdated), app.isEmpty() ? 0 : 1);
    }

    void placeholderGivesWay()
    {
        TaskAppAssociationService service(f->context);
        // The task starts with just the placeholder, which is then replaced by Gmail instead of
        // being kept beside it.
        f->task->setApps({placeholder});
        service.associateApp(f->task, QStringLiteral("gmail"));
        QCOMPARE(appNames(), QStringList{"Gmail"});

        // Linking the placeholder itself keeps the others.
        service.associateApp(f->task, QStringLiteral("Default"));
        // The placeholder goes after the app that was already linked.
        QCOMPARE(appNames(), (QStringList{"Gmail", "Default"}));
    }

    void sameAppTwiceChangesNothing()
    {
        NotificationSpy spy;
        TaskAppAssociationService service(f->context);
        service.associateApp(f->task, QStringLiteral("Gmail"));
        f->clock.runPending();
        QCOMPARE(spy.count(ModelNotifications::TaskAppsUpdated), 1);
        // The notification's userInfo carries the task id as UuidText text and the number of
        // linked apps, here 1.
        const Notification n = spy.named(ModelNotifications::TaskAppsUpdated).first();
        QCOMPARE(n.userInfo.value(QStringLiteral("taskId")).toString(), UuidText::toText(f->task->id()));
        QCOMPARE(n.userInfo.value(QStringLiteral("appCount")).toInt(), 1);
        // "google mail" is Gmail's alias, so this resolves to the shortcut already linked.
        service.associateApp(f->task, QStringLiteral("google mail"));
        f->clock.runPending();
        QCOMPARE(spy.count(ModelNotifications::TaskAppsUpdated), 1);
        QCOMPARE(appNames(), QStringList{"Gmail"});
        // Besides sending no second notification, the repeated link leaves no unsaved change in
        // the context.
        QVERIFY(!f->context->hasChanges());
    }

    // Two shortcuts share a name: the one with the larger id wins, whichever was stored first,
    // so the choice never changes from run to run.
    void duplicateNameWinnerIsStable_data()
    {
        QTest::addColumn<bool>("largerFirst");
        QTest::newRow("larger id stored first") << true;
        QTest::newRow("larger id stored last") << false;
    }
    void duplicateNameWinnerIsStable()
    {
        QFETCH(bool, largerFirst);
        const QUuid small = *UuidText::parse(QStringLiteral("00000000-0000-0000-0000-000000000001"));
        const QUuid large = *UuidText::parse(QStringLiteral("FFFFFFFF-0000-0000-0000-000000000001"));
        // The fixture's own Gmail is removed so that the two shortcuts inserted below are the only
        // ones with that name.
        f->context->remove(gmail);
        f->context->save();
        for (const QUuid &id : largerFirst ? QList<QUuid>{large, small} : QList<QUuid>{small, large}) {
            // " GMAIL " and "Gmail" both normalise to "gmail", so the two shortcuts collide on the
            // same key.
            auto *app = new AppIconData(id, id == large ? QStringLiteral(" GMAIL ") : QStringLiteral("Gmail"), QStringLiteral("#112233"),
                                        QStringLiteral("logo"), std::nullopt);
            f->context->insert(app);
            f->context->save();
        }
        TaskAppAssociationService service(f->context);
        // Both the normalised name and its alias must resolve to the shortcut with the larger id,
        // whatever the insertion order.
        QCOMPARE(service.clientToAppMapping().value(QStringLiteral("gmail"))->id(), large);
        QCOMPARE(service.clientToAppMapping().value(QStringLiteral("google mail"))->id(), large);
    }

    void tableIsBuiltOnce()
    {
        // The service is built before Notion exists, so its table lacks Notion and linking it
        // leaves the task empty.
        TaskAppAssociationService service(f->context);
        f->addApp(QStringLiteral("Notion"));
        service.associateApp(f->task, QStringLiteral("Notion"));
        QVERIFY(f->task->apps().isEmpty());
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("blanks and line break") << "  Gmail \n" << "gmail";
        QTest::newRow("tabs") << "\tMicrosoft Teams\t" << "microsoft teams";
        // A name made only of whitespace normalises to an empty string.
        QTest::newRow("only blanks") << " \n " << "";
        // Only the ends are trimmed: the double inner space survives, and only the letters are
        // lower-cased.
        QTest::newRow("inner spaces kept") << "Google  Mail" << "google  mail";
    }
    void normalisation()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        QCOMPARE(TaskAppAssociationService::normalizedName(name), normalized);
    }

    void aliases_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QStringList>("aliases");
        // Aliases are looked up by normalised app name and compared as an ordered list, so
        // "msteam" must come before "teams".
        QTest::newRow("teams") << "microsoft teams" << QStringList{"msteam", "teams"};
        QTest::newRow("jira") << "jira" << QStringList{"atlassian"};
        QTest::newRow("gmail") << "gmail" << QStringList{"google mail"};
        QTest::newRow("excel") << "excel" << QStringList{"microsoft excel"};
        QTest::newRow("powerpoint") << "powerpoint" << QStringList{"microsoft powerpoint"};
        QTest::newRow("word") << "word" << QStringList{"microsoft word"};
        QTest::newRow("monday") << "monday" << QStringList{"monday.com"};
        QTest::newRow("sharepoint") << "sharepoint" << QStringList{"microsoft sharepoint"};
        QTest::newRow("outlook") << "outlook" << QStringList{"microsoft outlook"};
        // A name that is not normalised gets no aliases, so callers must normalise it first.
        QTest::newRow("not normalised") << "Gmail" << QStringList{};
        QTest::newRow("unknown") << "slack" << QStringList{};
    }
    void aliases()
    {
        QFETCH(QString, app);
        QFETCH(QStringList, aliases);
        QCOMPARE(TaskAppAssociationService::aliases(app), aliases);
    }
};

TAVO_TEST_MAIN(TaskAppAssociationTest)
#include "tst_taskappassociation.moc"
