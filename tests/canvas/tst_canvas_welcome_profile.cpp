// The canvas opens on its welcome screen, whose cards fill the prompt bar, drawn with its
// profile and store buttons at two scales on a real X display (saved as screenshots in the
// test's working folder); and the profile overlay over the canvas: Escape belongs to it while
// it is up or fading, dismissals repeat harmlessly, Logout closes it and then signs out through
// the coordinator, and a load that ends after it has gone touches nothing.
#include "AccountApiStandin.h"
#include "ControlOverlaps.h"
#include "FakeCanvasCoordinator.h"
#include "LogCapture.h"
#include "PainterWarnings.h"
#include "VirtualTime.h"
#include "RecordingAnalyticsClient.h"
#include "TestMain.h"
#include "ManualAnimationDriver.h"
#include "Controller/session/AccessTokenProvider.h"
#include "account/ProfileService.h"
#include "account/ProfileViewModel.h"
#include "analytics/AnalyticsService.h"
#include "canvas/CanvasKeyHandler.h"
#include "canvas/CanvasAIOverlayView.h"
#include "canvas/EnhancedCanvasView.h"
#include "canvas/EnhancedCanvasViewController.h"
#include "canvas/CanvasProxyContainer.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "theme/BackdropBlur.h"
#include "widgets/RemoteImageLoader.h"
#include "onboarding/ProfileCoordinator.h"
#include "onboarding/ProfileOverlayView.h"
#include "onboarding/ProfilePillButton.h"
#include "onboarding/ProfileStepView.h"
#include "theme/CircleButton.h"
#include "theme/Color.h"
#include "widgets/SearchViewModel.h"
#include "canvas/ActionButtonsView.h"
#include "canvas/ImageCardView.h"
#include "canvas/ProfilePictureView.h"
#include "canvas/WelcomeSearchSection.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Settings.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "account/Notifications.h"
#include "canvas/Notifications.h"

#include <QDir>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
// The coordinator of these tests: records sign-outs, with whether the overlay was still up.
struct Coordinator : FakeCanvasCoordinator, ProfileCoordinator {
    std::function<void()> onSignOut;
    int signOuts = 0;
    ProfileCoordinator *profileCoordinator() override { return this; }
    void signOut() override
    {
        ++signOuts;
        if (onSignOut)
            onSignOut();
    }
};

std::unique_ptr<ModelContainer> memoryStore()
{
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.inMemory = true;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}

struct Fixture {
    RecordingAnalyticsClient analytics;
    AccountApiStandin api;
    FunctionTokenProvider tokens{[](QObject *, AccessTokenProvider::Callback done) { done(QStringLiteral("token-1")); }};
    std::unique_ptr<ProfileService> profiles;
    std::unique_ptr<ModelContainer> store = memoryStore();
    std::shared_ptr<ModelContext> context = std::make_shared<ModelContext>(store.get());
    Coordinator coordinator;
    // The pictures' loader, as the program's root makes it.
    RemoteImageLoader images{RemoteImageLoader::defaultCacheDir()};
    QWidget window;
    EnhancedCanvasViewController controller;

    bool start(bool tutorialSeen = true)
    {
        Settings::instance().setValue(CanvasOverlays::kHasShownCanvasTutorial, tutorialSeen);
        AnalyticsService::instance().setClient(&analytics);
        if (!api.start())
            return false;
        api.setReply(AccountApiStandin::Endpoint::GetProfile, 200, AccountApiStandin::profileJson("u-1", "Ada", "ada@example.test"));
        profiles = std::make_unique<ProfileService>(api.baseUrl(), &tokens);
        CanvasServices services;
        services.profiles = profiles.get();
        services.images = &images;
        controller.setServices(services);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller.view());
        window.resize(1600, 1000);
        window.show();
        controller.setup(context, &coordinator);
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    ~Fixture() { AnalyticsService::instance().setClient(nullptr); }

    WelcomeSearchSection *welcome() const
    {
        for (const CanvasComponentPtr &c : controller.enhancedCanvasView()->components()) {
            if (auto *container = qgraphicsitem_cast<CanvasProxyContainer *>(controller.enhancedCanvasView()->componentView(c->id())))
                if (auto *w = qobject_cast<WelcomeSearchSection *>(container->content()))
                    return w;
        }
        return nullptr;
    }
    ProfileOverlayView *overlay() const
    {
        return controller.overlays()->profileOverlayView() ? controller.overlays()->profileOverlayView()->findChild<ProfileOverlayView *>() : nullptr;
    }
    int minimisations() const { return int(analytics.events(QStringLiteral("canvas_interaction")).size()); }
    bool escapeThroughTheCanvasHandler()
    {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        return controller.keyHandler()->handleKeyDown(escape);
    }
    void showProfile()
    {
        NotificationCenter::defaultCenter().post(CanvasNotifications::showCanvasProfileOverlay);
    }
};
}

