#include "TestMain.h"
#include "Platform/Assets.h"
#include "Platform/ModifierKeys/ModifierKeyNames.h"
#include "tutorial/CanvasTutorial3StepView.h"
#include "tutorial/CanvasTutorial4StepView.h"
#include "tutorial/CanvasTutorial5StepView.h"
#include "tutorial/CanvasTutorial6StepView.h"
#include "tutorial/CanvasTutorial8StepView.h"
#include "tutorial/CanvasTutorial9StepView.h"
#include "tutorial/TutorialVideoPlayer.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <functional>

using Factory = std::function<CanvasTutorialStepView *()>;
Q_DECLARE_METATYPE(Factory)

namespace {
using Icons = QList<QPair<QString, QSize>>;

QRect inView(const QWidget *child, const QWidget *view)
{
    return QRect(child->mapTo(view, QPoint(0, 0)), child->size());
}
}

// The six steps of the canvas tutorial: what each shows, and the layout they share.
class TutorialStepViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void steps_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<Icons>("icons");
        QTest::addColumn<int>("groupWidth");
        const QPair<QString, QSize> plus{"ic_plus", {24, 24}};
        QTest::newRow("3") << Factory([] { return new CanvasTutorial3StepView; }) << 3 << "Create New Task in Canvas"
                           << "Ctrl + N" << Icons{{"ic_command", {102, 80}}, plus, {"ic_N", {80, 80}}} << 230;
        QTest::newRow("4") << Factory([] { return new CanvasTutorial4StepView; }) << 4 << "Recenter Canvas"
                           << "Ctrl + 0" << Icons{{"ic_command", {102, 80}}, plus, {"ic_0", {80, 80}}} << 230;
        QTest::newRow("5") << Factory([] { return new CanvasTutorial5StepView; }) << 5 << "Pan the Canvas"
                           << "Alt + Two Finger Move" << Icons{{"ic_option", {80, 80}}, plus, {"ic_two_finger_pan", {128, 92}}} << 256;
        QTest::newRow("6") << Factory([] { return new CanvasTutorial6StepView; }) << 6 << "Fit a Task to Canvas"
                           << "Left Click on Task Card" << Icons{{"ic_left_click_category", {117, 73}}} << 117;
        QTest::newRow("8") << Factory([] { return new CanvasTutorial8StepView; }) << 8 << "Create Category"
                           << "Right Click on Empty Canvas" << Icons{{"ic_right_click", {125, 73}}} << 125;
        QTest::newRow("9") << Factory([] { return new CanvasTutorial9StepView; }) << 9 << "Move Category"
                           << "Super +  Left Click & Drag" << Icons{{"ic_control", {80, 80}}, plus, {"ic_left_click", {162, 73}}} << 290;
    }
    void steps()
    {
        QFETCH(Factory, make);
        QFETCH(int, number);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(Icons, icons);
        QFETCH(int, groupWidth);

        std::unique_ptr<CanvasTutorialStepView> view(make());
        QCOMPARE(view->step().number, number);
        QCOMPARE(view->findChild<QLabel *>("title")->text(), title);
        QCOMPARE(view->findChild<QLabel *>("hint")->text(), hint);
        QCOMPARE(view->findChild<QLabel *>("hint")->textFormat(), Qt::PlainText);

        // Its video: the data asset of its number, shipped as an MPEG-4 movie, without controls.
        TutorialVideoPlayer *video = view->videoPlayer();
        QCOMPARE(video->videoName(), QStringLiteral("canvas_tutorial_%1_video").arg(number));
        QVERIFY(video->useDataAsset());
        QVERIFY(!video->showControls());
        QFile movie(TutorialVideoPlayer::dataAssetPath(video->videoName()));
        QVERIFY(movie.open(QIODevice::ReadOnly));
        QCOMPARE(movie.read(12).mid(4, 4), QByteArray("ftyp"));

        // Its key pictures, in order, shipped, each stretched into its fixed frame.
        const QList<QLabel *> pictures = view->findChild<QWidget *>("iconArea")->findChildren<QLabel *>();
        QCOMPARE(pictures.size(), icons.size());
        for (int i = 0; i < icons.size(); ++i) {
            QCOMPARE(pictures[i]->objectName(), icons[i].first);
            QCOMPARE(pictures[i]->size(), icons[i].second);
            QVERIFY(pictures[i]->hasScaledContents());
            QVERIFY2(Assets::has(icons[i].first), qPrintable(icons[i].first));
        }

        // Laid out at a width that leaves the icon area no more than it needs.
        view->resize(groupWidth * 3 + 16 + 8, 700);
        view->show();
        QCOMPARE(video->height(), 392);
        QWidget *row = view->findChild<QWidget *>("hintRow");
        QWidget *area = view->findChild<QWidget *>("iconArea");
        QWidget *card = view->findChild<QWidget *>("textCard");
        QCOMPARE(row->height(), 246);
        QCOMPARE(inView(row, view.get()).top() - inView(video, view.get()).bottom() - 1, 16);
        QCOMPARE(area->height(), 230);
        QCOMPARE(card->height(), 230);
        QVERIFY(area->width() >= groupWidth);
        QVERIFY(card->width() > 0);
        // The icons' group sits centred in its area.
        const QRect first = inView(pictures.first(), area);
        const QRect last = inView(pictures.last(), area);
        QVERIFY(qAbs(first.left() - (area->width() - last.right() - 1)) <= 1);
    }

    // A step that names a key names the one the canvas watches for it, and its words, its
    // keycap and its video's caption agree on it.
    void keysAgree_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("keycap");
        QTest::addColumn<QString>("key");
        QTest::newRow("new task: Ctrl+N") << 3 << "ic_command" << ModifierKeyNames::shortcut(Qt::ControlModifier);
        QTest::newRow("recenter: Ctrl+0") << 4 << "ic_command" << ModifierKeyNames::shortcut(Qt::ControlModifier);
        QTest::newRow("pan: Alt with the wheel") << 5 << "ic_option" << ModifierKeyNames::shortcut(Qt::AltModifier);
        QTest::newRow("move a column: Super with a drag") << 9 << "ic_control" << ModifierKeyNames::shortcut(Qt::MetaModifier);
    }
    void keysAgree()
    {
        QFETCH(int, number);
        QFETCH(QString, keycap);
        QFETCH(QString, key);
        const TutorialStepData &step = TutorialStepData::step(number);
        QVERIFY2(step.hint.startsWith(key + QStringLiteral(" + ")), qPrintable(step.hint));

        QFile picture(Assets::path(keycap));
        QVERIFY(picture.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(picture.readAll());
        static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
        QCOMPARE(text.match(svg).captured(1), key);

        // The videos are rendered by the script and committed with it; its caption for this
        // step's video is what the movie shows.
        QFile script(qEnvironmentVariable("TAVO_SOURCE_DIR") + QStringLiteral("/scripts/make-tutorial-videos.sh"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(script.readAll());
        const qsizetype render = source.indexOf(QStringLiteral("render ") + step.videoName);
        QVERIFY(render > 0);
        const qsizetype end = source.indexOf(QStringLiteral("\nrender "), render);
        static const QRegularExpression caption(QStringLiteral("caption '([^']*)'"));
        const QString shown = caption.match(source.mid(render, end < 0 ? -1 : end - render)).captured(1);
        QVERIFY2(shown.startsWith(key + QStringLiteral(" + ")), qPrintable(shown));
    }

    // At a step card's width the key pictures stand centred in the room left of the text card,
    // not against the row's left edge with the room left over beside them.
    void iconsCentredLeftOfTheCard_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::newRow("3") << Factory([] { return new CanvasTutorial3StepView; });
        QTest::newRow("5") << Factory([] { return new CanvasTutorial5StepView; });
        QTest::newRow("6") << Factory([] { return new CanvasTutorial6StepView; });
        QTest::newRow("9") << Factory([] { return new CanvasTutorial9StepView; });
    }
    void iconsCentredLeftOfTheCard()
    {
        QFETCH(Factory, make);
        std::unique_ptr<CanvasTutorialStepView> view(make());
        view->resize(632, 700);
        view->show();
        QWidget *row = view->findChild<QWidget *>("hintRow");
        QWidget *card = view->findChild<QWidget *>("textCard");
        const QList<QLabel *> pictures = view->findChild<QWidget *>("iconArea")->findChildren<QLabel *>();
        const int left = inView(pictures.first(), row).left() - CanvasTutorialStepView::rowPadding;
        const int right = inView(card, row).left() - inView(pictures.last(), row).right() - 1;
        QVERIFY2(left > 0 && qAbs(left - right) <= 8 + 1, qPrintable(QStringLiteral("%1 left, %2 right").arg(left).arg(right)));
    }

    // Squeezed, the icon area keeps what its icons need; the rest gives way.
    void iconAreaNeverNarrowerThanItsIcons()
    {
        CanvasTutorial9StepView view;
        view.resize(420, 700);
        view.show();
        QVERIFY(view.findChild<QWidget *>("iconArea")->width() >= 290);
    }

    // The option key stands on padding: 6 pt above the line the other two are centred on.
    void optionKeyStandsHigher()
    {
        CanvasTutorial5StepView view;
        view.resize(900, 700);
        view.show();
        QWidget *area = view.findChild<QWidget *>("iconArea");
        const int option = inView(view.findChild<QLabel *>("ic_option"), area).center().y();
        const int plus = inView(view.findChild<QLabel *>("ic_plus"), area).center().y();
        const int pan = inView(view.findChild<QLabel *>("ic_two_finger_pan"), area).center().y();
        QCOMPARE(plus, pan);
        QCOMPARE(plus - option, 6);
    }

    // A picture that is not there leaves its box: the layout does not move.
    void missingPictureKeepsItsBox()
    {
        TutorialStepData step = TutorialStepData::step(6);
        step.icons = {{QStringLiteral("ic_not_shipped"), QSize(117, 73)}};
        CanvasTutorialStepView view(step);
        view.resize(900, 700);
        view.show();
        auto *picture = view.findChild<QLabel *>("ic_not_shipped");
        QCOMPARE(picture->size(), QSize(117, 73));
        QVERIFY(picture->pixmap().isNull());
    }
};

TAVO_TEST_MAIN(TutorialStepViewsTest)
#include "tst_tutorialstepviews.moc"
