/*
 * Exercises the store's pages against a fake store model, whose setters publish load states and
 * app lists that the views follow. A fake clock runs deferred card building and debounced searches
 * when it is advanced or flushed. Pure decisions (the content choice, the percentage text, the
 * column count and the category filter) are checked through static functions and data tables. The
 * widget slots build a view, often resize and show it, then look cards up by identity keys and
 * read texts from the content. Analytics events land in a recording client installed in the
 * singleton for the whole case and cleared before each slot.
 */
#include "FakeAppStoreModel.h"
#include "FakeScheduler.h"
#include "RecordingAnalyticsClient.h"
#include "StoreApps.h"
#include "TestMain.h"
#include "analytics/AnalyticsService.h"
#include "store/AppCardView.h"
#include "store/AppStoreCategoryView.h"
#include "store/AppStoreHomeView.h"
#include "store/AppStoreSearchField.h"
#include "store/AppStoreSearchViewModel.h"
#include "store/AppStoreView.h"
#include "store/StoreViewParts.h"
#include "widgets/RemoteImageLoader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

// The store's pages over the fake store model: which content shows when, the tabs and their
// events, the search results, the home page's rows, the category browser, and the cards'
// identity across list updates.
class StoreViewTest : public QObject {
    Q_OBJECT
    // The logos' loader the views are handed, as the program's root makes it.
    RemoteImageLoader m_images{RemoteImageLoader::defaultCacheDir()};
    // Only the fourth slot, the image loader, is filled; every view here runs with the other three
    // null.
    StoreServices services() { return {nullptr, nullptr, nullptr, &m_images}; }

    RecordingAnalyticsClient m_analytics;
    using Content = AppStoreView::Content;

    // Names in the grid's order, so comparisons also check the order of the built cards.
    static QStringList names(const QList<AppCardView *> &cards)
    {
        QStringList out;
        for (const AppCardView *c : cards)
            out << c->app()->name();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { AnalyticsService::instance().setClient(&m_analytics); }
    void cleanupTestCase() { AnalyticsService::instance().setClient(nullptr); }
    void init() { m_analytics.clear(); }

    void contentRules_data()
    {
        QTest::addColumn<bool>("fresh");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("searchActive");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Content>("expected");
        // Columns are fresh, loading, complete, empty, searchActive and text; a fresh, loading,
        // incomplete download shows progress even with an open search and text.
        QTest::newRow("fresh download beats everything") << true << true << false << true << true << "x" << Content::LoadingProgress;
        QTest::newRow("fresh, done loading, no apps") << true << false << true << true << false << "" << Content::EmptyCatalog;
        QTest::newRow("before the load starts") << false << false << false << true << false << "" << Content::EmptyCatalog;
        QTest::newRow("empty catalog beats the search") << false << false << true << true << true << "x" << Content::EmptyCatalog;
        // A running load that is not fresh keeps the tab, even with no apps yet.
        QTest::newRow("local read running") << false << true << false << true << false << "" << Content::Tab;
        QTest::newRow("search with text") << false << false << true << false << true << "n" << Content::SearchResults;
        // Unlike the first row, the load here is complete and has apps, and the search text wins
        // over the progress.
        QTest::newRow("fresh, still loading, later pages") << true << true << true << false << true << "n" << Content::SearchResults;
        // Results need both an open search and a non-empty text, as this row and the next show.
        QTest::newRow("search open, text empty") << false << false << true << false << true << "" << Content::Tab;
        QTest::newRow("text but search closed") << false << false << true << false << false << "n" << Content::Tab;
    }
    void contentRules()
    {
        QFETCH(bool, fresh);
        QFETCH(bool, loading);
        QFETCH(bool, complete);
        QFETCH(bool, empty);
        QFETCH(bool, searchActive);
        QFETCH(QString, text);
        QFETCH(Content, expected);
        QCOMPARE(AppStoreView::contentFor(fresh, loading, complete, empty, searchActive, text), expected);
    }

    void progressPercentage_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "0%";
        QTest::newRow("local read") << 0.05 << "5%";
        QTest::newRow("download starts") << 0.1 << "10%";
        // 0.1 + 0.8 / 30 is about 0.1267, shown as 12%: the fraction is cut off rather than
        // rounded, as 0.899 giving 89% shows too.
        QTest::newRow("first page") << 0.1 + 0.8 / 30 << "12%";
        QTest::newRow("fraction dropped") << 0.899 << "89%";
        QTest::newRow("cap") << 0.9 << "90%";
    }
    void progressPercentage()
    {
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(AppStoreView::percentageText(progress), text);
    }

