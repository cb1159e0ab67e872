/*
 * Tests OnboardingStepView on its own: which buttons it builds from the flags in its options, how
 * a click, Return and keypad Enter reach the next callback, and how it downloads the profile
 * picture. init starts a new StandinHttpServer for each test with four routes: a 12×8 PNG, a text
 * body, a 404 carrying a PNG and a slow PNG; cleanup deletes it. address() puts the server's base
 * URL in place of %1, so data rows can name routes before the server's port is known.
 */
#include "StandinHttpServer.h"
#include "TestImages.h"
#include "TestMain.h"
#include "onboarding/OnboardingStepView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {
QString S(const char *text)
{
    return QString::fromUtf8(text);
}
}

// The card frame of an onboarding step: its controls by the step's flags, Return, and the
// profile picture download.
class OnboardingStepViewTest : public QObject {
    Q_OBJECT
    StandinHttpServer *m_server = nullptr;

    // Takes the pattern by value, so replace edits only the copy; a pattern without %1 comes back
    // unchanged.
    QString address(QString pattern) const { return pattern.replace(S("%1"), m_server->baseUrl().toString()); }

private Q_SLOTS:
    void init()
    {
        m_server = new StandinHttpServer(this);
        QVERIFY(m_server->start());
        m_server->on("GET", S("/pic.png"), StandinHttpServer::Reply{200, pngBytes(QSize(12, 8), Qt::red), "image/png", {}, 0, false});
        m_server->on("GET", S("/text"), StandinHttpServer::Reply{200, "not an image", "text/plain", {}, 0, false});
        // A 404 still carrying a valid PNG shows that the status, not the body, decides whether a
        // picture is kept.
        m_server->on("GET", S("/missing.png"), StandinHttpServer::Reply{404, pngBytes(QSize(12, 8), Qt::red), "image/png", {}, 0, false});
        // Differs from /pic.png only in the 400 in its Reply; frameGoneBeforeThePictureArrives
        // deletes the frame after the request arrives, then waits 600 ms.
        m_server->on("GET", S("/slow.png"), StandinHttpServer::Reply{200, pngBytes(QSize(12, 8), Qt::red), "image/png", {}, 400, false});
    }
    void cleanup() { delete m_server; }

    void profilePicture_data()
    {
        QTest::addColumn<std::optional<QString>>("address");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("pictured");
        const auto some = [](const char *t) { return std::optional<QString>(S(t)); };
        QTest::newRow("absent") << std::optional<QString>() << false << false;
        QTest::newRow("empty") << some("") << false << false;
        QTest::newRow("not an address") << some("just words") << false << false;
        QTest::newRow("not http") << some("file:///etc/passwd") << false << false;
        QTest::newRow("a picture") << some("%1/pic.png") << true << true;
        QTest::newRow("not an image") << some("%1/text") << true << false;
        QTest::newRow("error status") << some("%1/missing.png") << true << false;
        // Port 1 on this host is not the test server, so its request count stays 0, whatever
        // pictureUrl says about the address.
        QTest::newRow("nobody listening") << some("http://127.0.0.1:1/pic.png") << false << false;
    }
    void profilePicture()
    {
        QFETCH(std::optional<QString>, address);
        QFETCH(bool, fetched);
        QFETCH(bool, pictured);
        if (address)
            address = this->address(*address);
        // Whether a download is tried comes from pictureUrl itself, so the checks follow its rules
        // instead of repeating them row by row.
        const bool attempted = OnboardingStepView::pictureUrl(address).has_value();
        // The eighth flag is false here, unlike in tutorialFrameHasNoPicture, which is what gives
        // this frame a picture.
        OnboardingStepView frame({S("Personal Information"), {}, {}, {}, true, false, true, false, address}, new QWidget);
        frame.show();
        auto *mark = frame.findChild<QWidget *>(S("loadingMark"));
        QVERIFY(frame.findChild<QWidget *>(S("profilePicture")));
        QCOMPARE(frame.isImageLoading(), attempted);
        // The loading mark is visible exactly while a download was started; it may be absent
        // entirely.
        QCOMPARE(mark && mark->isVisible(), attempted);
        QTRY_VERIFY(!frame.isImageLoading());
        QVERIFY(!mark || !mark->isVisible());
        // A kept picture has the served PNG's size, 12×8; a text body or a 404 leaves the image
        // null.
        QCOMPARE(!frame.cachedImage().isNull(), pictured);
        if (pictured)
            QCOMPARE(frame.cachedImage().size(), QSize(12, 8));
        QCOMPARE(m_server->requests().size(), fetched ? 1 : 0);

        // Shown again, it downloads again and keeps what it has meanwhile.
        frame.hide();
        frame.show();
        QCOMPARE(frame.isImageLoading(), attempted);
        QCOMPARE(!frame.cachedImage().isNull(), pictured);
        QTRY_VERIFY(!frame.isImageLoading());
        QCOMPARE(m_server->requests().size(), fetched ? 2 : 0);
    }

