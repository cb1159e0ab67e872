/*
 * Builds store widgets on a real display and checks the pixels that come out. Appear and fade
 * animations run in virtual time through FakeScheduler, ManualAnimationDriver and
 * settleVirtualTime, while logos fetched from the network are waited for in real time with QTRY.
 * Each grab is saved in the working folder before any pixel check, so the picture is there even
 * when a check fails. The home-page test also fails on painter warnings, missing-image log lines
 * and controls drawn over one another.
 */
#include "ControlOverlaps.h"
#include "PainterWarnings.h"
#include "StoreFixture.h"
#include "TestMain.h"
#include "VirtualTime.h"
#include "store/AppStoreHomeView.h"
#include "store/AppStoreView.h"
#include "store/AppCardView.h"
#include "store/AppIconViewForPopup.h"
#include "store/AuthenticationPopupView.h"

#include <QDir>
#include <QGridLayout>

// Small and large app cards in each state of their button, on a real display, saved as
// "store-cards.png" in the working folder; then the authorization popup over them, saved as
// "store-popup.png"; and the store's home page at rest, alone and under the popup.
class StoreScreenshotTest : public QObject {
    Q_OBJECT

    static int colourCount(const QImage &image, const QRect &area)
    {
        // The loops sample every third pixel in both directions, bottom and right edges included;
        // a 90 by 90 area gives 30 × 30 = 900 samples.
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                colours << image.pixel(x, y);
        return int(colours.size());
    }

private Q_SLOTS:
    void cardsInEveryState()
    {
        // The appearing and the fades run in virtual time; only the network logo is waited for.
        FakeScheduler clock;
        ManualAnimationDriver frames;
        StoreFixture f;
        struct State {
            const char *name;
            bool installed, updatable, authenticated, verifying, busy;
            const char *title;
        };
        // The flags are, in order, installed, updatable, authenticated, verifying and busy,
        // followed by the button title expected for that mix.
        const QList<State> states{
            {"Gmail", false, false, false, false, false, "Install"},
            {"Slack", true, false, false, false, false, "Authenticate"},
            {"Notion", true, false, false, true, false, "Verifying..."},
            {"Zoom", true, false, true, false, false, "Installed"},
            {"Miro", true, true, true, false, false, "Update"},
            {"Jira", false, false, false, false, true, "Installing..."},
        };
        const QStringList icons{"gmail_logo", "slack_logo", "notion_logo", "zoom_logo", "miro_logo", "jira_logo"};

        // A fixed window colour gives the backdrop check below a known, opaque background.
        QWidget store;
        store.setAutoFillBackground(true);
        QPalette pal = store.palette();
        pal.setColor(QPalette::Window, QColor(0xEA, 0xE9, 0xE3));
        store.setPalette(pal);
        auto *grid = new QGridLayout(&store);
        grid->setSpacing(20);
        QList<AppCardView *> cards;
        for (int i = 0; i < states.size(); ++i) {
            const State &s = states[i];
            // The first app's logo comes from the network (a catalog app), the others are ours.
            AppStoreData *app = i == 0 ? f.makeApp(QString::fromLatin1(s.name), QStringLiteral("app_g"), f.logoUrl(QStringLiteral("/logo.png")))
                                       : f.makeApp(QString::fromLatin1(s.name), std::nullopt, std::nullopt, icons[i]);
            app->setIsInstalled(s.installed);
            app->setIsUpdatable(s.updatable);
            app->setIsAuthenticated(s.authenticated);
            app->setIsVerifyingAuth(s.verifying);
            app->setCategory(QStringLiteral("Communication"));
            // Busy is set on the model, not on the app.
            f.model.setBusy(app, s.busy);
            auto *large = new AppCardView(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
            auto *small = new AppCardView(app, false, AppCardSize::Small, QStringLiteral("app_icon_mask"), &f.model, f.services());
            grid->addWidget(large, 0, i);
            grid->addWidget(small, 1, i);
            // Each app adds a large card, then a small one, so cards[2 * i] is the large card and
            // cards[2 * i + 1] the small card of app i.
            cards << large << small;
        }
        store.show();
        QVERIFY(QTest::qWaitForWindowExposed(&store));
        settleVirtualTime(clock, frames, 1000);
        for (AppCardView *card : cards)
            QVERIFY(card->hasAppeared());
        // Cards 0 and 1 are the two cards of the first app, the only ones waiting on the network,
        // so only they are waited for in real time.
        QTRY_COMPARE(cards[0]->tileContent(), AppCardView::IconContent::Logo);
        QTRY_COMPARE(cards[1]->tileContent(), AppCardView::IconContent::Logo);
        settleVirtualTime(clock, frames, 1000); // the fade-ins end

        for (int i = 0; i < states.size(); ++i) {
            QCOMPARE(cards[2 * i]->buttonTitle(), QString::fromLatin1(states[i].title));
            QCOMPARE(cards[2 * i + 1]->buttonTitle(), QString::fromLatin1(states[i].title));
        }

        const QImage shot = store.grab().toImage();
        QVERIFY(shot.save(QDir::current().filePath(QStringLiteral("store-cards.png"))));
        // Every card is drawn: its tile and its button are not flat.
        for (AppCardView *card : cards) {
            // The card's rectangle is scaled from widget points to image pixels; at a ratio of 2,
            // a 200 by 100 card at (10, 10) becomes (20, 20), 400 by 200.
            const QRect area(card->mapTo(&store, QPoint(0, 0)) * shot.devicePixelRatio(), card->size() * shot.devicePixelRatio());
            // More than 8 sampled colours rules out a blank or single-colour card.
            QVERIFY2(colourCount(shot, area) > 8, qPrintable(card->app()->name()));
        }

        // The popup is parented to the store widget and opens only when the model's popup state is
        // set.
        AuthenticationPopupView popup(&f.model, f.services(), &store);
        f.model.setPopup(true, cards[0]->app());
        QTRY_VERIFY(popup.iconView() && !popup.iconView()->isLoadingIcon());
        settleVirtualTime(clock, frames, 1000);
        const QImage withPopup = store.grab().toImage();
        QVERIFY(withPopup.save(QDir::current().filePath(QStringLiteral("store-popup.png"))));
        // The backdrop dims the store.
        const QPoint corner(2, 2);
        // The corner lies outside the centred card, so in the second grab it shows the backdrop
        // over the store background.
        QVERIFY(qGray(withPopup.pixel(corner)) < qGray(shot.pixel(corner)));
    }

    // The home page and its authorization popup at rest, every animation run out in virtual
    // time: every picture found, nothing the painter refused, no texts or buttons drawn over one
    // another. Saved as "store-home.png" and "store-home-popup.png".
    void homePageAndPopupAtRest()
    {
        // The test needs the X display of the test command and does not run on other platforms.
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
        // Warnings are collected from here on, so anything the painter refuses during either shot
        // is caught.
        PainterWarnings warnings;
        FakeScheduler clock;
        ManualAnimationDriver frames;
        StoreFixture f;
        const QStringList icons{"gmail_logo", "slack_logo", "notion_logo", "zoom_logo", "miro_logo", "jira_logo"};
        QList<AppStoreData *> apps;
        for (const QString &icon : icons) {
            // Each app's name is the part of its icon name before the first underscore.
            AppStoreData *app = f.makeApp(icon.section(u'_', 0, 0), std::nullopt, std::nullopt, icon);
            app->setCategory(QStringLiteral("Productivity"));
            apps << app;
        }
        apps[1]->setIsInstalled(true);
        f.model.setAllApps(apps);
        f.model.setFeaturedApps(apps.mid(0, 3));
        f.model.setProductivityApps(apps);
        f.model.setLoad(false, false, true, 1.0);
        AppStoreView store(&f.model, f.services());
        store.resize(1400, 900);
        store.move(0, 0);
        store.show();
        QVERIFY(QTest::qWaitForWindowExposed(&store));
        settleVirtualTime(clock, frames, 3000);
        QVERIFY(store.homeView());

        // Both grabs are checked the same way; front names the widget whose controls must not
        // overlap.
        auto check = [&](const QString &name, QWidget *front) {
            const QImage shot = store.grab().toImage();
            QVERIFY(shot.save(QDir::current().filePath(name)));
            QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
            QVERIFY2(StoreFixture::log().filter(QStringLiteral("Missing image")).isEmpty(), qPrintable(StoreFixture::log().join(u'\n')));
            const QStringList overlaps = overlappingControls(front);
            QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
        };
        check(QStringLiteral("store-home.png"), store.homeView());
        // Stopping here keeps a failed home page from adding popup failures to the report.
        if (QTest::currentTestFailed())
            return;

        // The popup opens for the one installed app.
        f.model.setPopup(true, apps[1]);
        settleVirtualTime(clock, frames, 3000);
        QVERIFY(store.authenticationPopup() && store.authenticationPopup()->isVisible());
        // The popup's icon is waited for before the grab, so no spinner is captured.
        QTRY_VERIFY(store.authenticationPopup()->iconView() && !store.authenticationPopup()->iconView()->isLoadingIcon());
        check(QStringLiteral("store-home-popup.png"), store.authenticationPopup());
    }
};

TAVO_TEST_MAIN(StoreScreenshotTest)
#include "tst_store_screenshot.moc"
