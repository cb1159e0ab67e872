/*
 * Drives the authentication popup only through the fixture's store model: each test builds a Host,
 * a bare QWidget in the store's place with the popup as its child, then calls setPopup to show or
 * hide it. The tests then check the popup's visibility and geometry, its texts and label formats,
 * its buttons' hover fades, its icon view and the calls its clicks make on the model. A card, its
 * buttons and its icon view exist only while a showing lasts, so every check reads them after
 * setPopup(true, ...). Timing goes through FakeScheduler turns or QTRY waits.
 */
#include "StoreFixture.h"
#include "TestMain.h"
#include "theme/LineSpacedLabel.h"
#include "store/AppIconViewForPopup.h"
#include "store/AuthenticationPopupButton.h"
#include "store/AuthenticationPopupView.h"
#include "theme/Color.h"
#include "widgets/RemoteImageLoader.h"

#include <QLabel>

// The authorization popup over a stand-in store view, against the fake store model: when it
// shows, what it says, where clicks go, and its icon.
class AuthPopupTest : public QObject {
    Q_OBJECT

    static const QString &explanation()
    {
        // A function-local static keeps one string, so the data rows and the spacing check compare
        // against the same text.
        static const QString text = QStringLiteral("You need to authenticate your account to access and use all features of this app");
        return text;
    }

    // The popup is a child of store, so Qt deletes it with the Host; the raw pointer needs no
    // cleanup of its own.
    struct Host {
        QWidget store;
        AuthenticationPopupView *popup;
        // The default 1000 by 700 is the size cardSize uses for its centring numbers.
        Host(AppStoreModel *model, const StoreServices &services, QSize size = QSize(1000, 700))
        {
            // The store is sized before the popup is made, so the popup's first geometry already
            // follows the store.
            store.resize(size);
            popup = new AuthenticationPopupView(model, services, &store);
            store.show();
        }
    };

private Q_SLOTS:
    void showsExactlyWhileTheModelSaysSo()
    {
        StoreFixture f;
        Host host(&f.model, f.services());
        QVERIFY(host.popup->isHidden());
        AppStoreData *app = f.makeApp(QStringLiteral("Notion"));
        f.model.setPopup(true, app);
        QVERIFY(host.popup->isVisible());
        // With the default Host this is QRect(0, 0, 1000, 700); the resize after it shows the
        // popup keeps tracking its parent.
        QCOMPARE(host.popup->geometry(), host.store.rect());
        host.store.resize(1200, 800);
        QCOMPARE(host.popup->geometry(), QRect(0, 0, 1200, 800));
        f.model.setPopup(false, nullptr);
        QVERIFY(host.popup->isHidden());
        // Hiding also drops the card, so every showing builds a new one.
        QVERIFY(!host.popup->card());
    }