    void frameGoneBeforeThePictureArrives()
    {
        auto *frame = new OnboardingStepView({S("t"), {}, {}, {}, true, false, true, false, address(S("%1/slow.png"))},
                                             new QWidget);
        frame->show();
        QTRY_COMPARE(m_server->requests().size(), 1);
        delete frame;
        QTest::qWait(600); // the answer arrives with nobody to take it
    }

    void tutorialFrameHasNoPicture()
    {
        OnboardingStepView frame({S("t"), {}, {}, {}, false, false, true, true, address(S("%1/pic.png"))}, new QWidget);
        frame.show();
        // A picture is asked for within the frame's show, or never.
        QVERIFY(!frame.findChild<QWidget *>(S("profilePicture")));
        QVERIFY(!frame.isImageLoading());
        QVERIFY(!frame.findChild<QNetworkAccessManager *>()); // made for the first download
        QCOMPARE(m_server->requests().size(), 0);
    }

    void controls_data()
    {
        QTest::addColumn<bool>("firstStep");
        QTest::addColumn<bool>("lastStep");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("callbacks");
        QTest::newRow("first step") << true << false << true << true;
        QTest::newRow("last step") << false << true << true << true;
        QTest::newRow("Next disabled") << false << false << false << true;
        QTest::newRow("no Back or Close action") << false << false << true << false;
    }
    void controls()
    {
        QFETCH(bool, firstStep);
        QFETCH(bool, lastStep);
        QFETCH(bool, enabled);
        QFETCH(bool, callbacks);
        int next = 0, back = 0, close = 0;
        auto *content = new QLineEdit;
        // With callbacks false, Back and Close get null functions, and clicking them must count
        // nothing.
        OnboardingStepView frame({S("Personal Information"), [&] { ++next; }, callbacks ? std::function<void()>([&] { ++back; }) : nullptr,
                                  callbacks ? std::function<void()>([&] { ++close; }) : nullptr, firstStep, lastStep, enabled,
                                  false, std::nullopt},
                                 content);
        frame.show();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        content->setFocus();

        auto *nextButton = frame.findChild<QAbstractButton *>(S("nextButton"));
        QCOMPARE(nextButton->text(), lastStep ? S("Finish") : S("Next"));
        QCOMPARE(nextButton->size(), QSize(296, 48));
        // Click, Return and keypad Enter are sent in turn; only the click and Return reach next,
        // so an enabled frame counts 2 and a disabled one 0.
        QTest::mouseClick(nextButton, Qt::LeftButton);
        QTest::keyClick(content, Qt::Key_Return);
        QTest::keyClick(content, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter is not Return
        QCOMPARE(next, enabled ? 2 : 0);

        // Flips the enabled state after construction: the enabled row now ignores Return and stays
        // at 2, while the disabled row counts its first next, 1.
        frame.setNextEnabled(!enabled); // follows the form
        QTest::keyClick(content, Qt::Key_Return);
        QCOMPARE(next, enabled ? 2 : 1);

        auto *backButton = frame.findChild<QAbstractButton *>(S("backButton"));
        // A first step has no Back button at all, not merely a disabled one.
        QCOMPARE(backButton != nullptr, !firstStep);
        if (backButton)
            QTest::mouseClick(backButton, Qt::LeftButton);
        // Close exists on every step; its click is counted only when a close callback was given.
        QTest::mouseClick(frame.findChild<QAbstractButton *>(S("closeButton")), Qt::LeftButton);
        QCOMPARE(back, callbacks && !firstStep ? 1 : 0);
        QCOMPARE(close, callbacks ? 1 : 0);
    }
};

TAVO_TEST_MAIN(OnboardingStepViewTest)
#include "tst_onboardingstepview.moc"