    void firstLoadShowsProgressThenTheStore()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        // With nothing loading and no apps, the view shows the empty catalog, as the "before the
        // load starts" row decides, and no header.
        model.setLoad(false, false, false, 0);
        AppStoreView view(&model, services());
        QCOMPARE(view.content(), Content::EmptyCatalog);
        QVERIFY(!view.isHeaderShown());

        // A fresh load at 0.1 switches to the progress page, and its label reads 10%.
        model.setLoad(true, true, false, 0.1);
        QCOMPARE(view.content(), Content::LoadingProgress);
        QCOMPARE(view.percentageLabel()->text(), QStringLiteral("10%"));
        model.setLoad(true, true, false, 0.1 + 0.8 / 30);
        QCOMPARE(view.percentageLabel()->text(), QStringLiteral("12%"));
        // Apps arriving mid-download bring the header but leave the progress up until the load is
        // complete.
        model.setAllApps(store.many(3));
        QVERIFY(view.isHeaderShown()); // apps arrived while the progress still shows
        QCOMPARE(view.content(), Content::LoadingProgress);
        // Completion hands over to the tab, and the home page exists.
        model.setLoad(true, false, true, 1.0);
        QCOMPARE(view.content(), Content::Tab);
        QVERIFY(view.homeView());
    }

    // What the window shows where the first-load progress was is what the page that replaced
    // it paints: no leftover of the progress bar or its percentage, on any page.
    void pageAfterTheFirstLoadLeavesNoProgressBehind_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("search");
        QTest::addColumn<Content>("expected");
        QTest::newRow("home") << 0 << false << Content::Tab;
        QTest::newRow("productivity grid") << 1 << false << Content::Tab;
        QTest::newRow("categories") << 2 << false << Content::Tab;
        QTest::newRow("search results") << 0 << true << Content::SearchResults;
    }
    void pageAfterTheFirstLoadLeavesNoProgressBehind()
    {
        QFETCH(int, tab);
        QFETCH(bool, search);
        QFETCH(Content, expected);
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        // The view is made mid-download, so it opens on the progress page.
        model.setLoad(true, true, false, 0.1 + 0.8 / 30);
        AppStoreView view(&model, services());
        view.resize(1400, 900);
        view.show();
        // Waits until the window is on screen, so grabWindow returns real pixels.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The tab and the search are set while the progress still wins, and the content is checked
        // to stay on it.
        view.selectTab(tab);
        if (search) {
            view.openSearch();
            view.searchViewModel()->setSearchText(QStringLiteral("App"));
        }
        QCOMPARE(view.content(), Content::LoadingProgress);
        view.repaint();
        // The bar's and the percentage's rectangles in view coordinates, joined into the area to
        // compare.
        const QRect bar(view.progressView()->mapTo(&view, QPoint()), view.progressView()->size());
        const QRect percentage(view.percentageLabel()->mapTo(&view, QPoint()), view.percentageLabel()->size());
        const QRect progress = bar.united(percentage);
        // Both grabs are converted to one format, since QImage equality also compares formats.
        const QImage before = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);

        const QList<AppStoreData *> apps = store.many(3);
        model.setAllApps(apps);
        model.setFeaturedApps(apps);
        model.setProductivityApps(apps);
        model.setLoad(true, false, true, 1.0);
        // Lets the debounced search of the search row run, so its results can show.
        clock.advance(AppStoreSearchViewModel::debounceMs);
        QCOMPARE(view.content(), expected);
        view.repaint();
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // grab() renders the widget afresh, while grabWindow reads what the window shows. The
        // first comparison proves the area changed at all; the second, that no stale progress
        // pixels remain.
        const QImage painted = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(before.copy(progress) != shown.copy(progress));
        QVERIFY(shown.copy(progress) == painted.copy(progress));
    }

    void oneClickIsOneTabSelection()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        model.setAllApps(store.many(2));
        AppStoreView view(&model, services());
        view.resize(1400, 900);
        view.show();
        // Five tab buttons; the one at index 3 is the one the event names Installed.
        QCOMPARE(view.tabButtons().size(), 5);

        QTest::mouseClick(view.tabButtons().at(3), Qt::LeftButton);
        QCOMPARE(view.selectedTab(), 3);
        QCOMPARE(m_analytics.count("app_store_tab_navigation"), 1);
        QCOMPARE(m_analytics.lastProperties("app_store_tab_navigation").value("tab_name").toString(), QStringLiteral("Installed"));
        QVERIFY(view.tabButtons().at(3)->isSelected());
        QVERIFY(!view.tabButtons().at(0)->isSelected());
        // The model holds no installed apps, so the tab shows its empty state.
        QVERIFY(view.contentTexts().contains(QStringLiteral("No Installed Apps")));

        // The selected tab again: another event, and an open search closes and empties.
        view.openSearch();
        view.searchViewModel()->setSearchText("App");
        QCOMPARE(view.content(), Content::SearchResults);
        // Clicking the already selected tab logs again, and closes and empties the open search,
        // bringing the tab back.
        QTest::mouseClick(view.tabButtons().at(3), Qt::LeftButton);
        QCOMPARE(m_analytics.count("app_store_tab_navigation"), 2);
        QVERIFY(!view.searchViewModel()->isSearchActive());
        QVERIFY(view.searchViewModel()->searchText().isEmpty());
        QCOMPARE(view.content(), Content::Tab);

        // "Browse Apps" goes Home quietly.
        auto *browse = view.contentWidget()->findChild<QPushButton *>();
        QVERIFY(browse);
        QCOMPARE(browse->text(), QStringLiteral("Browse Apps"));
        QTest::mouseClick(browse, Qt::LeftButton);
        QCOMPARE(view.selectedTab(), 0);
        QVERIFY(view.homeView());
        // Browse Apps moves to Home without a navigation event, so the count stays 2.
        QCOMPARE(m_analytics.count("app_store_tab_navigation"), 2);
    }

    void gridPagesAndTheirEmptyStates()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        model.setAllApps(store.many(1));
        AppStoreView view(&model, services());
        view.selectTab(1);
        // The model has no productivity apps: the title shows over an empty grid.
        QVERIFY(view.contentTexts().contains(QStringLiteral("Productivity"))); // title over an empty grid
        QCOMPARE(view.currentGrid()->count(), 0);
        view.selectTab(4);
        QVERIFY(view.contentTexts().contains(QStringLiteral("No Updates Available")));
        // QStringList::contains compares whole strings, so the "Updates" title is absent even
        // though the empty-state text contains the word.
        QVERIFY(!view.contentTexts().contains(QStringLiteral("Updates")));
        const QList<AppStoreData *> updatable = store.many(2);
        model.setUpdatableApps(updatable);
        QVERIFY(view.contentTexts().contains(QStringLiteral("Updates")));
        // Keys are the prefix followed by the id without braces, upper-cased, in list order.
        QCOMPARE(view.currentGrid()->keys(), (QStringList{"updates-" + updatable[0]->id().toString(QUuid::WithoutBraces).toUpper(),
                                                          "updates-" + updatable[1]->id().toString(QUuid::WithoutBraces).toUpper()}));
    }

    void searchResultsReplaceTheTabWhileTheTextIsNotEmpty()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        AppStoreView view(&model, services());
        // The view searches whatever the model publishes later.
        model.setAllApps({store.make("Notion"), store.make("Slack")});
        view.resize(1400, 900);
        view.show();
        // Clicking the search button creates the field; it is null while the search is closed, as
        // checked at the end.
        QTest::mouseClick(view.searchButton(), Qt::LeftButton);
        QVERIFY(view.searchField());
        QCOMPARE(view.content(), Content::Tab); // open and empty: the tab stays
        clock.advance(AppStoreSearchField::focusDelayMs);
        // Focus follows after focusDelayMs; with no focus window at all the check is waived.
        QVERIFY(view.searchField()->isTextFieldFocused() || !QApplication::focusWindow());

        // Typing switches to the results page at once, before the debounce has searched, and the
        // empty state already shows.
        QTest::keyClicks(view.searchField()->lineEdit(), "zz");
        QCOMPARE(view.content(), Content::SearchResults);
        QVERIFY(view.contentTexts().contains(QStringLiteral("No Results Found"))); // no results yet
        // After the 300 ms debounce the search has run and found nothing: a 0 results count over
        // the same empty state.
        clock.advance(300);
        QVERIFY(view.contentTexts().contains(QStringLiteral("0 results")));
        QVERIFY(view.contentTexts().contains(QStringLiteral("No Results Found")));

        view.searchField()->lineEdit()->clear();
        QTest::keyClicks(view.searchField()->lineEdit(), "o");
        // While the job is pending over empty results the grid shows (empty), not the empty state.
        view.searchViewModel()->performSearch("o");
        QVERIFY(!view.contentTexts().contains(QStringLiteral("No Results Found")));
        // runPending publishes the job; both names contain an o.
        clock.runPending();
        QCOMPARE(names(view.currentGrid()->builtCards()), (QStringList{"Notion", "Slack"}));
        QVERIFY(view.contentTexts().contains(QStringLiteral("2 results")));
        // Result cards use the search-result- key prefix.
        QVERIFY(view.currentGrid()->keys().first().startsWith("search-result-"));

        // Deleting the text keeps the field open and brings the tab back; the clear button closes it.
        view.searchField()->lineEdit()->clear();
        // The line edit is cleared and the text also reset on the model; the tab returns, but the
        // field stays.
        view.searchViewModel()->setSearchText(QString());
        QCOMPARE(view.content(), Content::Tab);
        QVERIFY(view.searchField());
        // The clear button closes the search: the field is destroyed and the search button shows
        // again.
        QTest::mouseClick(view.searchField()->clearButton(), Qt::LeftButton);
        QVERIFY(!view.searchViewModel()->isSearchActive());
        QVERIFY(!view.searchField());
        QVERIFY(!view.searchButton()->isHidden());
    }

    void searchCoversTheCatalogHeldAtCreation()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        model.setAllApps({store.make("Notion"), store.make("Slack")});
        // A view made over a model that already holds its catalog (a reopened overlay) searches it
        // before the list next changes.
        AppStoreView view(&model, services());
        view.openSearch();
        view.searchViewModel()->setSearchText("sla");
        // One debounce interval runs the search over the catalog the model held before the view
        // existed.
        clock.advance(AppStoreSearchViewModel::debounceMs);
        QCOMPARE(view.searchViewModel()->searchResults().size(), 1);
        QCOMPARE(view.currentGrid()->count(), 1);
    }

    void cardsKeepTheirStateAcrossListUpdates()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        QList<AppStoreData *> apps = store.many(5);
        model.setAllApps(apps);
        model.setProductivityApps(apps);
        AppStoreView view(&model, services());
        view.selectTab(1);
        view.resize(1400, 900);
        view.show();
        // Flushes the deferred work so the grid builds its cards.
        clock.runPending();
        StoreCardGrid *grid = view.currentGrid();
        // Cards are found by prefix and app identity, not by position.
        AppCardView *card = grid->card(StoreCardGrid::identityKey("productivity-tab-", *apps[2]));
        QVERIFY(card);
        // Hover stands for state that a rebuilt card would lose.
        card->setHovered(true);

        // A new app in front, one removed: the kept card is the same card, still hovered.
        AppStoreData *fresh = store.make("Fresh");
        // The new list is Fresh, apps[0], then apps[2] to apps[4]; apps[1] is gone.
        model.setProductivityApps(QList<AppStoreData *>{fresh} + apps.mid(0, 1) + apps.mid(2));
        QCOMPARE(grid->card(StoreCardGrid::identityKey("productivity-tab-", *apps[2])), card);
        QVERIFY(card->isHovered());
        // The removed app's card is released.
        QVERIFY(!grid->card(StoreCardGrid::identityKey("productivity-tab-", *apps[1])));
        QCOMPARE(names(grid->builtCards()).first(), QStringLiteral("Fresh"));
        // It moved one cell along.
        QCOMPARE(card->geometry().topLeft(), grid->builtCards().at(2)->geometry().topLeft());
    }

    void bigListsBuildOnlyWhatIsVisible()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        // 3000 apps: the grid keeps a key per app but builds cards only near the visible part.
        const QList<AppStoreData *> apps = store.many(3000);
        model.setAllApps(apps);
        model.setProductivityApps(apps);
        AppStoreView view(&model, services());
        view.selectTab(1);
        view.resize(1400, 900);
        view.show();
        clock.runPending();
        QCOMPARE(view.currentGrid()->count(), 3000);
        QVERIFY(view.currentGrid()->builtCards().size() > 0);
        QVERIFY(view.currentGrid()->builtCards().size() < 60);

        // Cards near the visible part are built while scrolling and cards scrolled far away are
        // released, so the count stays bounded; when the list is turned around each built card
        // moves to the cell of its row, and rows scrolled into view get theirs.
        StoreCardGrid *grid = view.currentGrid();
        auto *scroll = view.contentWidget()->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // For each built card, its index in the key list gives its cell: top = index / columns *
        // pitch, where pitch is the cell height plus 16. With 3 columns, index 7 sits in row 2, at
        // 2 * pitch. Cards of one column share the x of the first card seen in it.
        const auto checkCells = [grid] {
            const QStringList keys = grid->keys();
            const int columns = grid->columnCount();
            const int pitch = grid->cellSize().height() + 16;
            QHash<int, int> xOfColumn;
            for (AppCardView *card : grid->builtCards()) {
                const int index = int(keys.indexOf(StoreCardGrid::identityKey("productivity-tab-", *card->app())));
                QVERIFY(index >= 0);
                QCOMPARE(card->geometry().top(), index / columns * pitch);
                const int x = xOfColumn.value(index % columns, card->geometry().left());
                QCOMPARE(card->geometry().left(), x);
                xOfColumn.insert(index % columns, x);
            }
        };
        const QString firstKey = StoreCardGrid::identityKey("productivity-tab-", *apps.first());
        QVERIFY(grid->card(firstKey));
        // Down in steps of a viewport, as a wheel or a drag goes.
        const int step = scroll->viewport()->height();
        qsizetype most = 0;
        // Only the first quarter of the range, which still leaves the first rows far behind.
        for (int y = 0; y <= scroll->verticalScrollBar()->maximum() / 4; y += step) {
            scroll->verticalScrollBar()->setValue(y);
            clock.runPending();
            most = qMax(most, grid->builtCards().size());
        }
        // While scrolling, up to 120 built cards are allowed, twice the bound at rest; the message
        // prints the peak.
        QVERIFY2(most < 120, qPrintable(QString::number(most)));
        // Far from the top, the first card has been released.
        QVERIFY(!grid->card(firstKey));
        checkCells();
        // Back at the top the first card is built again.
        scroll->verticalScrollBar()->setValue(0);
        clock.runPending();
        QVERIFY(grid->card(firstKey));
        QVERIFY(grid->builtCards().size() < 60);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 4);
        clock.runPending();
        // The list is reversed while a quarter down: built cards must move to their new cells,
        // which checkCells verifies.
        model.setProductivityApps(QList<AppStoreData *>(apps.crbegin(), apps.crend()));
        clock.runPending();
        checkCells();
        // At the bottom, the first app, now last in the reversed list, gets its card.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        clock.runPending();
        QVERIFY(grid->card(firstKey));
        QVERIFY(grid->builtCards().size() < 60);
        checkCells();
    }

    // Typing and switching tabs build cards by the dozen: no page may put them under a style
    // sheet, whose engine polishes each card and its parts at several times their own cost.
    void cardsAreBuiltOutsideAnyStyleSheet()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        const QList<AppStoreData *> apps = store.many(12);
        model.setAllApps(apps);
        model.setFeaturedApps(apps.mid(0, 3));
        model.setProductivityApps(apps);
        model.setAiApps(apps.mid(3, 3));
        model.setInstalledApps(apps.mid(6, 3));
        model.setUpdatableApps(apps.mid(9, 3));
        AppStoreView view(&model, services());
        view.resize(1400, 900);
        view.show();
        // Flushes deferred building, then requires cards on the page and no card styled through
        // QStyleSheetStyle, the style Qt gives widgets under a style sheet; the page name labels a
        // failure.
        const auto check = [&](const QString &page) {
            clock.runPending();
            const QList<AppCardView *> cards = view.contentWidget()->findChildren<AppCardView *>();
            QVERIFY2(!cards.isEmpty(), qPrintable(page));
            for (AppCardView *card : cards)
                QVERIFY2(!card->style()->inherits("QStyleSheetStyle"), qPrintable(page));
        };
        // Every tab in turn; the category page gets Productivity selected before the check.
        for (int tab = 0; tab < AppStoreView::tabs().size(); ++tab) {
            view.selectTab(tab);
            if (view.categoryView())
                view.categoryView()->selectCategory(AppCategory::Productivity);
            check(AppStoreView::tabs().at(tab));
        }
        view.openSearch();
        view.searchViewModel()->setSearchText(QStringLiteral("App"));
        clock.advance(AppStoreSearchViewModel::debounceMs);
        QCOMPARE(view.content(), Content::SearchResults);
        check(QStringLiteral("search"));
    }

    // A key is made from the row's id at each list: a row whose id changed gets the new key,
    // and another prefix renames every key.
    void identityKeysFollowIdsAndPrefix()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        const QList<AppStoreData *> apps = store.many(3);
        // A grid used directly, outside any page, with large cards and the view's column count.
        StoreCardGrid grid(&model, services(), AppCardSize::Large, false, AppStoreView::columns(), 16);
        grid.setApps(apps, "a-");
        AppCardView *kept = grid.card(StoreCardGrid::identityKey("a-", *apps[2]));
        QVERIFY(kept);
        // Changing apps[1]'s id gives it a new key on the next setApps, while apps[2]'s card
        // survives the update as the same object.
        apps[1]->setId(QUuid::createUuid());
        grid.setApps(apps, "a-");
        QCOMPARE(grid.keys(), (QStringList{StoreCardGrid::identityKey("a-", *apps[0]), StoreCardGrid::identityKey("a-", *apps[1]),
                                           StoreCardGrid::identityKey("a-", *apps[2])}));
        QCOMPARE(grid.card(StoreCardGrid::identityKey("a-", *apps[2])), kept);
        // A new prefix changes every key, so the old a- cards are gone.
        grid.setApps(apps, "b-");
        QCOMPARE(grid.keys().first(), StoreCardGrid::identityKey("b-", *apps[0]));
        QVERIFY(!grid.card(StoreCardGrid::identityKey("a-", *apps[2])));
    }

    void homeRowsAndTheirCaps()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        AppStoreHomeView home(&model, services(), AppStoreView::columns());
        QVERIFY(!home.isSectionShown(AppStoreHomeView::Featured));
        QVERIFY(!home.isSectionShown(AppStoreHomeView::Productivity));
        QVERIFY(!home.isSectionShown(AppStoreHomeView::Ai));
        // Three dividers exist even before any section shows.
        QCOMPARE(home.dividers().size(), 3);

        const QList<AppStoreData *> productivity = store.many(25);
        // The first productivity app is also featured, so it gets a card in each row.
        const QList<AppStoreData *> featured = {productivity[0], store.make("Star")};
        model.setFeaturedApps(featured);
        model.setProductivityApps(productivity);
        model.setAiApps(store.many(3, "AI "));
        QVERIFY(home.isSectionShown(AppStoreHomeView::Featured));
        QCOMPARE(home.row(AppStoreHomeView::Featured)->count(), 2);
        // The row takes only the first ten of the 25 apps.
        QCOMPARE(home.row(AppStoreHomeView::Productivity)->count(), 10);
        QCOMPARE(names(home.row(AppStoreHomeView::Productivity)->builtCards()).last(), QStringLiteral("App 9"));
        QCOMPARE(home.row(AppStoreHomeView::Ai)->count(), 3);

        // The same app in two rows: two cards, one featured and one not, both large.
        AppCardView *asFeatured = home.row(AppStoreHomeView::Featured)->card(StoreCardGrid::identityKey("featured-", *productivity[0]));
        AppCardView *asProductive = home.row(AppStoreHomeView::Productivity)->card(StoreCardGrid::identityKey("productivity-", *productivity[0]));
        QVERIFY(asFeatured && asProductive && asFeatured != asProductive);
        QVERIFY(asFeatured->isFeatured() && !asProductive->isFeatured());
        QCOMPARE(asProductive->cardSize(), AppCardSize::Large);
        // Cards in the AI row are small.
        QCOMPARE(home.row(AppStoreHomeView::Ai)->builtCards().first()->cardSize(), AppCardSize::Small);

        // An empty featured list hides its section again.
        model.setFeaturedApps({});
        QVERIFY(!home.isSectionShown(AppStoreHomeView::Featured));
    }

    // The banner takes the page's width and the height its aspect ratio gives, at any width.
    void bannerKeepsItsAspectRatio()
    {
        FakeScheduler clock;
        FakeAppStoreModel model;
        AppStoreHomeView home(&model, services(), AppStoreView::columns());
        home.show();
        // Widths grow, then shrink back, so both directions are checked.
        for (int width : {700, 1400, 2200, 1000}) {
            home.resize(width, 900);
            // The new width first, then the height it gives.
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QWidget *banner = home.banner();
            // The banner matches the scroll area's viewport width, and its height is what
            // heightForWidth gives for that width.
            QCOMPARE(banner->width(), home.scrollArea()->viewport()->width());
            QCOMPARE(banner->height(), banner->heightForWidth(banner->width()));
        }
    }

    void categoryFilter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact name") << "Artificial Intelligence (AI)" << QStringList{"Brain"};
        // Plain has the default category, Blank an empty text and Odd "travel", which is not a
        // known name; all three come under Productivity, in list order.
        QTest::newRow("unknown and empty texts count as Productivity") << "Productivity" << QStringList{"Plain", "Blank", "Odd"};
        // The lower-case "travel" does not match Travel, so nothing is listed.
        QTest::newRow("not a case-insensitive match") << "Travel" << QStringList{};
    }
    void categoryFilter()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        StoreApps store;
        const QList<AppStoreData *> apps = {store.make("Plain"), store.make("Brain", "M", "d", "Artificial Intelligence (AI)"),
                                            store.make("Blank", "M", "d", ""), store.make("Odd", "M", "d", "travel")};
        QStringList got;
        // appCategoryFromRaw's result is dereferenced, so each category name in the table must be
        // one it recognises.
        for (AppStoreData *a : AppStoreCategoryView::appsInCategory(apps, *appCategoryFromRaw(category)))
            got << a->name();
        QCOMPARE(got, expected);
    }

    void columnCount_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("896: three") << 896 << 3;
        QTest::newRow("1131: three") << 1131 << 3;
        QTest::newRow("1132: four") << 1132 << 4;
        QTest::newRow("narrower than one") << 200 << 1;
    }
    void columnCount()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Four cells and three 20-wide gaps need 4 * 268 + 3 * 20 = 1132 with 268-wide cells (the
        // card width the category page checks), so 1131 holds only three; a width too narrow for
        // one cell still gets one column.
        QCOMPARE(StoreCardGrid::columnCount({AppStoreCategoryView::cellWidth, AppStoreCategoryView::cellWidth, 20}, width), columns);
    }

    void categoryBrowserSelectsAndReports()
    {
        FakeScheduler clock;
        StoreApps store;
        FakeAppStoreModel model;
        AppStoreData *brain = store.make("Brain", "M", "d", "Artificial Intelligence (AI)");
        model.setAllApps({store.make("Plain"), brain});
        AppStoreCategoryView page(&model, services());
        page.resize(1400, 900);
        page.show();
        // 22 sidebar rows; the first, selected at start, is Artificial Intelligence (AI), whose
        // one app fills the grid.
        QCOMPARE(page.sidebarItems().size(), 22);
        QCOMPARE(page.titleLabel()->text(), QStringLiteral("Artificial Intelligence (AI)"));
        QVERIFY(page.sidebarItems().first()->isSelected());
        // Category keys hold the category's name between category- and the upper-cased id.
        QCOMPARE(page.grid()->keys(), QStringList{"category-Artificial Intelligence (AI)-" + brain->id().toString(QUuid::WithoutBraces).toUpper()});

        // A click right of the title selects; every click, the same row again included, reports.
        CategorySidebarItem *productivity = page.sidebarItems().at(int(AppCategory::Productivity));
        // One click near the right edge, then one in the middle of the now selected row: both
        // report, for a count of 2.
        QTest::mouseClick(productivity, Qt::LeftButton, {}, QPoint(productivity->width() - 10, productivity->height() / 2));
        QTest::mouseClick(productivity, Qt::LeftButton);
        QCOMPARE(m_analytics.count("app_store_category_selection"), 2);
        QCOMPARE(m_analytics.lastProperties("app_store_category_selection").value("category_name").toString(), QStringLiteral("Productivity"));
        QCOMPARE(page.selectedCategory(), AppCategory::Productivity);
        QVERIFY(productivity->isSelected());
        QVERIFY(!page.sidebarItems().first()->isSelected());
        // Plain is the only Productivity app.
        QCOMPARE(page.grid()->count(), 1);
        QVERIFY(page.grid()->keys().first().startsWith("category-Productivity-"));
        // Category cards are 268 by 186.
        QCOMPARE(page.grid()->builtCards().first()->size(), QSize(268, 186));
    }

    void categoryContentTextsAreVisible()
    {
        FakeAppStoreModel model;
        AppStoreCategoryView page(&model, services());
        // Texts in the column that set no colour of their own inherit the column's: it must show.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
            const QColor c = page.contentColumn()->palette().color(role);
            QVERIFY2(c.alpha() > 0, qPrintable(c.name(QColor::HexArgb)));
        }
        // A plain label added to the column inherits a visible text colour.
        QLabel plain(QStringLiteral("plain"), page.contentColumn());
        QVERIFY(plain.palette().color(QPalette::WindowText).alpha() > 0);
    }
};

TAVO_TEST_MAIN(StoreViewTest)
#include "tst_storeview.moc"