    void texts_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("logLine");
        // With an app there are three texts in order: the name, the title and the explanation. The
        // name keeps its "<b>" as typed, which the plain-text check below relies on.
        QTest::newRow("an app") << true << QStringList{"Notion <b>", "Authorize the App", explanation()}
                                << "DEBUG: Auth popup appeared. appPendingAuth is: Notion <b>";
        // Without an app the name line is gone and the log line reads nil.
        QTest::newRow("no app") << false << QStringList{"Authorize the App", explanation()}
                                << "DEBUG: Auth popup appeared. appPendingAuth is: nil";
    }
    void texts()
    {
        QFETCH(bool, pending);
        QFETCH(QStringList, texts);
        QFETCH(QString, logLine);
        StoreFixture f;
        Host host(&f.model, f.services());
        // A false row passes nullptr, the same as a showing with no pending app.
        AppStoreData *app = pending ? f.makeApp(QStringLiteral("Notion <b>")) : nullptr;
        f.model.setPopup(true, app);
        QCOMPARE(host.popup->texts(), texts);
        // Each non-empty label must be plain text, so a name such as "Notion <b>" is shown as
        // characters and not read as markup.
        for (QLabel *label : host.popup->card()->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        // The explanation's lines stand 3 pt further apart than the font's.
        bool spaced = false;
        // The loop ORs its results, so one matching label is enough.
        for (auto *label : host.popup->card()->findChildren<LineSpacedLabel *>())
            spaced = spaced || (label->text() == explanation() && label->lineSpacing() == 3.0);
        QVERIFY(spaced);
        QCOMPARE(host.popup->laterButton()->text(), QStringLiteral("Later"));
        QCOMPARE(host.popup->authenticateButton()->text(), QStringLiteral("Authenticate"));
        // An icon view exists only when an app is pending.
        QCOMPARE(bool(host.popup->iconView()), pending);
        // Exactly one such log line is written per showing, not one per layout or repaint.
        QCOMPARE(f.log().count(logLine), 1);
    }

    // "Later" and the backdrop drop the question; "Authenticate" hands over on the next turn;
    // the card itself takes clicks without effect.
    void clicks_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("backdrop") << "backdrop" << QStringList{"cancelAuthentication"};
        QTest::newRow("Later") << "later" << QStringList{"cancelAuthentication"};
        QTest::newRow("Authenticate") << "authenticate" << QStringList{"authenticatePendingApp"};
        QTest::newRow("the card's title") << "title" << QStringList();
        QTest::newRow("the card's icon") << "icon" << QStringList();
        QTest::newRow("the card's edge") << "card" << QStringList();
    }
    void clicks()
    {
        QFETCH(QString, target);
        QFETCH(QStringList, calls);
        // "Authenticate" reaches the model on a later main-queue turn: virtual turns here.
        FakeScheduler clock;
        StoreFixture f;
        Host host(&f.model, f.services());
        f.model.setPopup(true, f.makeApp(QStringLiteral("Notion")));
        // Running the turns queued by the showing first means the later runPending runs only what
        // the click queued.
        clock.runPending();
        AuthenticationPopupView *popup = host.popup;
        if (target == "backdrop")
            QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(20, 20));
        else if (target == "later")
            QTest::mouseClick(popup->laterButton(), Qt::LeftButton);
        else if (target == "authenticate")
            QTest::mouseClick(popup->authenticateButton(), Qt::LeftButton);
        else if (target == "title")
            QTest::mouseClick(popup->card()->findChildren<QLabel *>().last(), Qt::LeftButton);
        else if (target == "icon")
            QTest::mouseClick(popup->iconView(), Qt::LeftButton);
        else
            QTest::mouseClick(popup->card(), Qt::LeftButton, {}, QPoint(4, popup->card()->height() / 2));
        clock.runPending();
        QCOMPARE(f.model.calls, calls);
        // The popup hides exactly when the click produced a model call; clicks on the card leave
        // it open.
        QCOMPARE(popup->isHidden(), !calls.isEmpty());
    }

    // The event the popup's "Later" leads to names the developer as every authentication
    // event does, under "developer".
    void authenticationEventNamesTheDeveloper()
    {
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("Notion"));
        app->setDeveloper(QStringLiteral("Notion Labs"));
        app->setCategory(QStringLiteral("Productivity"));
        // The properties come from a static method on the app alone, with no popup or Host
        // involved.
        const QVariantMap properties = AppStoreModel::authenticationEventProperties(*app);
        QCOMPARE(properties, (QVariantMap{{"category", "Productivity"}, {"developer", "Notion Labs"}}));
        // The key must read "developer"; a "developed" key would fail here.
        QVERIFY(!properties.contains(QStringLiteral("developed")));
    }

    // The card is at most 380 wide, centred; a long name wraps and makes it taller.
    void cardSize()
    {
        StoreFixture f;
        Host wide(&f.model, f.services(), QSize(1000, 700));
        f.model.setPopup(true, f.makeApp(QStringLiteral("Short")));
        const QRect shortCard = wide.popup->card()->geometry();
        QCOMPARE(shortCard.width(), 380);
        // Centred in 1000: (1000 - 380) / 2 = 310.
        QCOMPARE(shortCard.left(), (1000 - 380) / 2);
        // Hiding in between makes the next showing build a new card for the long name.
        f.model.setPopup(false, nullptr);
        f.model.setPopup(true, f.makeApp(QStringLiteral("A very long app name that goes on and on well past one line of the card")));
        const QRect longCard = wide.popup->card()->geometry();
        QCOMPARE(longCard.width(), 380);
        QVERIFY(longCard.height() > shortCard.height());
        f.model.setPopup(false, nullptr);

        // The second Host shares the model, so this showing opens both popups; only the 300-wide
        // one is checked, and its card is capped at its store's width.
        Host narrow(&f.model, f.services(), QSize(300, 700));
        f.model.setPopup(true, nullptr);
        QCOMPARE(narrow.popup->card()->width(), 300);
    }

    void hoverRaisesAButton()
    {
        StoreFixture f;
        Host host(&f.model, f.services());
        f.model.setPopup(true, f.makeApp(QStringLiteral("Notion")));
        AuthenticationPopupButton *later = host.popup->laterButton();
        const qreal full = Color::controlFill().alphaF();
        // At rest the fill is at 80% of the control fill's alpha and the text at 70% of the
        // primary text's alpha.
        QVERIFY(qAbs(later->fillColor().alphaF() - 0.8 * full) < 0.01);
        QVERIFY(qAbs(later->textColor().alphaF() - Color::textPrimary().alphaF() * 0.7) < 0.01);
        later->setHovered(true);
        // The fade is animated, so QTRY waits until the progress reaches 1.0, when the fill is at
        // full alpha.
        QTRY_COMPARE(later->hoverProgress(), 1.0);
        QVERIFY(qAbs(later->fillColor().alphaF() - full) < 0.01);
        // Hovering one button leaves the other unhovered.
        QVERIFY(!host.popup->authenticateButton()->isHovered());
        // A new showing starts unhovered.
        f.model.setPopup(false, nullptr);
        // Hiding and showing again builds fresh buttons whose hover state and progress start at
        // zero.
        f.model.setPopup(true, nullptr);
        QVERIFY(!host.popup->laterButton()->isHovered());
        QCOMPARE(host.popup->laterButton()->hoverProgress(), 0.0);
    }

    void iconView_data()
    {
        QTest::addColumn<bool>("catalog");
        QTest::addColumn<QString>("path"); // "" for no address
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("requests");
        const int logo = int(AppIconViewForPopup::Content::Logo), placeholder = int(AppIconViewForPopup::Content::Placeholder),
                  resource = int(AppIconViewForPopup::Content::Resource);
        // Catalog apps, those with an id, fetch their logo once. An error status or a non-picture
        // page ends in the placeholder, even when a resource name is given.
        QTest::newRow("catalog app with a logo") << true << "/logo2.png" << "" << logo << 1;
        QTest::newRow("catalog app, error page") << true << "/missing.png" << "slack_logo" << placeholder << 1;
        QTest::newRow("catalog app, a page") << true << "/page.png" << "" << placeholder << 1;
        // Apps without a catalog id never reach the network: they use the named resource, or the
        // placeholder when there is none.
        QTest::newRow("own app with a resource") << false << "/logo3.png" << "slack_logo" << resource << 0;
        QTest::newRow("own app without") << false << "/logo3.png" << "" << placeholder << 0;
    }
    void iconView()
    {
        QFETCH(bool, catalog);
        QFETCH(QString, path);
        QFETCH(QString, iconName);
        QFETCH(int, content);
        QFETCH(int, requests);
        StoreFixture f;
        // The optional id decides whether the app counts as a catalog app.
        AppStoreData *app = f.makeApp(QStringLiteral("App"), catalog ? std::optional<QString>(QStringLiteral("app_c")) : std::nullopt,
                                      f.logoUrl(path), iconName);
        Host host(&f.model, f.services());
        // The count is taken as a baseline right before the showing, so only the popup's fetches
        // are counted.
        const int loaderRequests = f.images.requestCount();
        f.model.setPopup(true, app);
        AppIconViewForPopup *icon = host.popup->iconView();
        QVERIFY(icon);
        if (requests > 0)
            QCOMPARE(icon->content(), AppIconViewForPopup::Content::Spinner);
        QTRY_VERIFY(!icon->isLoadingIcon());
        QCOMPARE(int(icon->content()), content);
        // The loader fetched the logo as often as expected (a retry would show here at once).
        QCOMPARE(f.images.requestCount() - loaderRequests, requests);
        QCOMPARE(f.requestsTo(path), requests);
    }

    // A new logo address while the popup is open drops the logo shown and fetches the new
    // one; the answer for the old address, should it come late, is not shown.
    void aNewLogoAddressIsFetched()
    {
        StoreFixture f;
        AppStoreData *app = f.makeApp(QStringLiteral("App"), QStringLiteral("app_c"), f.logoUrl(QStringLiteral("/logo4.png")));
        Host host(&f.model, f.services());
        f.model.setPopup(true, app);
        AppIconViewForPopup *icon = host.popup->iconView();
        QTRY_COMPARE(icon->content(), AppIconViewForPopup::Content::Logo);
        // The cache key identifies the QImage shown, so a changed key means a different picture.
        const qint64 first = icon->appIcon().cacheKey();

        app->setIconURL(f.logoUrl(QStringLiteral("/slow.png")));
        // Setting a new address drops the shown logo at once, before any reply has come.
        QCOMPARE(icon->content(), AppIconViewForPopup::Content::Spinner);
        // The address changes again while /slow.png is still unanswered, so that reply arrives too
        // late to count.
        app->setIconURL(f.logoUrl(QStringLiteral("/logo5.png")));
        QTRY_COMPARE(icon->content(), AppIconViewForPopup::Content::Logo);
        QVERIFY(icon->appIcon().cacheKey() != first);
        QCOMPARE(f.requestsTo(QStringLiteral("/logo5.png")), 1);
        const qint64 second = icon->appIcon().cacheKey();
        // The wait lasts up to 3 s, until the slow request has reached the server.
        QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo(QStringLiteral("/slow.png")), 1, 3000);
        // The slow answer goes to every caller waiting on that address, the popup first: once
        // a later caller has it, the popup has had it and dropped it.
        bool arrived = false;
        QObject probe;
        // The probe joins the same pending fetch; answers go out in order of joining, so once the
        // probe has its answer, the popup has already had its own.
        f.images.load(f.logoUrl(QStringLiteral("/slow.png")), &probe, [&](const QImage &) { arrived = true; });
        QTRY_VERIFY_WITH_TIMEOUT(arrived, 5000);
        // The key is unchanged, so the late answer for the old address was not shown.
        QCOMPARE(icon->appIcon().cacheKey(), second);
    }
};

TAVO_TEST_MAIN(AuthPopupTest)
#include "tst_authpopup.moc"
