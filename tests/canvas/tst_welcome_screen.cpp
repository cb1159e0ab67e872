// The canvas welcome screen on its own: the sample cards hand their whole prompt to the prompt
// bar, the two buttons post their notifications, the pointer tracking of the cards, the profile
// preload on every showing, and the avatar's download (stale results, failures, retries)
// against a picture server on 127.0.0.1.
#include "AccountApiStandin.h"
#include "IdentityStandin.h"
#include "InMemoryCredentialsStore.h"
#include "NotificationSpy.h"
#include "StandinHttpServer.h"
#include "TestImages.h"
#include "ScreenWait.h"
#include "TestMain.h"
#include "Controller/session/AccessTokenProvider.h"
#include "account/Auth0Manager.h"
#include "account/ProfileService.h"
#include "theme/CircleButton.h"
#include "widgets/RemoteImageLoader.h"
#include "canvas/ActionButtonsView.h"
#include "canvas/ImageCardView.h"
#include "canvas/MouseTrackingView.h"
#include "canvas/ProfilePictureView.h"
#include "canvas/WelcomeSearchSection.h"
#include "account/ProfileViewModel.h"
#include "onboarding/ProfileStepView.h"
#include "Platform/Identity/HostedLoginClient.h"
#include "canvas/Notifications.h"

#include <QTemporaryDir>

namespace {
// Builds a server reply holding an 8 × 8 PNG of one colour, optionally held back by delayMs before
// it is sent.
StandinHttpServer::Reply picture(const QColor &color, int delayMs = 0)
{
    StandinHttpServer::Reply reply;
    reply.body = pngBytes(QSize(8, 8), color);
    reply.contentType = "image/png";
    reply.delayMs = delayMs;
    return reply;
}

// A signed-in identity whose ID token names the picture (none: no identity at all).
struct Identity {
    // Credentials are stored under "credentials" before the manager is built, so the manager finds
    // a signed-in user from the start.
    HostedLoginClient client{QStringLiteral("client-1"), QStringLiteral("http://127.0.0.1:9")};
    InMemoryCredentialsStore store;
    std::unique_ptr<Auth0Manager> manager;

    explicit Identity(const QString &picture)
    {
        Credentials credentials;
        credentials.accessToken = QStringLiteral("access-1");
        credentials.tokenType = QStringLiteral("Bearer");
        credentials.idToken = IdentityStandin::makeJwt({{"sub", "user-1"}, {"email", "a@example.test"}, {"picture", picture}});
        credentials.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        credentials.scope = QStringLiteral("openid profile email");
        store.entries.insert(QStringLiteral("credentials"), credentials.encode());
        manager = std::make_unique<Auth0Manager>(&client, &store, QStringLiteral("https://api.example.test"));
    }
    // Waits up to 5 s for the manager to offer a user profile; tests check this before building a
    // view that reads it.
    bool ready() { return QTest::qWaitFor([this] { return manager->userProfile().has_value(); }, 5000); }
};

// Returns 0 when no picture is kept; otherwise the top-left pixel, which stands for the whole
// single-colour test picture.
QRgb shownColour(const ProfilePictureView &view)
{
    return view.cachedImage().isNull() ? 0 : view.cachedImage().pixel(0, 0);
}
}

class WelcomeScreenTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_cache;
    // One server serves every test; routes are added in initTestCase, and the changing-picture
    // test swaps its route between presentations.
    StandinHttpServer m_pictures;

    QString address(const QString &path) const { return m_pictures.baseUrl().toString() + path; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cache.isValid());
        QVERIFY(m_pictures.start());
        m_pictures.on("GET", QStringLiteral("/red.png"), picture(Qt::red));
        // Delayed by 300 ms, so a second request can overtake it in the stale-result test.
        m_pictures.on("GET", QStringLiteral("/slow-red.png"), picture(Qt::red, 300));
        m_pictures.on("GET", QStringLiteral("/blue.png"), picture(Qt::blue));
        StandinHttpServer::Reply text;
        text.body = "not a picture";
        text.contentType = "text/plain";
        // A body that is not an image, used to make a download fail.
        m_pictures.on("GET", QStringLiteral("/text"), text);
    }

    // A click anywhere in a card's 224 × 290 rectangle, its transparent corners included, posts
    // the card's whole prompt once; the margin around the card takes no clicks.
    void cardsHandTheirWholePromptToThePromptBar()
    {
        WelcomeSearchSection welcome(nullptr, nullptr, nullptr);
        welcome.resize(1500, 1000);
        welcome.show();
        const auto &prompts = WelcomeSearchSection::samplePrompts();
        QCOMPARE(welcome.cards().size(), 5);
        // The first prompt is 367 characters and the last holds a right single quotation mark, so
        // the comparison below shows that the full text reaches the card unshortened.
        QCOMPARE(prompts.first().title.size(), 367);
        QVERIFY(prompts.last().title.contains(QChar(0x2019)));
        for (int i = 0; i < welcome.cards().size(); ++i) {
            ImageCardView *card = welcome.cards()[i];
            QCOMPARE(card->title(), prompts[i].title);
            QCOMPARE(card->imageName(), QStringLiteral("img_card_%1").arg(i + 1));
            // The centre and two points one pixel inside opposite corners of the card rectangle.
            for (const QPoint &at : {card->cardRect().center(), card->cardRect().topLeft() + QPoint(1, 1),
                                     card->cardRect().bottomRight() - QPoint(1, 1)}) {
                NotificationSpy spy;
                QTest::mouseClick(card, Qt::LeftButton, {}, at);
                QCOMPARE(spy.names(), QStringList{CanvasNotifications::canvasInsertSearchText});
                // The prompt travels as the notification's object, with no userInfo.
                QCOMPARE(spy.all().first().object.toString(), prompts[i].title);
                QVERIFY(spy.all().first().userInfo.isEmpty());
            }
            NotificationSpy spy;
            // Point (2, 2) lies in the 12-pixel margin around the card, outside its rectangle.
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, 2)); // the margin
            QCOMPARE(spy.all().size(), 0);
        }
        // Cards sit 34 apart in one row, centred.
        const QRect first = welcome.cards().first()->geometry().marginsRemoved(QMargins(12, 12, 12, 12));
        const QRect second = welcome.cards()[1]->geometry().marginsRemoved(QMargins(12, 12, 12, 12));
        QCOMPARE(second.left() - first.right() - 1, 34);
        // Five cards of 224 with four gaps of 34 span 1256, half of it 628; with the first card at
        // x = 122 the row's centre is 750, the middle of the 1500-wide section.
        QCOMPARE(first.left() + (5 * 224 + 4 * 34) / 2, 750);
    }

    void hoverGrowsTheCardAndLeavingShrinksIt()
    {
        ImageCardView card(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("img_card_1"), {});
        card.show();
        QMouseEvent inside(QEvent::MouseMove, QPointF(card.cardRect().center()), QPointF(), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&card, &inside);
        QVERIFY(card.isHovering());
        // The pointer's position is reported as (112, 145), the middle of the 224 × 290 card.
        QCOMPARE(card.mouseLocation(), QPointF(112, 145));
        // The scale animates, so the check retries until it reaches the hover value.
        QTRY_COMPARE(card.currentScale(), ImageCardView::hoverScale);
        // Point (3, 3) is in the margin, so this move counts as leaving the card.
        QMouseEvent margin(QEvent::MouseMove, QPointF(3, 3), QPointF(), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&card, &margin);
        QVERIFY(!card.isHovering());
        QTRY_COMPARE(card.currentScale(), 1.0);
    }

    void buttonsPostTheirOverlays()
    {
        // The profile action is passed in as a callback that posts the profile overlay
        // notification.
        ActionButtonsView buttons([] { NotificationCenter::defaultCenter().post(CanvasNotifications::showCanvasProfileOverlay); }, nullptr, nullptr);
        buttons.show();
        for (const auto &[button, name] : QList<QPair<QAbstractButton *, QString>>{
                 {buttons.profilePicture()->button(), CanvasNotifications::showCanvasProfileOverlay},
                 {buttons.appStoreButton(), CanvasNotifications::showCanvasAppStoreOverlay}}) {
            NotificationSpy spy;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center() - QPoint(0, 10));
            QCOMPARE(spy.names(), QStringList{name});
            // Neither overlay notification carries an object.
            QVERIFY(spy.all().first().object.isNull());
        }
        QCOMPARE(buttons.appStoreButton()->label(), std::optional<QString>(QStringLiteral("App Store")));
        QCOMPARE(buttons.profilePicture()->button()->label(), std::optional<QString>(QStringLiteral("Profile")));
    }

    // Positions come in the view's own coordinates, one write per move on a later turn, only
    // while the window is active and only inside the view's current bounds.
    void mouseTrackingReportsInItsOwnCoordinates()
    {
        QWidget window;
        window.resize(400, 300);
        auto *host = new QWidget(&window);
        // The host sits at (50, 40) in the window and the tracking view at (10, 20) in the host,
        // so host points map to the tracking view minus (10, 20).
        host->setGeometry(50, 40, 300, 200);
        QList<QPointF> written;
        auto *tracking = new MouseTrackingView([&written](const QPointF &p) { written << p; }, host);
        tracking->setGeometry(10, 20, 100, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto move = [host](const QPointF &p) {
            QMouseEvent e(QEvent::MouseMove, p, host->mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
            QApplication::sendEvent(host, &e);
        };
        move(QPointF(10, 20));
        // Host (10, 20) becomes (0, 0) and host (60, 90) becomes (50, 70) in the tracking view.
        move(QPointF(60, 90));
        QVERIFY(written.isEmpty()); // never inside the event
        QTRY_COMPARE(written, (QList<QPointF>{QPointF(0, 0), QPointF(50, 70)}));
        // Host x = 200 is x = 190 in the tracking view, past its 100-pixel width, so nothing is
        // written.
        move(QPointF(200, 20)); // outside its bounds
        tracking->resize(250, 100);
        move(QPointF(200, 25)); // inside the new bounds
        QTRY_COMPARE(written.size(), 3);
        // After widening to 250, host (200, 25) lands inside at (190, 5).
        QCOMPARE(written.last(), QPointF(190, 5));

        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        move(QPointF(20, 30));
        // Two event passes give any deferred write time to arrive while another window is active;
        // none does.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(written.size(), 3);
        // The tracking view lets clicks through to whatever lies beneath it.
        QVERIFY(tracking->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // Every showing asks for a preload; a failing preload leaves the screen as it was.
    void everyShowingPreloadsTheProfile()
    {
        AccountApiStandin api;
        QVERIFY(api.start());
        // Every profile request fails with status 500.
        api.setReply(AccountApiStandin::Endpoint::GetProfile, 500, "{}");
        // Hands out a token at once, without waiting.
        FunctionTokenProvider tokens([](QObject *, AccessTokenProvider::Callback done) { done(QStringLiteral("token-1")); });
        ProfileService profiles(api.baseUrl(), &tokens);
        WelcomeSearchSection welcome(nullptr, &profiles, nullptr);
        welcome.resize(1500, 1000);
        QCOMPARE(api.count(AccountApiStandin::Endpoint::GetProfile), 0);
        welcome.show();
        // The first request follows the first show, not the construction of the section.
        QTRY_COMPARE(api.count(AccountApiStandin::Endpoint::GetProfile), 1);
        // The first request finishes before the section is hidden and shown again.
        QTRY_VERIFY(!profiles.isLoading());
        welcome.hide();
        welcome.show();
        QTRY_COMPARE(api.count(AccountApiStandin::Endpoint::GetProfile), 2);
        // The failed preload leaves no cached profile, and the cards are unchanged.
        QVERIFY(!profiles.cachedProfile());
        QCOMPARE(welcome.cards().size(), 5);
    }

    void noUsablePictureMeansTheSymbolAndNoRequest_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("nobody signed in") << QString() << false;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("not an address") << QStringLiteral("just words") << true;
        QTest::newRow("not a web address") << QStringLiteral("file:///etc/passwd") << true;
    }
    void noUsablePictureMeansTheSymbolAndNoRequest()
    {
        QFETCH(QString, picture);
        QFETCH(bool, signedIn);
        // Each row gets its own cache folder, named after its data tag, so rows share no stored
        // files.
        RemoteImageLoader loader(m_cache.filePath(QString::fromLatin1(QTest::currentDataTag())));
        std::unique_ptr<Identity> identity;
        if (signedIn) {
            identity = std::make_unique<Identity>(picture);
            QVERIFY(identity->ready());
        }
        ProfilePictureView view({}, identity ? identity->manager.get() : nullptr, &loader);
        view.show();
        // One event pass, then the checks show no address was taken, no spinner appeared and the
        // loader was never asked.
        QCoreApplication::processEvents();
        QVERIFY(!view.pictureUrl());
        QVERIFY(!view.showsLoadingMark());
        QCOMPARE(loader.requestCount(), 0);
        QVERIFY(view.cachedImage().isNull());
    }

    void thePictureArrivesAndIsKept()
    {
        RemoteImageLoader loader(m_cache.filePath(QStringLiteral("kept")));
        Identity identity(address(QStringLiteral("/red.png")));
        QVERIFY(identity.ready());
        ProfilePictureView view({}, identity.manager.get(), &loader);
        // The view reports loading as soon as it is built, before it is shown.
        QVERIFY(view.isImageLoading()); // from the first frame
        view.show();
        QVERIFY(view.showsLoadingMark());
        QTRY_VERIFY(!view.isImageLoading());
        QCOMPARE(shownColour(view), QColor(Qt::red).rgb());
        view.hide();
        view.show();
        QCoreApplication::processEvents();
        // Showing the same view again reuses the picture it kept: the loader still counts one
        // request.
        QCOMPARE(loader.requestCount(), 1);
        QCOMPARE(shownColour(view), QColor(Qt::red).rgb());
    }

    // The first picture is still on its way when another is asked for: its late result is
    // dropped, the second one stays.
    void aStaleResultNeverReplacesANewerOne()
    {
        RemoteImageLoader loader(m_cache.filePath(QStringLiteral("stale")));
        // No identity; loads are started directly through loadImage.
        ProfilePictureView view({}, nullptr, &loader);
        const QString slow = address(QStringLiteral("/slow-red.png"));
        view.loadImage(QUrl(slow));
        view.loadImage(QUrl(address(QStringLiteral("/blue.png"))));
        // A second listener of the slow picture hears of it right after the avatar does.
        bool slowArrived = false;
        // This listener joins the slow load after the avatar's own request, so when it fires the
        // avatar has already received the red picture.
        loader.load(slow, this, [&slowArrived](const QImage &) { slowArrived = true; });
        QTRY_VERIFY(slowArrived);
        QVERIFY(!view.isImageLoading());
        // The late red picture was dropped, and the newer blue one stays.
        QCOMPARE(shownColour(view), QColor(Qt::blue).rgb());
        QCOMPARE(view.currentImageURL(), std::optional<QString>(address(QStringLiteral("/blue.png"))));
        // Asked again for the picture it shows: nothing new is fetched.
        view.loadImage(QUrl(address(QStringLiteral("/blue.png"))));
        // Two requests in all: the second listener shared the pending slow load, and asking again
        // for the blue picture already shown fetched nothing.
        QCOMPARE(loader.requestCount(), 2);
    }

    // Each presentation downloads the picture again, so one changed at the same address shows;
    // within a presentation only the view keeps it (nothing lands in the disk cache).
    void aChangedPictureShowsAtTheNextPresentation_data()
    {
        QTest::addColumn<bool>("profileCard");
        QTest::newRow("welcome avatar") << false;
        QTest::newRow("profile card") << true;
    }
    void aChangedPictureShowsAtTheNextPresentation()
    {
        QFETCH(bool, profileCard);
        // The path and cache folder differ per row, so the rows do not share downloads.
        const QString path = QStringLiteral("/changing-%1.png").arg(profileCard);
        RemoteImageLoader loader(m_cache.filePath(QStringLiteral("changing-%1").arg(profileCard)));
        Identity identity(address(path));
        QVERIFY(identity.ready());
        // A service with no base address and no token provider, used only to build the view model
        // that the profile card needs.
        ProfileService service(QString(), nullptr);
        ProfileViewModel profiles(&service);
        // Builds a new view for each presentation, waits for its picture, then destroys the view
        // when the lambda returns.
        auto present = [&]() -> QRgb {
            std::unique_ptr<QWidget> view;
            std::function<QImage()> shown;
            if (profileCard) {
                auto *card = new ProfileStepView(&profiles, {}, {}, identity.manager.get(), &loader);
                // Returns a null image while loading, so the wait below continues until the
                // download has finished.
                shown = [card] { return card->isImageLoading() ? QImage() : card->cachedImage(); };
                view.reset(card);
            } else {
                auto *avatar = new ProfilePictureView({}, identity.manager.get(), &loader);
                shown = [avatar] { return avatar->isImageLoading() ? QImage() : avatar->cachedImage(); };
                view.reset(avatar);
            }
            view->show();
            const ScreenWait::Reading<QImage> picture = ScreenWait::until(shown, [](const QImage &image) { return !image.isNull(); }, 5000);
            // Gives 0 when no picture arrived within 5 s.
            return picture.passed ? picture.value.pixel(0, 0) : 0;
        };
        m_pictures.on("GET", path, picture(Qt::red));
        QCOMPARE(present(), QColor(Qt::red).rgb());
        // The same address now serves blue; the next presentation must fetch it again to show it.
        m_pictures.on("GET", path, picture(Qt::blue));
        QCOMPARE(present(), QColor(Qt::blue).rgb());
        // Two requests, one per presentation, prove the second one was downloaded and not taken
        // from a cache.
        QCOMPARE(m_pictures.requestsTo(path).size(), 2);
    }

    // A body that is no picture leaves the symbol, stops the spinner, and the next showing
    // tries again.
    void aFailedDownloadIsTriedAgainOnTheNextShowing()
    {
        RemoteImageLoader loader(m_cache.filePath(QStringLiteral("retry")));
        Identity identity(address(QStringLiteral("/text")));
        QVERIFY(identity.ready());
        ProfilePictureView view({}, identity.manager.get(), &loader);
        view.show();
        QTRY_VERIFY(!view.isImageLoading());
        QVERIFY(view.cachedImage().isNull());
        // No address is recorded after the failure, so the next showing does not treat the picture
        // as already shown.
        QVERIFY(!view.currentImageURL());
        QVERIFY(!view.showsLoadingMark());
        QCOMPARE(m_pictures.requestsTo(QStringLiteral("/text")).size(), 1);
        view.hide();
        view.show();
        // Showing again starts a new download at once.
        QVERIFY(view.isImageLoading());
        QTRY_VERIFY(!view.isImageLoading());
        // The retry reached the server a second time.
        QCOMPARE(m_pictures.requestsTo(QStringLiteral("/text")).size(), 2);
    }
};

TAVO_TEST_MAIN(WelcomeScreenTest)
#include "tst_welcome_screen.moc"