namespace {
// Whether most of the welcome screen's row of buttons, its frame in the view at scale, differs
// from the canvas in the view's grab.
bool buttonsDrawn(const QImage &shot, const WelcomeSearchSection *welcome, const QRectF &frame, qreal scale)
{
    const QRect buttons = welcome->actionButtons()->geometry();
    const QRect area = QRectF(frame.topLeft() + QPointF(buttons.topLeft()) * scale, QSizeF(buttons.size()) * scale).toRect();
    int drawn = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++total;
            drawn += QColor(shot.pixel(x, y)) != Color::appBackground() ? 1 : 0;
        }
    }
    return drawn > total / 4;
}
}

class CanvasWelcomeProfileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TAVO_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "the X display of the test command");
    }

    void theCanvasOpensOnTheWelcomeScreenWhoseCardsFillThePromptBar()
    {
        Fixture f;
        QVERIFY(f.start());
        WelcomeSearchSection *welcome = f.welcome();
        QVERIFY(welcome);
        // Shown on the canvas: its profile preload went out.
        QTRY_COMPARE(f.api.count(AccountApiStandin::Endpoint::GetProfile), 1);
        ImageCardView *card = welcome->cards().first();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->cardRect().center());
        QCOMPARE(f.controller.overlays()->canvasAIOverlayView()->searchViewModel()->searchText(), WelcomeSearchSection::samplePrompts().first().title);
        QVERIFY(f.coordinator.submissions.isEmpty()); // filled, not sent
    }

    void screenshotsAtTwoScales()
    {
        // Virtual time: a loaded machine cannot catch a redraw or a hover half-way.
        FakeScheduler clock;
        ManualAnimationDriver frames;
        Fixture f;
        QVERIFY(f.start());
        settleVirtualTime(clock, frames, 5000);
        EnhancedCanvasView *canvas = f.controller.enhancedCanvasView();
        CanvasComponentPtr component;
        for (const CanvasComponentPtr &c : canvas->components())
            if (c->type().kind() == CanvasComponentType::Kind::welcomeView)
                component = c;
        QVERIFY(component);
        const QColor background = Color::appBackground();
        for (const qreal scale : {0.75, 0.4}) {
            f.controller.setScale(scale);
            f.controller.setOffset(QPointF(800, 500) - component->frame().center() * scale);
            f.controller.applyTransform();
            canvas->updateComponentFrames(true, scale);
            settleVirtualTime(clock, frames, 500);
            const QImage shot = f.controller.view()->grab().toImage();
            const QString name = QStringLiteral("canvas_welcome_%1.png").arg(qRound(scale * 100));
            QVERIFY(shot.save(QDir::current().filePath(name)));
            // The row of cards across the middle of the component differs from the canvas.
            const QRectF frame = canvas->viewFrame(*component);
            const WelcomeSearchSection *welcome = f.welcome();
            const ImageCardView *first = welcome->cards().first();
            const qreal rowY = frame.top() + (first->y() + first->cardRect().center().y()) * scale;
            int differing = 0;
            for (int x = int(frame.left()); x < int(frame.right()); x += 4)
                differing += QColor(shot.pixel(x, int(rowY))) != background ? 1 : 0;
            QVERIFY2(differing > frame.width() / 4 * 0.6, qPrintable(name));
            // The profile and store buttons under the cards are drawn too, at rest (slightly
            // scaled down) and hovered (full size).
            // They draw their own scale: a graphics effect inside canvas content is not drawn
            // where the canvas's kept copy is filled in strips.
            for (const QWidget *button : welcome->actionButtons()->findChildren<CircleButton *>())
                QVERIFY(!button->graphicsEffect());
            QVERIFY2(buttonsDrawn(shot, welcome, frame, scale), qPrintable(name));
            const QList<CircleButton *> buttons{welcome->actionButtons()->profilePicture()->button(),
                                                welcome->actionButtons()->appStoreButton()};
            for (CircleButton *button : buttons) {
                QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
                QCoreApplication::sendEvent(button, &enter);
            }
            settleVirtualTime(clock, frames, 1000);
            for (CircleButton *button : buttons)
                QVERIFY(qFuzzyCompare(button->labelScale(), 1.0));
            QVERIFY2(buttonsDrawn(f.controller.view()->grab().toImage(), welcome, frame, scale), qPrintable(name + QStringLiteral(" hovered")));
            for (CircleButton *button : buttons) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(button, &leave);
            }
            settleVirtualTime(clock, frames, 1000);
            for (CircleButton *button : buttons)
                QVERIFY(qFuzzyCompare(button->labelScale(), 0.98));
        }
    }

    // Each screen of the canvas at rest, every animation run out in virtual time: every picture
    // found, nothing the painter refused, no texts or buttons drawn over one another. Saved as
    // "at_rest_<screen>.png" in the working folder for a reviewer.
    void screensAtRest_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("welcome") << QStringLiteral("welcome");
        QTest::newRow("tutorial") << QStringLiteral("tutorial");
        QTest::newRow("profile") << QStringLiteral("profile");
    }
    void screensAtRest()
    {
        QFETCH(QString, screen);
        PainterWarnings warnings;
        LogCapture::Scope log;
        auto forget = qScopeGuard([] { Settings::instance().remove(CanvasOverlays::kHasShownCanvasTutorial); });
        FakeScheduler clock;
        ManualAnimationDriver frames;
        Fixture f;
        QVERIFY(f.start(screen != QLatin1String("tutorial")));
        if (screen == QLatin1String("profile"))
            f.showProfile();
        settleVirtualTime(clock, frames, 5000);
        QWidget *overlay = nullptr;
        if (screen == QLatin1String("tutorial")) {
            QVERIFY(f.controller.overlays()->isTutorialOverlayVisible());
            overlay = f.controller.overlays()->tutorialOverlayView();
        } else if (screen == QLatin1String("profile")) {
            QVERIFY(f.overlay() && f.overlay()->showCard());
            overlay = f.controller.overlays()->profileOverlayView();
        }
        // The grab draws in this process and needs nothing from the X server; the profile comes
        // from the stand-in over a socket, and the screen at rest shows it.
        QTRY_VERIFY(!f.profiles->isLoading());
        settleVirtualTime(clock, frames, 1000);

        const QImage shot = f.window.grab().toImage();
        QVERIFY(shot.save(QDir::current().filePath(QStringLiteral("at_rest_%1.png").arg(screen))));
        QVERIFY2(warnings.seen().isEmpty(), warnings.summary().constData());
        QVERIFY2(log.count(QStringLiteral("Missing image")) == 0, qPrintable(log.lines().join(u'\n')));
        // The frosted materials show what lies beneath them now: pictures made afresh change
        // nothing on screen (but the tutorial's videos, which play on).
        QRegion playing;
        for (QWidget *w : f.window.findChildren<QWidget *>())
            if (w->isVisible() && w->inherits("TutorialVideoPlayer"))
                playing += QRect(w->mapTo(&f.window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
        BackdropBlur::contentChanged(&f.window);
        settleVirtualTime(clock, frames, 1000);
        const QImage afresh = f.window.grab().toImage();
        int stale = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                stale += !playing.contains(QPoint(x, y) / shot.devicePixelRatio())
                         && qAbs(qGray(shot.pixel(x, y)) - qGray(afresh.pixel(x, y))) > 8;
        if (stale > 0)
            afresh.save(QDir::current().filePath(QStringLiteral("at_rest_%1_afresh.png").arg(screen)));
        QCOMPARE(stale, 0);
        // Nothing on these screens scrolls: a scroll bar at rest is a field too small for its
        // lines (the prompt field's once stood over the end of its placeholder).
        for (QScrollBar *bar : f.window.findChildren<QScrollBar *>()) {
            QWidget *area = bar->parentWidget();
            while (area && !qobject_cast<QAbstractScrollArea *>(area))
                area = area->parentWidget();
            QVERIFY2(!bar->isVisibleTo(&f.window), qPrintable(area ? area->objectName() : QString()));
        }
        QWidget *front = overlay ? overlay : static_cast<QWidget *>(f.welcome());
        QVERIFY(front);
        QList<QWidget *> cards;
        if (!overlay)
            for (ImageCardView *card : f.welcome()->cards())
                cards << card;
        const QStringList overlaps = overlappingControls(front, cards);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(u'\n')));
    }

    // The canvas's own handler may see Escape first: with the profile up or fading out it only
    // closes the profile, it never minimises the canvas.
    void escapeBelongsToTheProfileWhileItIsUp()
    {
        // Virtual time: the fades run on the test's clock, so the fade-out waits for the second
        // press however slow the machine is between them (it ran on the real clock and could
        // end before it).
        FakeScheduler clock;
        ManualAnimationDriver frames;
        Fixture f;
        QVERIFY(f.start());
        f.showProfile();
        QVERIFY(f.controller.overlays()->isProfileOverlayVisible());
        QVERIFY(f.escapeThroughTheCanvasHandler());
        QVERIFY(!f.controller.overlays()->isProfileOverlayVisible());
        QVERIFY(f.controller.overlays()->profileOverlayView()); // fading out
        QVERIFY(f.escapeThroughTheCanvasHandler());
        QCOMPARE(f.minimisations(), 0);

        // Through the real key road: the overlay's own monitor closes it, a second press during
        // the fade-out changes nothing.
        settleVirtualTime(clock, frames, CanvasOverlays::overlayFadeOutMs + 100);
        QVERIFY(!f.controller.overlays()->profileOverlayView());
        f.showProfile();
        settleVirtualTime(clock, frames, 1000);
        QVERIFY(f.overlay() && f.overlay()->hasKeyMonitor());
        QTest::keyClick(f.window.windowHandle(), Qt::Key_Escape);
        QVERIFY(!f.controller.overlays()->isProfileOverlayVisible());
        QTest::keyClick(f.window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(f.minimisations(), 0);
        QVERIFY(f.controller.overlays()->profileOverlayView()); // still fading out
        settleVirtualTime(clock, frames, CanvasOverlays::overlayFadeOutMs + 100);
        QVERIFY(!f.controller.overlays()->profileOverlayView());
        QVERIFY(!f.window.isMinimized());
    }

    void repeatedDismissalsAreHarmless()
    {
        Fixture f;
        QVERIFY(f.start());
        f.showProfile();
        f.showProfile(); // a second request while it is up
        QCOMPARE(f.controller.view()->findChildren<ProfileOverlayView *>().size(), 1);
        QPointer<QWidget> container = f.controller.overlays()->profileOverlayView();
        for (int i = 0; i < 3; ++i)
            f.controller.overlays()->hideProfileOverlay();
        QTRY_VERIFY(!container);
        QVERIFY(!f.controller.overlays()->profileOverlayView());
        f.controller.overlays()->hideProfileOverlay();
        f.showProfile(); // opens again afterwards
        QVERIFY(f.controller.overlays()->isProfileOverlayVisible());
        QTRY_VERIFY(f.overlay() && f.overlay()->showCard());
    }

    // Logout: the overlay closes, then the coordinator signs out.
    void logoutClosesThenSignsOutThroughTheCoordinator()
    {
        Fixture f;
        QVERIFY(f.start());
        bool wasVisibleAtSignOut = true;
        f.coordinator.onSignOut = [&f, &wasVisibleAtSignOut] { wasVisibleAtSignOut = f.controller.overlays()->isProfileOverlayVisible(); };
        f.showProfile();
        QTRY_VERIFY(f.overlay() && f.overlay()->showCard());
        QTest::mouseClick(f.overlay()->card()->logoutButton(), Qt::LeftButton);
        QCOMPARE(f.coordinator.signOuts, 1);
        QVERIFY(!wasVisibleAtSignOut);
        QTRY_VERIFY(!f.controller.overlays()->profileOverlayView());
    }

    // The profile arrives after the overlay has gone: nothing of the overlay is touched (the
    // sanitizers watch), and the service keeps the profile.
    void aLoadFinishingAfterDismissalTouchesNothing()
    {
        Fixture f;
        QVERIFY(f.start());
        QTRY_VERIFY(!f.profiles->isLoading());
        f.api.setReply(AccountApiStandin::Endpoint::GetProfile, 200, AccountApiStandin::profileJson("u-2", "Grace", "g@example.test"),
                       400);
        NotificationCenter::defaultCenter().post(AccountNotifications::logoutCompleted); // empties the service's cache
        QVERIFY(!f.profiles->cachedProfile());
        f.showProfile();
        QTRY_VERIFY(f.overlay() && f.overlay()->profileViewModel()->isLoading());
        f.controller.overlays()->hideProfileOverlay();
        QTRY_VERIFY(!f.controller.overlays()->profileOverlayView());
        QTRY_VERIFY(!f.profiles->isLoading());
        QVERIFY(f.profiles->cachedProfile());
    }
};

TAVO_TEST_MAIN(CanvasWelcomeProfileTest)
#include "tst_canvas_welcome_profile.moc"
