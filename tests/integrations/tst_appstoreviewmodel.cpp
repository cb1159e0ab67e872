/*
 * Each test function builds a fresh AppStoreFixture, takes its view model from f->idle(), and
 * feeds it rows made by row() and passed through f->loose(), either directly or via the model's
 * database context. It then calls the model's organising steps (setAllApps, refreshCategories,
 * categorizeApps, loadInstalledApps, removeDuplicates, replaceAppInAllLists) and compares the
 * names or pointers of the lists that come out. The name-order and diff tests call AppNameOrder
 * and AppListDiff directly. The diff tests check their expected indices by replaying them on the
 * old list. Data-driven functions pair each name with a matching _data function whose rows are
 * fetched by column name.
 */
#include "AppStoreFixture.h"
#include "LogCapture.h"
#include "TestMain.h"
#include "integrations/AppListDiff.h"
#include "model/AppNameOrder.h"

#include <QSignalSpy>
#include <memory>

using namespace StoreTestRows;

// The store's view model against the platform stand-in and a store file of its own: its lists,
// how they are organised and how one changed row is kept in step across them. Its catalog load
// is tested in tst_appstorecatalogloader, its operations on one app in tst_appstoreconnect.
class AppStoreViewModelTest : public QObject {
    Q_OBJECT
    AppStoreTestServices m_services;
    // Rebuilt in init and reset in cleanup, so each test function gets its own; only m_services
    // lives across test functions.
    std::unique_ptr<AppStoreFixture> f;

private Q_SLOTS:
    // Runs once, before the first init.
    void initTestCase() { AppStoreFixture::prepareProcess(); }
    void init()
    {
        // If start() fails, the QVERIFY fails init, and Qt skips that test function's body.
        f = std::make_unique<AppStoreFixture>(m_services.store());
        QVERIFY(f->start());
    }
    // Destroying the fixture after every function keeps rows and signals from leaking into the
    // next test.
    void cleanup() { f.reset(); }

    // ---- Organisation --------------------------------------------------------------------------

    void featuredSelection_data()
    {
        QTest::addColumn<QStringList>("rowNames");
        QTest::addColumn<QList<int>>("weights"); // missing entries weigh 0
        QTest::addColumn<QStringList>("featured");

        QTest::newRow("nothing") << QStringList{} << QList<int>{} << QStringList{};
        // Weighted rows come first by descending weight, B (5) before D (3); the weight-0 rows A
        // and C follow in input order.
        QTest::newRow("weighted first, then the rest") << QStringList{S("A"), S("B"), S("C"), S("D")} << QList<int>{0, 5, 0, 3}
                                                       << QStringList{S("B"), S("D"), S("A"), S("C")};
        QStringList many;
        for (int i = 0; i < 20; ++i)
            many << QStringLiteral("Tool %1").arg(i);
        // Slack goes in at 10 before Gmail goes in at 3, so Slack ends at index 11. The expected
        // list still puts both picks ahead of Tool 0 to Tool 3, which come earlier in the input.
        many.insert(10, S("Slack"));
        many.insert(3, S("Gmail"));
        QTest::newRow("picks in wish order, topped up to six")
            << many << QList<int>{} << QStringList{S("Gmail"), S("Slack"), S("Tool 0"), S("Tool 1"), S("Tool 2"), S("Tool 3")};
        // "My gmail tool" lacks "google", so only "Google Mail" is picked; the other row merely
        // fills.
        QTest::newRow("gmail needs google and mail") << QStringList{S("My gmail tool"), S("Google Mail")} << QList<int>{}
                                                     << QStringList{S("Google Mail"), S("My gmail tool")};
        // "Calendar by GOOGLE" still counts as a pick with its words reordered and in different
        // case.
        QTest::newRow("calendar in any order") << QStringList{S("Calendly"), S("Calendar by GOOGLE")} << QList<int>{}
                                               << QStringList{S("Calendar by GOOGLE"), S("Calendly")};
        // Both rows contain "Jira"; the earlier one in input takes the pick and the exact name
        // only fills after it.
        QTest::newRow("first containing row wins") << QStringList{S("Jira Service Desk"), S("Jira")} << QList<int>{}
                                                   << QStringList{S("Jira Service Desk"), S("Jira")};
        QStringList weighted;
        for (int i = 0; i < 12; ++i)
            weighted << QStringLiteral("W%1").arg(i);
        // Twelve rows of equal weight yield the first ten in input order, so ties keep input order
        // and the list stops at ten.
        QTest::newRow("weights top up to ten") << weighted << QList<int>(12, 1)
                                               << QStringList{S("W0"), S("W1"), S("W2"), S("W3"), S("W4"), S("W5"), S("W6"), S("W7"), S("W8"), S("W9")};
        QStringList all = AppStoreViewModel::featuredAppNames();
        all << S("Hubspot CRM") << S("Extra");
        // The list is featuredAppNames plus two extra names, all weight 1. The result must equal
        // featuredAppNames exactly, so the extras are left out and the order follows that list.
        QTest::newRow("at most thirteen") << all << QList<int>(15, 1) << AppStoreViewModel::featuredAppNames();
    }
    void featuredSelection()
    {
        QFETCH(QStringList, rowNames);
        QFETCH(QList<int>, weights);
        QFETCH(QStringList, featured);
        AppStoreViewModel *model = f->idle();
        QList<AppStoreData *> rows;
        for (int i = 0; i < rowNames.size(); ++i)
            rows << row(rowNames.at(i), S("Travel"), i < weights.size() ? weights.at(i) : 0);
        model->setAllApps(f->loose(rows));
        // featuredApps is read only after refreshCategories has run on the new rows.
        model->refreshCategories();
        QCOMPARE(names(model->featuredApps()), featured);
    }

