/*
 * A Qt Test class in which every slot builds its own StoreFixture, so no apps, log lines or server
 * counts carry over between tests. The slots with a _data partner run once per table row. Each
 * test drives the card through public accessors, mouse clicks and the hover setter. Two manual
 * clocks are used: ManualAnimationDriver steps animations and FakeScheduler steps the appear
 * delay. Results are read from the calls the fake model records, from the request counts of the
 * server and the loader, and from grabbed pictures.
 */
#include "Platform/ModalPrompt.h"

#include <QPushButton>
#include "StoreFixture.h"
#include "ManualAnimationDriver.h"
#include "TestMain.h"
#include "theme/ScaleEffect.h"
#include "store/AppCardView.h"
#include "store/AppIconViewForPopup.h"
#include "theme/Color.h"
#include "widgets/RemoteImageLoader.h"

// The app card and its action button against the fake store model: the button's one table
// of states and taps, the icon tile's choice, the second line, the logo fetch and the
// uninstall path.
class AppCardTest : public QObject {
    Q_OBJECT

    using Flags = AppCardActionButton::Flags;

private Q_SLOTS:
    // Five state flags go in; the title, icon name, foreground colour and tapped model call are
    // expected out. An empty tap means no call may happen.
    void buttonStatesAndTaps_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("updatable");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("verifying");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("tap");
        // The plain text colour comes from the theme; the other two are fixed values.
        const QColor text = Color::textPrimary(), blue = QColor(0x3F, 0x96, 0xF9), orange = QColor(0xFF, 0x6D, 0x1C);
        QTest::newRow("not installed") << false << false << false << false << false << "Install" << "ic_install" << text << "toggleInstallation";
        QTest::newRow("installed, not connected") << false << true << false << false << false << "Authenticate" << "ic_authenticate" << orange
                                                  << "connectInstalledApp";
        // While verifying, the button shows its text but a tap calls nothing.
        QTest::newRow("verifying") << false << true << false << false << true << "Verifying..." << "ic_authenticate" << orange << "";
        QTest::newRow("installed and connected") << false << true << false << true << false << "Installed" << "ic_installed" << blue << "";
        QTest::newRow("connected, updatable") << false << true << true << true << false << "Update" << "btn_expand" << blue << "updateApp";
        // Updatable takes the title even when not installed, while the colour still follows the
        // not-installed state.
        QTest::newRow("not installed, updatable") << false << false << true << false << false << "Update" << "btn_expand" << text << "updateApp";
        // The title follows updatable, but the colour keeps the orange of an installed app that is
        // not yet connected.
        QTest::newRow("verifying, updatable") << false << true << true << false << true << "Update" << "btn_expand" << orange << "updateApp";
        // Busy overrides every other flag: the title reads "Installing...", the button is disabled
        // and the spinner shows.
        QTest::newRow("busy") << true << false << false << false << false << "Installing..." << "ic_installed" << text << "";
        // Even an updatable app shows the busy title, though the colour still follows its
        // installed state.
        QTest::newRow("busy, updatable") << true << true << true << false << false << "Installing..." << "ic_installed" << orange << "";
    }
    void buttonStatesAndTaps()
    {
        QFETCH(bool, busy);
        QFETCH(bool, installed);
        QFETCH(bool, updatable);
        QFETCH(bool, authenticated);
        QFETCH(bool, verifying);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        QFETCH(QString, tap);

        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Notion"));
        app->setIsInstalled(installed);
        app->setIsUpdatable(updatable);
        app->setIsAuthenticated(authenticated);
        app->setIsVerifyingAuth(verifying);
        // Busy lives in the model, not on the app, so it is set there.
        f.model.setBusy(app, busy);

        // Both sizes share one table; only the button width differs, 204 on Large and 248 on
        // Small.
        for (AppCardSize size : {AppCardSize::Large, AppCardSize::Small}) {
            // Cleared for each size, so the second card's taps are checked alone.
            f.model.calls.clear();
            AppCardView card(app, false, size, QStringLiteral("app_icon_mask"), &f.model, f.services());
            card.show();
            AppCardActionButton *button = card.actionButton();
            QCOMPARE(card.buttonTitle(), title);
            QCOMPARE(card.buttonIconName(), icon);
            QCOMPARE(card.buttonForegroundColor(), colour);
            QCOMPARE(button->buttonRect().size(), QSize(size == AppCardSize::Large ? 204 : 248, 56));
            QCOMPARE(button->isEnabled(), !busy);
            QCOMPARE(button->isSpinnerShown(), busy);

            // A click on the button itself, and one in its padding, which is not the button.
            QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center());
            // A click at (4, 20) lies inside the widget but outside buttonRect, so it must add no
            // call.
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 20));
            // Exactly one call is expected, with the app name appended, as in
            // "toggleInstallation:Notion"; a row with an empty tap expects none.
            QCOMPARE(f.model.calls, tap.isEmpty() ? QStringList() : QStringList{tap + QStringLiteral(":Notion")});
        }
    }

    // The button follows the model: busy while the operation runs, then the app's new state.
    void buttonFollowsTheModel()
    {
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Slack"));
        AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        card.show();
        QTest::mouseClick(card.actionButton(), Qt::LeftButton, {}, card.actionButton()->buttonRect().center());
        // The tap only records a call; the test sets busy itself to play the model's part.
        QCOMPARE(f.model.calls, QStringList{"toggleInstallation:Slack"});
        f.model.setBusy(app, true);
        QCOMPARE(card.buttonTitle(), QStringLiteral("Installing..."));
        QVERIFY(card.actionButton()->isSpinnerShown());
        // Installed is set before busy ends, so the button goes straight from "Installing..." to
        // "Authenticate".
        app->setIsInstalled(true);
        f.model.setBusy(app, false);
        QCOMPARE(card.buttonTitle(), QStringLiteral("Authenticate"));
        QVERIFY(!card.actionButton()->isSpinnerShown());
        QVERIFY(card.actionButton()->isEnabled());
        // Flags set on the app change the title at once, with no model call.
        app->setIsVerifyingAuth(true);
        QCOMPARE(card.buttonTitle(), QStringLiteral("Verifying..."));
        app->setIsVerifyingAuth(false);
        app->setIsAuthenticated(true);
        QCOMPARE(card.buttonTitle(), QStringLiteral("Installed"));
    }

    // Which picture the tile and the backdrop show while no logo is loaded.
    void iconChoice_data()
    {
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("backdrop");
        // The enum values are stored as ints so they fit the table's int columns.
        const int symbol = int(AppCardView::IconContent::Symbol), resource = int(AppCardView::IconContent::Resource);
        // A catalog app shows the symbol even when it names a resource; only an app without a
        // pipedreamId uses its resource.
        QTest::newRow("catalog app naming a resource") << true << "slack_logo" << symbol << symbol;
        QTest::newRow("catalog app") << true << "" << symbol << symbol;
        QTest::newRow("own app with a resource") << false << "slack_logo" << resource << resource;
        QTest::newRow("own app without") << false << "" << symbol << symbol;
    }
    void iconChoice()
    {
        QFETCH(bool, catalog);
        QFETCH(QString, iconName);
        QFETCH(int, tile);
        QFETCH(int, backdrop);
        StoreFixture f;
        // No logo address, or an empty one: no request.
        AppStoreData *app = f.makeApp(QStringLiteral("App"), catalog ? std::optional<QString>(QStringLiteral("app_x")) : std::nullopt,
                                      catalog ? std::optional<QString>(QString()) : std::nullopt, iconName);
        // Read before the cards appear; the count must still match after both sizes.
        const int before = f.images.requestCount();
        for (AppCardSize size : {AppCardSize::Large, AppCardSize::Small}) {
            AppCardView card(app, false, size, QStringLiteral("app_icon_mask"), &f.model, f.services());
            card.show();
            QCOMPARE(int(card.tileContent()), tile);
            QCOMPARE(int(card.backdropContent()), backdrop);
            QVERIFY(!card.isLoadingIcon());
            // The placeholder still paints: grabbing the card yields a picture.
            QVERIFY(!card.grab().isNull());
        }
        QCOMPARE(f.images.requestCount(), before);
    }

    void secondLine_data()
    {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("developer");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("line");
        QTest::newRow("large: developer") << true << "Acme" << "Productivity" << "Acme";
        // On Large with no developer, the line falls back to "Integration", not to the category.
        QTest::newRow("large: no developer") << true << "" << "Productivity" << "Integration";
        QTest::newRow("small: a category") << false << "Acme" << "Artificial Intelligence (AI)" << "Artificial Intelligence (AI)";
        // The category must match exactly; a lower-case spelling falls back to "Productivity", as
        // an unknown or empty one does.
        QTest::newRow("small: another case") << false << "Acme" << "artificial intelligence (ai)" << "Productivity";
        QTest::newRow("small: no such category") << false << "Acme" << "Gardening" << "Productivity";
        QTest::newRow("small: empty") << false << "Acme" << "" << "Productivity";
    }
    void secondLine()
    {
        QFETCH(bool, large);
        QFETCH(QString, developer);
        QFETCH(QString, category);
        QFETCH(QString, line);
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("App"));
        app->setDeveloper(developer);
        app->setCategory(category);
        AppCardView card(app, false, large ? AppCardSize::Large : AppCardSize::Small, QStringLiteral("app_icon_mask"), &f.model, f.services());
        QCOMPARE(card.secondLine(), line);
        // Checked without show: Large cards are 224 x 290 and Small ones 268 x 186.
        QCOMPARE(card.size(), large ? QSize(224, 290) : QSize(268, 186));
    }

    // Two cards of one app come on screen together: one request; both show the logo, shrunk
    // (and stretched) to a 64 x 64 square. A card that comes later takes it from the cache.
    void oneRequestForTwoAppearancesOfOneLogo()
    {
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Wide"), QStringLiteral("app_w"), f.logoUrl(QStringLiteral("/wide.png")));
        AppCardView featured(app, true, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        AppCardView productivity(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        featured.show();
        productivity.show();
        // A second appearance of the same card while its fetch runs starts nothing more.
        featured.hide();
        featured.show();
        // Right after show, the fetch is still running and the tile shows the spinner; the QTRY
        // checks below let the event loop deliver the reply.
        QCOMPARE(featured.tileContent(), AppCardView::IconContent::Spinner);
        QTRY_COMPARE(featured.tileContent(), AppCardView::IconContent::Logo);
        QTRY_COMPARE(productivity.tileContent(), AppCardView::IconContent::Logo);
        QCOMPARE(featured.backdropContent(), AppCardView::IconContent::Logo);
        // The 200 x 100 picture comes out as a 64 x 64 square, so its aspect ratio is not kept.
        QCOMPARE(featured.appIcon().size(), QSize(64, 64));
        QVERIFY(!featured.isLoadingIcon());
        // One request, despite two cards and a second show of the first card.
        QCOMPARE(f.requestsTo(QStringLiteral("/wide.png")), 1);

        // A Small card made after the load also shows the logo, and the count stays at 1.
        AppCardView later(app, false, AppCardSize::Small, QStringLiteral("app_icon_mask"), &f.model, f.services());
        later.show();
        QTRY_COMPARE(later.tileContent(), AppCardView::IconContent::Logo);
        QCOMPARE(f.requestsTo(QStringLiteral("/wide.png")), 1);
    }

    // With the real platform a catalog logo on this machine is never asked for: the card and
    // the popup's icon keep their placeholder.
    void aLogoOnThisMachineIsNotFetched()
    {
        StoreFixture f;
        // Set after the fixture's constructor, so this address replaces the loopback one before
        // the app and views are made. The logo address still points at 127.0.0.1.
        qputenv("TAVO_PIPEDREAM_API_URL", "https://api.platform.invalid");
        AppStoreData *app = f.makeApp(QStringLiteral("Local"), QStringLiteral("app_l"), f.logoUrl(QStringLiteral("/logo5.png")));
        AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        AppIconViewForPopup icon(app, &f.model, f.services());
        // Both decide within their show whether to fetch: no request leaves the loader.
        const int requests = f.images.requestCount();
        card.show();
        icon.show();
        QVERIFY(!card.isLoadingIcon());
        QVERIFY(!icon.isLoadingIcon());
        QCOMPARE(f.images.requestCount(), requests);
        // No picture was ever set, so the icon stays null.
        QVERIFY(card.appIcon().isNull());
        QCOMPARE(f.requestsTo(QStringLiteral("/logo5.png")), 0);
    }

    // An error page leaves the placeholder and ends the spinner; the next card tries again.
    void aFailedLogoKeepsThePlaceholder()
    {
        StoreFixture f;
        // A resource name is given, but as a catalog app it still falls back to the symbol.
        AppStoreData *app = f.makeApp(QStringLiteral("Gone"), QStringLiteral("app_g"), f.logoUrl(QStringLiteral("/missing.png")), "slack_logo");
        {
            AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
            card.show();
            // Loading starts within show, so the flag is already true without waiting.
            QVERIFY(card.isLoadingIcon());
            QTRY_VERIFY(!card.isLoadingIcon());
            QCOMPARE(card.tileContent(), AppCardView::IconContent::Symbol);
            QVERIFY(card.appIcon().isNull());
        }
        AppCardView again(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        again.show();
        QTRY_VERIFY(!again.isLoadingIcon());
        // Two requests: a failed logo is not cached, so the second card fetches again.
        QCOMPARE(f.requestsTo(QStringLiteral("/missing.png")), 2);
    }

    void deleteControl_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("pipedreamId"); // "-" for none
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("shown");
        QTest::newRow("installed own app, hovered") << true << "-" << true << true;
        QTest::newRow("installed catalog app, hovered") << true << "app_abc" << true << true;
        // This one pipedreamId is excluded even when installed and hovered.
        QTest::newRow("the pre-installed app") << true << "app_7Lho0v" << true << false;
        QTest::newRow("not installed") << false << "-" << true << false;
        QTest::newRow("not hovered") << true << "-" << false << false;
    }
    void deleteControl()
    {
        QFETCH(bool, installed);
        QFETCH(QString, pipedreamId);
        QFETCH(bool, hovered);
        QFETCH(bool, shown);
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Zoom"), pipedreamId == "-" ? std::nullopt : std::optional<QString>(pipedreamId));
        app->setIsInstalled(installed);
        // The fade is stepped by hand with advanceBy: 48 ms lands mid-fade, and 1000 ms more ends
        // it.
        ManualAnimationDriver clock;
        AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        card.show();
        card.setHovered(hovered);
        QCOMPARE(card.isDeleteControlShown(), shown);
        // The control is made when first shown, and fades in on the hover spring.
        auto *control = card.findChild<QPushButton *>();
        // findChild returns null when the control was never shown, which the check reads as not
        // shown.
        QCOMPARE(control && control->isVisible(), shown);
        if (control) {
            clock.advanceBy(48);
            const auto *fade = qobject_cast<ScaleEffect *>(control->graphicsEffect());
            QVERIFY(fade && fade->opacity() > 0.0 && fade->opacity() < 1.0);
            clock.advanceBy(1000);
            // Once fully faded in, the effect is removed, so the control paints directly.
            QVERIFY(!control->graphicsEffect());
        }
        // Going, it fades out (taking no click meanwhile) and is hidden at the end.
        card.setHovered(false);
        if (control) {
            QVERIFY(control->isVisible());
            // During the fade-out it stays visible but lets clicks pass through.
            QVERIFY(control->testAttribute(Qt::WA_TransparentForMouseEvents));
            clock.advanceBy(48);
            // The fade-out effect is reached through ScaleEffect::of rather than graphicsEffect.
            QVERIFY(ScaleEffect::of(control)->opacity() < 1.0);
            clock.advanceBy(1000);
        }
        // At the end the control is either absent or hidden.
        QVERIFY(!control || !control->isVisible());
    }

    // The card's shadow (black at 0.02, radius 10, 8 down) lies under it as a sibling that
    // follows it, drawn only below and around the card, and fades in with the card.
    void shadowFollowsTheCard()
    {
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Zoom"));
        QWidget page;
        page.resize(600, 600);
        // The card is parented to the page, so its shadow is created as another child of the page.
        auto *card = new AppCardView(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services(), &page);
        card->move(100, 100);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Skips the appear delay so the shadow is shown in full.
        card->appearNow();
        QWidget *shadow = nullptr;
        // The shadow is taken to be the direct child of the page that is not the card.
        for (QWidget *w : page.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w != card)
                shadow = w;
        QVERIFY(shadow && shadow->isVisible());
        QVERIFY(shadow->geometry().contains(card->geometry()));
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QList<QObject *> siblings = page.children();
        // Child order is stacking order: an earlier child is painted beneath a later one.
        QVERIFY(siblings.indexOf(shadow) < siblings.indexOf(card)); // under it
        card->move(150, 120);
        QVERIFY(shadow->geometry().contains(card->geometry()));

        const QImage picture = shadow->grab().toImage();
        // Both points are in the shadow's own coordinates: one 6 px below the card's bottom edge,
        // one 10 px above its top edge.
        const QPoint below = card->geometry().center() + QPoint(0, card->height() / 2 + 6) - shadow->pos();
        const QPoint above = card->geometry().center() - QPoint(0, card->height() / 2 + 10) - shadow->pos();
        // The grab is in device pixels, so the logical point is scaled by devicePixelRatio first.
        const int dark = qAlpha(picture.pixel(below * picture.devicePixelRatio()));
        // 0.02 x 255 is about 5.1, so an alpha of at most 6 allows for rounding.
        QVERIFY2(dark > 0 && dark <= 6, qPrintable(QString::number(dark))); // 2 % at most
        // With the shadow offset 8 px down, the area above the card must be lighter than the area
        // below.
        QVERIFY(qAlpha(picture.pixel(above * picture.devicePixelRatio())) < dark);
        card->hide();
        // Hiding the card hides the shadow with it.
        QVERIFY(!shadow->isVisible());
    }

    void uninstallAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("calls");
        // The answer is an index into the prompt's buttons: 0 is Cancel, which is also
        // cancelIndex, and 1 is Uninstall.
        QTest::newRow("Cancel") << 0 << QStringList();
        QTest::newRow("Uninstall") << 1 << QStringList{"uninstallApp:Zoom"};
    }
    void uninstallAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, calls);
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Zoom"));
        app->setIsInstalled(true);
        AppCardView card(app, false, AppCardSize::Small, QStringLiteral("app_icon_mask"), &f.model, f.services());
        card.show();
        // Hovering makes the delete control, which findChild needs below.
        card.setHovered(true);
        QList<PromptRequest> asked;
        // Answers the prompt at once with no dialog, and records what was asked.
        ModalPrompt::setResponder([&](const PromptRequest &r) {
            asked << r;
            return answer;
        });
        QTest::mouseClick(card.findChild<QPushButton *>(), Qt::LeftButton);
        QTRY_COMPARE(asked.size(), 1);
        // The confirmation flag clears once the answer has been handled.
        QTRY_VERIFY(!card.showDeleteConfirmation());
        // Reset before the checks, because a failing QCOMPARE returns early and would leave a
        // responder that captures this test's locals.
        ModalPrompt::setResponder({});
        QCOMPARE(asked[0].title, QStringLiteral("Uninstall App"));
        QCOMPARE(asked[0].text, QStringLiteral("Are you sure you want to uninstall 'Zoom'?\n\nThis will remove the app and all its data."));
        QCOMPARE(asked[0].buttons, (QStringList{"Cancel", "Uninstall"}));
        QCOMPARE(asked[0].cancelIndex, 0);
        QCOMPARE(f.model.calls, calls);
    }

    // The card and its button keep their painting for as long as their look stays, and paint
    // again when a field they show changes.
    void paintingFollowsTheLook_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("name") << "name";
        QTest::newRow("developer") << "developer";
        QTest::newRow("installed") << "installed";
        QTest::newRow("busy") << "busy";
    }
    void paintingFollowsTheLook()
    {
        QFETCH(QString, change);
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Notion"));
        // A separate app with the same name, so a change to app must not reach its card.
        AppStoreData *twin = f.makeApp(QStringLiteral("Notion"));
        AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        AppCardView other(twin, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        // Painted straight, without the fade-in.
        card.appearNow();
        other.appearNow();
        card.show();
        other.show();
        const QImage before = card.grab().toImage();
        // Grabbing twice without a change gives the same picture.
        QCOMPARE(card.grab().toImage(), before);
        QCOMPARE(other.grab().toImage(), before); // a twin card looks the same
        if (change == "name")
            app->setName(QStringLiteral("Linear"));
        else if (change == "developer")
            app->setDeveloper(QStringLiteral("Someone else"));
        else if (change == "installed")
            app->setIsInstalled(true);
        else
            f.model.setBusy(app, true);
        const QImage after = card.grab().toImage();
        QVERIFY(after != before);
        // The twin still matches the old picture, so the repaint stays with the card of the
        // changed app.
        QCOMPARE(other.grab().toImage(), before);
    }

    // Until its delay has passed a card draws nothing, its button included; it fades in by
    // painting itself, so a page of fading cards is not drawn twice over through an effect.
    void fadesInWithItsButton()
    {
        StoreFixture f;
        // Holds the appear delay, so the card stays unappeared until appearNow.
        FakeScheduler clock;
        QWidget host;
        host.resize(400, 400);
        // A black background makes any pixel the card leaves undrawn read as black.
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(Qt::black));
        auto *card = new AppCardView(f.makeApp(QStringLiteral("Miro")), false, AppCardSize::Large,
                                     QStringLiteral("app_icon_mask"), &f.model, f.services(), &host);
        host.show();
        // The button's geometry is relative to the card, so the card's position is added to place
        // it in host coordinates.
        const QPoint button = card->actionButton()->geometry().center() + card->pos();
        const QPoint middle = card->geometry().center();
        QCOMPARE(card->appearOpacity(), 0.0);
        // The fade is painted by the card itself, so no graphics effect is set at any point.
        QVERIFY(!card->graphicsEffect());
        QImage picture = host.grab().toImage();
        QCOMPARE(picture.pixelColor(button), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(middle), QColor(Qt::black));
        card->appearNow();
        QVERIFY(card->hasAppeared());
        picture = host.grab().toImage();
        QVERIFY(picture.pixelColor(button) != QColor(Qt::black));
        QVERIFY(picture.pixelColor(middle) != QColor(Qt::black));
        QVERIFY(!card->graphicsEffect());
    }

    // A card fades in once, after a delay of at most 0.2 s, and not again when shown again.
    void fadesInOnce()
    {
        StoreFixture f;
        FakeScheduler clock;
        AppStoreData *app = f.makeApp(QStringLiteral("Miro"));
        AppCardView card(app, false, AppCardSize::Large, QStringLiteral("app_icon_mask"), &f.model, f.services());
        card.show();
        QVERIFY(!card.hasAppeared());
        // 200 ms is the longest delay allowed, so the card must have appeared by then.
        clock.advance(200);
        QVERIFY(card.hasAppeared());
        card.hide();
        card.show();
        // Showing the card again schedules nothing, so the fade does not repeat.
        QCOMPARE(clock.pendingCount(), 0);
        QVERIFY(card.hasAppeared());
    }
};

// The class is declared with Q_OBJECT in this .cpp file, so its moc output is included right
// after.
TAVO_TEST_MAIN(AppCardTest)
#include "tst_appcard.moc"