    void categoryLists_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("list");
        QTest::newRow("productivity") << S("Productivity") << S("productivity");
        // Unknown text falls back to productivity, and so does "crm": matching is case-sensitive,
        // with productivity as the default.
        QTest::newRow("unknown text") << S("Gardening") << S("productivity");
        QTest::newRow("case differs") << S("crm") << S("productivity");
        QTest::newRow("ai") << S("Artificial Intelligence (AI)") << S("ai");
        QTest::newRow("business") << S("Business Management") << S("business");
        QTest::newRow("crm") << S("CRM") << S("crm");
        QTest::newRow("communication") << S("Communication") << S("communication");
        QTest::newRow("developer tools") << S("Developer Tools") << S("development");
        QTest::newRow("web development") << S("Web & App Development") << S("development");
        // An empty list name means the row must land in none of the six lists.
        QTest::newRow("no list of its own") << S("Travel") << QString();
    }
    void categoryLists()
    {
        QFETCH(QString, category);
        QFETCH(QString, list);
        AppStoreViewModel *model = f->idle();
        AppStoreData *subject = row(S("Subject"));
        subject->setCategory(category);
        // A Travel row ahead of the subject checks that a row with no list of its own stays out of
        // every list.
        model->setAllApps(f->loose({row(S("Before"), S("Travel")), subject}));
        model->categorizeApps();
        const QMap<QString, QList<AppStoreData *>> lists{
            {S("productivity"), model->productivityApps()}, {S("ai"), model->aiApps()}, {S("business"), model->businessApps()},
            {S("crm"), model->crmApps()}, {S("communication"), model->communicationApps()}, {S("development"), model->developmentApps()}};
        // Every list other than the expected one must be empty, so the subject lands in at most
        // one list.
        for (auto it = lists.begin(); it != lists.end(); ++it)
            QCOMPARE(names(it.value()), it.key() == list ? QStringList{S("Subject")} : QStringList{});
        // Even unknown categories never reach utilitiesApps.
        QVERIFY(model->utilitiesApps().isEmpty());

        // Recategorising an empty set must leave the earlier lists empty, not keep stale rows.
        model->setAllApps({});
        model->categorizeApps();
        for (const auto &l : {model->productivityApps(), model->developmentApps(), model->featuredApps()})
            QVERIFY(l.isEmpty());
    }

    void nameOrders_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("plain");
        QTest::addColumn<QStringList>("localized");
        // Plain order compares code values, so 'Z' (U+005A) sorts before 'a' (U+0061); localized
        // order ignores case.
        QTest::newRow("case") << QStringList{S("airtable"), S("Zoom")} << QStringList{S("Zoom"), S("airtable")}
                              << QStringList{S("airtable"), S("Zoom")};
        // Plain order compares '1' with '9' character by character, so "App 10" comes first;
        // localized order reads digit runs as numbers.
        QTest::newRow("digit runs") << QStringList{S("App 10"), S("App 9")} << QStringList{S("App 10"), S("App 9")}
                                    << QStringList{S("App 9"), S("App 10")};
        // Plain order uses E (U+0045), then É (U+00C9), then é (U+00E9). Localized order sorts by
        // base letters first: eagle, eclair, email.
        QTest::newRow("accents") << QStringList{S("Émail"), S("Eagle"), S("éclair")} << QStringList{S("Eagle"), S("Émail"), S("éclair")}
                                 << QStringList{S("Eagle"), S("éclair"), S("Émail")};
        // Plain order compares composed text: a decomposed É is U+00C9, after F.
        QTest::newRow("canonical composition") << QStringList{S("E\u0301mail"), S("Fox")} << QStringList{S("Fox"), S("E\u0301mail")}
                                               << QStringList{S("E\u0301mail"), S("Fox")};
        // Scalar values, not UTF-16 units: U+1F600 comes after U+FF21.
        QTest::newRow("beyond the basic plane") << QStringList{S("\U0001F600 Smile"), S("\uFF21pp")}
                                                << QStringList{S("\uFF21pp"), S("\U0001F600 Smile")}
                                                << QStringList{S("\U0001F600 Smile"), S("\uFF21pp")};
        QTest::newRow("equal names keep their order") << QStringList{S("Same"), S("Same"), S("Alpha")}
                                                      << QStringList{S("Alpha"), S("Same"), S("Same")}
                                                      << QStringList{S("Alpha"), S("Same"), S("Same")};
    }
    void nameOrders()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, plain);
        QFETCH(QStringList, localized);
        QList<AppStoreData *> rows;
        for (const QString &name : input)
            rows << row(name);
        f->loose(rows);
        // Both copies start in input order, and rows keeps that order for the pointer checks
        // below.
        QList<AppStoreData *> byPlain = rows, byLocalized = rows;
        AppNameOrder::sortPlain(byPlain);
        AppNameOrder::sortLocalizedStandard(byLocalized);
        QCOMPARE(names(byPlain), plain);
        QCOMPARE(names(byLocalized), localized);
        // Stable: rows of equal names keep their relative order.
        if (input.count(S("Same")) == 2) {
            // The first "Same" in the input must sit at index 1, right after Alpha, in both
            // orders. That proves stability by identity, not just by name.
            QCOMPARE(byPlain.at(1), rows.at(0));
            QCOMPARE(byLocalized.at(1), rows.at(0));
        }
    }

    // Installed rows are read from the database context, not from setAllApps.
    void installedListsFollowBothOrders()
    {
        AppStoreViewModel *model = f->idle();
        ModelContext *context = model->databaseService()->context();
        for (const QString &name : {S("airtable"), S("Zoom"), S("App 10"), S("App 9")}) {
            AppStoreData *r = row(name);
            r->setIsInstalled(true);
            context->insert(r);
        }
        model->loadInstalledApps();
        // loadInstalledApps yields the localized order, with case ignored and 9 before 10.
        QCOMPARE(names(model->installedApps()), (QStringList{S("airtable"), S("App 9"), S("App 10"), S("Zoom")}));
        model->removeDuplicates();
        // removeDuplicates re-sorts in plain order: "App 10" before "App 9", and "Zoom" before
        // "airtable".
        QCOMPARE(names(model->installedApps()), (QStringList{S("App 10"), S("App 9"), S("Zoom"), S("airtable")}));
    }

    // ---- Single rows -----------------------------------------------------------------------------

    void replaceAppInAllListsKeepsEveryListsOrder()
    {
        AppStoreViewModel *model = f->idle();
        QList<AppStoreData *> rows = f->loose({row(S("Zoom"), S("CRM"), 1), row(S("airtable"), S("CRM"), 1), row(S("Basecamp"), S("CRM"), 1),
                                            row(S("Close"), S("Communication"), 1)});
        model->setAllApps(rows);
        model->refreshCategories();
        // The installed list is seeded out of order on purpose: airtable, then Zoom.
        model->setInstalledApps({rows.at(1), rows.at(0)});
        QSignalSpy allChanged(model, &AppStoreViewModel::allAppsChanged);
        QSignalSpy featuredChanged(model, &AppStoreViewModel::featuredAppsChanged);

        // The same object again: no list changes, so no view redraws.
        rows.at(2)->setIsInstalled(true);
        model->replaceAppInAllLists(rows.at(2));
        QCOMPARE(allChanged.size(), 0);
        QCOMPARE(featuredChanged.size(), 0);
        // Basecamp joins the installed list and the whole list comes out in plain order. B, Z and
        // a fall in code-value order.
        QCOMPARE(names(model->installedApps()), (QStringList{S("Basecamp"), S("Zoom"), S("airtable")}));

        // Another object for the same id takes the old one's place in every list.
        AppStoreData *copy = f->loose({row(S("Basecamp 2"), S("CRM"))}).first();
        // The copy shares only the id, so replacement must match by id, not by pointer.
        copy->setId(rows.at(2)->id());
        copy->setIsUpdatable(true);
        // Basecamp is listed twice, so the check below shows that every entry for the id goes when
        // the copy is not installed.
        model->setInstalledApps({rows.at(2), rows.at(1), rows.at(2)});
        model->replaceAppInAllLists(copy);
        // The copy takes index 2 in each list, and its new name causes no re-sort. Featured keeps
        // input order because all four rows weigh 1.
        QCOMPARE(names(model->allApps()), (QStringList{S("Zoom"), S("airtable"), S("Basecamp 2"), S("Close")}));
        QCOMPARE(names(model->featuredApps()), (QStringList{S("Zoom"), S("airtable"), S("Basecamp 2"), S("Close")}));
        QCOMPARE(names(model->crmApps()), (QStringList{S("Zoom"), S("airtable"), S("Basecamp 2")}));
        QCOMPARE(names(model->communicationApps()), QStringList{S("Close")});
        QCOMPARE(names(model->installedApps()), (QStringList{S("airtable")}));
        // Not installed but updatable: the copy leaves installedApps and enters updatableApps.
        QCOMPARE(names(model->updatableApps()), QStringList{S("Basecamp 2")});

        copy->setIsUpdatable(false);
        copy->setIsInstalled(true);
        model->replaceAppInAllLists(copy);
        // Now installed and not updatable, the copy rejoins installedApps in plain order ("B"
        // before "a") and updatableApps empties.
        QCOMPARE(names(model->installedApps()), (QStringList{S("Basecamp 2"), S("airtable")}));
        QVERIFY(model->updatableApps().isEmpty());

        // A row in none of the display lists is never added to them.
        AppStoreData *stranger = f->loose({row(S("Stranger"))}).first();
        const QList<AppStoreData *> before = model->allApps();
        model->replaceAppInAllLists(stranger);
        // The pointer list is compared, so not even a reordering of allApps is allowed.
        QCOMPARE(model->allApps(), before);
        QCOMPARE(names(model->crmApps()), (QStringList{S("Zoom"), S("airtable"), S("Basecamp 2")}));
    }

    void perplexityIsMarkedPreinstalled()
    {
        AppStoreViewModel *model = f->idle();
        LogCapture::clear();
        model->markPerplexityPreinstalled();
        // With no Perplexity row in the database yet, the call only logs and leaves installedApps
        // untouched.
        QVERIFY(LogCapture::lines().contains(S("⚠️ Perplexity app not found in database yet")));
        QVERIFY(model->installedApps().isEmpty());

        ModelContext *context = model->databaseService()->context();
        AppStoreData *other = row(S("zapier"));
        other->setIsInstalled(true);
        context->insert(other);
        // The fourth row() argument sets the catalog id that markPerplexityPreinstalled and
        // findAppByCatalogId look up.
        AppStoreData *perplexity = row(S("Perplexity"), S("Artificial Intelligence (AI)"), 0, AppStoreViewModel::kPerplexityCatalogId);
        context->insert(perplexity);
        model->setAllApps({other, perplexity});
        model->refreshCategories();
        QCOMPARE(model->databaseService()->findAppByCatalogId(AppStoreViewModel::kPerplexityCatalogId), perplexity);
        QCOMPARE(model->databaseService()->findAppByCatalogId(S("app_nobody")), nullptr);

        model->markPerplexityPreinstalled();
        QVERIFY(perplexity->isInstalled() && perplexity->isAuthenticated() && perplexity->mcpConnected() && perplexity->mcpInstalled());
        // All four flags are set. The installed list then also holds zapier from the database,
        // with "Perplexity" first in plain order.
        QCOMPARE(names(model->installedApps()), (QStringList{S("Perplexity"), S("zapier")}));

        QSignalSpy installedChanged(model, &AppStoreViewModel::installedAppsChanged);
        QSignalSpy allChanged(model, &AppStoreViewModel::allAppsChanged);
        // A repeat call on an already marked row must emit neither signal.
        model->markPerplexityPreinstalled();
        QCOMPARE(installedChanged.size(), 0);
        QCOMPARE(allChanged.size(), 0);
    }

    // ---- Diffs for views -------------------------------------------------------------------------

    void listDiff_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QList<qsizetype>>("removed");
        QTest::addColumn<QList<qsizetype>>("inserted");
        // Each letter is a row; the same letter is the same row.
        QTest::newRow("unchanged") << S("abc") << S("abc") << QList<qsizetype>{} << QList<qsizetype>{};
        // Inserted indices are positions in the new list, given in ascending order.
        QTest::newRow("page appended") << S("abc") << S("abcde") << QList<qsizetype>{} << QList<qsizetype>{3, 4};
        QTest::newRow("page inserted before stored rows") << S("xyz") << S("abxyz") << QList<qsizetype>{} << QList<qsizetype>{0, 1};
        QTest::newRow("row dropped") << S("abcd") << S("abd") << QList<qsizetype>{2} << QList<qsizetype>{};
        QTest::newRow("row moved to the front") << S("abcd") << S("dabc") << QList<qsizetype>{3} << QList<qsizetype>{0};
        // Removed indices are old-list positions in descending order. Removing 3 and then 2 turns
        // abcd into ab; inserting now[0] at 0 and now[2] at 2 gives cadb.
        QTest::newRow("stored order to catalog order") << S("abcd") << S("cadb") << QList<qsizetype>{3, 2} << QList<qsizetype>{0, 2};
        // With no row in common, all old rows are removed from the back and all new rows are
        // inserted.
        QTest::newRow("everything new") << S("ab") << S("cd") << QList<qsizetype>{1, 0} << QList<qsizetype>{0, 1};
        QTest::newRow("emptied") << S("ab") << QString() << QList<qsizetype>{1, 0} << QList<qsizetype>{};
    }
    void listDiff()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QList<qsizetype>, removed);
        QFETCH(QList<qsizetype>, inserted);
        // Reusing one object per letter makes "same row" mean the same pointer in old and now.
        QHash<QChar, AppStoreData *> byLetter;
        const auto rowsOf = [&](const QString &letters) {
            QList<AppStoreData *> out;
            for (QChar c : letters) {
                if (!byLetter.contains(c))
                    byLetter.insert(c, f->loose({row(QString(c))}).first());
                out << byLetter.value(c);
            }
            return out;
        };
        const QList<AppStoreData *> old = rowsOf(before), now = rowsOf(after);
        const AppListDiff diff = AppListDiff::between(old, now);
        QCOMPARE(diff.removed, removed);
        QCOMPARE(diff.inserted, inserted);
        // No two distinct objects share an id in these cases, so nothing counts as replaced.
        QVERIFY(diff.replaced.isEmpty());

        // Applying the diff to the old list gives the new one.
        QList<AppStoreData *> applied = old;
        // Descending removal indices keep earlier removals from shifting later ones; the
        // insertions then use rows from now.
        for (qsizetype i : diff.removed)
            applied.removeAt(i);
        for (qsizetype i : diff.inserted)
            applied.insert(i, now.at(i));
        QCOMPARE(applied, now);
    }

    void listDiffNamesReplacedRows()
    {
        QList<AppStoreData *> old = f->loose({row(S("a")), row(S("b")), row(S("c"))});
        AppStoreData *copy = f->loose({row(S("b again"))}).first();
        copy->setId(old.at(1)->id());
        // A different object with the same id at the same index is reported as replaced, not as a
        // removal plus an insertion.
        const AppListDiff diff = AppListDiff::between(old, {old.at(0), copy, old.at(2)});
        QVERIFY(diff.removed.isEmpty() && diff.inserted.isEmpty());
        QCOMPARE(diff.replaced, QList<qsizetype>{1});
        // Identical lists produce a diff whose isEmpty() is true.
        QVERIFY(AppListDiff::between(old, old).isEmpty());
    }
};

// The .moc include after this line supplies the meta-object code that Q_OBJECT needs for a class
// defined in this .cpp.
TAVO_TEST_MAIN(AppStoreViewModelTest)
#include "tst_appstoreviewmodel.moc"
