// The main menu's "Edit": its items and keys, what they do to the focused text field (a field
// of a window, or one inside a graphics scene as the canvas columns' are) and to a focused
// answer (the keys as the user's arrive at the window), and Escape.
#include "AnswerPoints.h"
#include "TestMain.h"
#include "answers/AnswerCopy.h"
#include "answers/AnswerTextView.h"
#include "widgets/EditMenu.h"
#include "widgets/MenuEscapeFilter.h"

#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

using Command = EditMenu::Command;

namespace {
QString textOf(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *text = qobject_cast<QTextEdit *>(field))
        return text->toPlainText();
    return qobject_cast<QPlainTextEdit *>(field)->toPlainText();
}

// A text field of a kind: a line edit, a rich or a plain text editor.
QWidget *makeField(const QString &kind)
{
    if (kind == QLatin1String("line"))
        return new QLineEdit;
    if (kind == QLatin1String("rich"))
        return new QTextEdit;
    return new QPlainTextEdit;
}

// A window with a menu bar holding the menu, and the field of the row in it.
struct EditWindow {
    QMainWindow window;
    EditMenu *menu = new EditMenu(&window);
    QWidget *field = nullptr;
    QGraphicsScene scene;
    QGraphicsView *view = nullptr;

    explicit EditWindow(const QString &kind)
    {
        window.menuBar()->addMenu(menu);
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        layout->addWidget(new QLineEdit(QStringLiteral("another field")));
        if (kind != QLatin1String("scene")) {
            field = makeField(kind);
        } else {
            // In a scene, as a canvas column's title editor is.
            view = new QGraphicsView(&scene);
            layout->addWidget(view);
            auto *holder = new QWidget;
            auto *inner = new QVBoxLayout(holder);
            field = new QLineEdit;
            inner->addWidget(new QLineEdit(QStringLiteral("a neighbour")));
            inner->addWidget(field);
            scene.addWidget(holder);
        }
        if (!field->parent())
            layout->addWidget(field);
        window.setCentralWidget(central);
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        if (view)
            view->setFocus();
        field->setFocus();
        QCoreApplication::processEvents();
    }
};

// An answer as a chat shows one, above the chat's field: in a window with the main menu bar, in
// the same inside a graphics-view proxy (the canvas's side chat: the view takes the focus when
// the scene gives it to the proxy, as its ScaledLayer does), or in a window without the menu
// bar (the floating panel's chat). The field has the focus, as after a message was sent. Under
// the chat, in the window, a field of its own as the canvas prompt bar is.
struct AnswerWindow {
    QMainWindow window;
    EditMenu *menu = nullptr;
    QGraphicsScene scene;
    QGraphicsView *view = nullptr;
    QGraphicsProxyWidget *proxy = nullptr;
    QWidget *chat = new QWidget;
    AnswerTextView *answer = new AnswerTextView;
    QTextEdit *field = new QTextEdit;
    QWidget *bar;
    QScrollArea *scroll = nullptr;

    static QString markdown()
    {
        return QStringLiteral("The ocean covers most of the planet.\n\n"
                              "```\nlet trench = 11034\n```\n\n"
                              "| Sea | Depth |\n|---|---|\n| Coral | 9140 |\n");
    }
    // What the answer's Copy button copies: what Select All and Copy copy too.
    static QString copied() { return AnswerCopy::plainText(markdown()); }

    // `scrolled`: the answer in a list that scrolls, with more below it.
    AnswerWindow(bool withMenu, bool inScene, const QString &barKind = QStringLiteral("line"), bool scrolled = false)
        : bar(makeField(barKind))
    {
        if (withMenu) {
            menu = new EditMenu(&window);
            window.menuBar()->addMenu(menu);
        }
        auto *layout = new QVBoxLayout(chat);
        if (scrolled) {
            scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            auto *list = new QWidget;
            auto *rows = new QVBoxLayout(list);
            rows->addWidget(answer);
            auto *below = new QWidget;
            below->setMinimumHeight(1200);
            rows->addWidget(below);
            scroll->setWidget(list);
            layout->addWidget(scroll);
        } else {
            layout->addWidget(answer);
        }
        layout->addWidget(field);
        answer->setMarkdown(markdown());
        chat->resize(420, 440);
        if (inScene) {
            view = new QGraphicsView(&scene);
            view->setFocusPolicy(Qt::NoFocus);
            QObject::connect(&scene, &QGraphicsScene::focusItemChanged, view, [v = view](QGraphicsItem *now) {
                if (now && !v->hasFocus())
                    v->setFocus(Qt::OtherFocusReason);
            });
            proxy = scene.addWidget(chat);
        }
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        column->addWidget(view ? static_cast<QWidget *>(view) : chat);
        bar->setMaximumHeight(40);
        column->addWidget(bar);
        window.setCentralWidget(central);
        window.resize(500, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QCoreApplication::processEvents();
        answer->layOutVisible(0, answer->height());
        QCoreApplication::processEvents();
    }

    // Where the word's middle is drawn, in the window: the point the user's pointer is at.
    QPoint pointOf(const QString &word) const
    {
        const AnswerPoints::Found found = AnswerPoints::find(*answer, word);
        return found.segment < 0 ? QPoint() : inWindow(answer, AnswerPoints::at(*answer, found.segment, found.start + 1));
    }

    // A point of a widget of the chat in the window, through the scene when the chat is in one.
    QPoint inWindow(const QWidget *widget, const QPoint &point) const
    {
        if (!view)
            return widget->mapTo(&window, point);
        const QPointF inScene = proxy->mapToScene(QPointF(widget->mapTo(chat, point)));
        return view->viewport()->mapTo(&window, view->mapFromScene(inScene));
    }

    // A key as the user's arrives: at the window, through its shortcuts, to the focused widget.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
    }

    // Copies with the key, then with the item: what it copied (the clipboard kept when nothing),
    // after checking that both did the same.
    QString copyNow()
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        press(Qt::Key_C);
        const QString byKey = clipboard->text();
        clipboard->setText(QStringLiteral("before"));
        menu->action(Command::copy)->trigger();
        return byKey == clipboard->text() ? byKey : QStringLiteral("the key copied ") + byKey;
    }

    // Whether the menu's item shows enabled when the menu opens.
    bool enabled(Command command)
    {
        Q_EMIT menu->aboutToShow();
        const bool on = menu->action(command)->isEnabled();
        Q_EMIT menu->aboutToHide();
        return on;
    }
};

// What the answer view's own copy puts on the clipboard for its selection now.
struct Copied {
    QString text;
    QString html;
    static Copied ofSelection(AnswerTextView *answer)
    {
        const std::unique_ptr<QMimeData> data(answer->selectionMimeData());
        return data ? Copied{data->text(), data->html()} : Copied{};
    }
    static Copied onClipboard()
    {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data ? Copied{data->text(), data->html()} : Copied{};
    }
    bool operator==(const Copied &o) const { return text == o.text && html == o.html; }
};
} // namespace

class TestEditMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itemsAndKeys()
    {
        EditMenu menu;
        QStringList titles;
        for (QAction *action : menu.actions())
            titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(titles, (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
        QCOMPARE(menu.action(Command::undo)->shortcut(), QKeySequence(QKeySequence::Undo));
        QCOMPARE(menu.action(Command::redo)->shortcut(), QKeySequence(QKeySequence::Redo));
        QCOMPARE(menu.action(Command::cut)->shortcut(), QKeySequence(QKeySequence::Cut));
        QCOMPARE(menu.action(Command::copy)->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(menu.action(Command::paste)->shortcut(), QKeySequence(QKeySequence::Paste));
        QCOMPARE(menu.action(Command::selectAll)->shortcut(), QKeySequence(QKeySequence::SelectAll));
    }

    // Each item acts on the focused field, and only on it; what the field cannot do is greyed
    // out when the menu opens.
    void itemsActOnTheFocusedField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("line edit") << QStringLiteral("line");
        QTest::newRow("rich text editor") << QStringLiteral("rich");
        QTest::newRow("plain text editor") << QStringLiteral("plain");
        QTest::newRow("line edit in a graphics scene") << QStringLiteral("scene");
    }
    void itemsActOnTheFocusedField()
    {
        QFETCH(QString, kind);
        EditWindow w(kind);
        QCOMPARE(EditMenu::focusedTarget(), w.field);
        QGuiApplication::clipboard()->clear();
        QTest::keyClicks(w.field, QStringLiteral("hello"));
        QCOMPARE(textOf(w.field), QStringLiteral("hello"));
        auto trigger = [&w](Command command) { w.menu->action(command)->trigger(); };

        Q_EMIT w.menu->aboutToShow();
        QVERIFY(w.menu->action(Command::undo)->isEnabled());
        QVERIFY(!w.menu->action(Command::redo)->isEnabled());
        QVERIFY(!w.menu->action(Command::cut)->isEnabled()); // nothing selected
        QVERIFY(!w.menu->action(Command::copy)->isEnabled());
        QVERIFY(!w.menu->action(Command::paste)->isEnabled()); // nothing to paste
        QVERIFY(w.menu->action(Command::selectAll)->isEnabled());
        Q_EMIT w.menu->aboutToHide();

        trigger(Command::selectAll);
        trigger(Command::copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
        trigger(Command::cut);
        QCOMPARE(textOf(w.field), QString());
        trigger(Command::undo);
        QCOMPARE(textOf(w.field), QStringLiteral("hello"));
        trigger(Command::redo);
        QCOMPARE(textOf(w.field), QString());
        trigger(Command::paste);
        trigger(Command::paste);
        QCOMPARE(textOf(w.field), QStringLiteral("hellohello"));
        // The other fields are untouched.
        for (auto *other : w.window.findChildren<QLineEdit *>())
            if (other != w.field)
                QVERIFY(other->text() == QLatin1String("another field") || other->text() == QLatin1String("a neighbour"));
    }

    // Without a focused text field the items do nothing and show greyed out.
    void nothingWithoutATextField()
    {
        EditWindow w(QStringLiteral("line"));
        auto *button = new QWidget(w.window.centralWidget());
        button->setFocusPolicy(Qt::StrongFocus);
        button->show();
        button->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(EditMenu::focusedTarget(), nullptr);
        Q_EMIT w.menu->aboutToShow();
        for (QAction *action : w.menu->actions())
            QVERIFY(action->isSeparator() || !action->isEnabled());
        QVERIFY(!EditMenu::perform(Command::paste, nullptr));
    }

    // An answer the user selected in (a word double-clicked in its text, code block or table, or
    // Ctrl+A) is what Ctrl+C copies, as its own Copy does: whether the window has the menu bar,
    // whose Copy and Select All then act on the answer too, and whether the answer is inside a
    // graphics scene. The chat's field goes on taking its own keys.
    void answerTakesTheKeysAndTheItems_data()
    {
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<bool>("inScene");
        QTest::newRow("window with the menu bar") << true << false;
        QTest::newRow("side chat: in a graphics scene, window with the menu bar") << true << true;
        QTest::newRow("floating panel: no menu bar") << false << false;
    }
    void answerTakesTheKeysAndTheItems()
    {
        QFETCH(bool, withMenu);
        QFETCH(bool, inScene);
        AnswerWindow w(withMenu, inScene);
        QClipboard *clipboard = QGuiApplication::clipboard();

        for (const QString &word : {QStringLiteral("covers"), QStringLiteral("trench"), QStringLiteral("Coral")}) {
            clipboard->setText(QStringLiteral("before"));
            QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, w.pointOf(word));
            QCOMPARE(w.answer->selectedText(), word);
            w.press(Qt::Key_C);
            QCOMPARE(clipboard->text(), word);
            QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
            if (withMenu) {
                QVERIFY(w.enabled(Command::copy));
                QVERIFY(w.enabled(Command::selectAll));
                QVERIFY(!w.enabled(Command::cut)); // an answer is read-only
                QVERIFY(!w.enabled(Command::paste));
                QVERIFY(!w.enabled(Command::undo));
            }
        }

        clipboard->setText(QStringLiteral("before"));
        w.press(Qt::Key_A);
        w.press(Qt::Key_C);
        QCOMPARE(clipboard->text(), AnswerWindow::copied());
        QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
        if (withMenu) {
            // The items do what the keys do.
            w.answer->clearSelection();
            QVERIFY(!w.enabled(Command::copy));
            clipboard->setText(QStringLiteral("before"));
            w.menu->action(Command::selectAll)->trigger();
            w.menu->action(Command::copy)->trigger();
            QCOMPARE(clipboard->text(), AnswerWindow::copied());
            QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
        }

        // Clicked into, the field takes the keys again, the answer's selection still showing.
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, w.inWindow(w.field, w.field->rect().center()));
        QVERIFY(w.field->hasFocus());
        QTest::keyClicks(w.field, QStringLiteral("note"));
        w.press(Qt::Key_A);
        w.press(Qt::Key_X);
        QCOMPARE(clipboard->text(), QStringLiteral("note"));
        QCOMPARE(w.field->toPlainText(), QString());
        w.press(Qt::Key_Z);
        QCOMPARE(w.field->toPlainText(), QStringLiteral("note"));
        w.press(Qt::Key_V);
        QCOMPARE(w.field->toPlainText(), QStringLiteral("notenote"));
        // The field has nothing selected: Copy takes the answer's selection, which still shows.
        QVERIFY(w.answer->hasSelection());
        if (withMenu)
            QVERIFY(w.enabled(Command::copy));
    }

    // The focus gone to a field with nothing selected (as the canvas prompt bar takes it whenever
    // the canvas shows, also when it comes back), Copy, the key and the item, copies the answer's
    // selection the user still sees; a field with a selection copies its own, and the other
    // commands stay the field's. A selection hidden, cleared or in another window is not copied.
    void copyTakesTheSelectionShown_data()
    {
        QTest::addColumn<QString>("barKind");
        QTest::addColumn<bool>("inScene");
        QTest::newRow("line edit, answer in the window") << QStringLiteral("line") << false;
        QTest::newRow("plain text editor, answer in a graphics scene") << QStringLiteral("plain") << true;
    }
    void copyTakesTheSelectionShown()
    {
        QFETCH(QString, barKind);
        QFETCH(bool, inScene);
        AnswerWindow w(true, inScene, barKind);
        QClipboard *clipboard = QGuiApplication::clipboard();
        const QString word = QStringLiteral("covers");
        // Copies with the key, then with the item: what it copied (the clipboard kept when nothing),
        // after checking that both did the same.
        auto copied = [&] {
            clipboard->setText(QStringLiteral("before"));
            w.press(Qt::Key_C);
            const QString byKey = clipboard->text();
            clipboard->setText(QStringLiteral("before"));
            w.menu->action(Command::copy)->trigger();
            return byKey == clipboard->text() ? byKey : QStringLiteral("the key copied ") + byKey;
        };

        QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, w.pointOf(word));
        QCOMPARE(w.answer->selectedText(), word);
        w.window.hide();
        w.window.show();
        QApplication::setActiveWindow(&w.window);
        w.bar->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(w.bar->hasFocus());
        QCOMPARE(copied(), word);
        QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
        QVERIFY(w.enabled(Command::copy));
        QVERIFY(!w.enabled(Command::cut));

        // Paste and Cut are the bar's; with a selection of its own the bar copies it.
        w.press(Qt::Key_V);
        QTest::keyClicks(w.bar, QStringLiteral(" deep"));
        QCOMPARE(textOf(w.bar), word + QStringLiteral(" deep"));
        w.press(Qt::Key_X);
        QCOMPARE(textOf(w.bar), word + QStringLiteral(" deep"));
        w.press(Qt::Key_A);
        QCOMPARE(copied(), word + QStringLiteral(" deep"));
        w.press(Qt::Key_End, Qt::NoModifier);
        QCOMPARE(copied(), word);
        // A widget other than a text field may hold a selection (a web page, which takes the copy
        // key for itself): it copies its own.
        struct Page : QWidget {
            using QWidget::QWidget;
            bool event(QEvent *event) override
            {
                if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event) == QKeySequence::Copy) {
                    event->accept();
                    return true;
                }
                return QWidget::event(event);
            }
            void keyPressEvent(QKeyEvent *event) override
            {
                if (event == QKeySequence::Copy)
                    QGuiApplication::clipboard()->setText(QStringLiteral("the page's"));
            }
        };
        auto *page = new Page(w.window.centralWidget());
        page->setFocusPolicy(Qt::StrongFocus);
        page->show();
        page->setFocus();
        clipboard->setText(QStringLiteral("before"));
        w.press(Qt::Key_C);
        QCOMPARE(clipboard->text(), QStringLiteral("the page's"));
        w.bar->setFocus();

        QWidget *chat = inScene ? static_cast<QWidget *>(w.view) : w.chat;
        chat->hide();
        QCOMPARE(copied(), QStringLiteral("before"));
        QVERIFY(!w.enabled(Command::copy));
        chat->show();
        QCOMPARE(copied(), word);
        w.answer->clearSelection();
        QCOMPARE(copied(), QStringLiteral("before"));

        // The selection made last is in another window (the floating panel's answer).
        QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, w.pointOf(word));
        AnswerWindow panel(false, false);
        QTest::mouseDClick(panel.window.windowHandle(), Qt::LeftButton, {}, panel.pointOf(QStringLiteral("ocean")));
        QCOMPARE(panel.answer->selectedText(), QStringLiteral("ocean"));
        QApplication::setActiveWindow(&w.window);
        w.bar->setFocus(Qt::OtherFocusReason);
        QCOMPARE(copied(), QStringLiteral("before"));
    }

    // With the focus on a field that has nothing selected, Copy takes the answer's selection only
    // where the user sees it: not scrolled out of sight, nor under an overlay over the window's
    // content (the store, the profile, with a field of their own). An overlay beside it hides
    // nothing.
    void copyTakesOnlyASelectionOnScreen_data()
    {
        QTest::addColumn<bool>("inScene");
        QTest::newRow("answer in the window") << false;
        QTest::newRow("answer in a graphics scene") << true;
    }
    void copyTakesOnlyASelectionOnScreen()
    {
        QFETCH(bool, inScene);
        AnswerWindow w(true, inScene, QStringLiteral("line"), true);
        const QString word = QStringLiteral("covers");
        QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, w.pointOf(word));
        QCOMPARE(w.answer->selectedText(), word);
        w.bar->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(w.copyNow(), word);

        QScrollBar *bar = w.scroll->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QVERIFY(w.answer->hasSelection());
        QCOMPARE(w.copyNow(), QStringLiteral("before"));
        QVERIFY(!w.enabled(Command::copy));
        bar->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(w.copyNow(), word);

        QWidget *content = w.window.centralWidget();
        auto *overlay = new QWidget(content);
        auto *search = new QLineEdit(overlay);
        overlay->setGeometry(content->rect());
        overlay->show();
        overlay->raise();
        search->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(search->hasFocus());
        QCOMPARE(w.copyNow(), QStringLiteral("before"));
        QVERIFY(!w.enabled(Command::copy));
        // Over the bar alone, it leaves the selection in sight.
        overlay->setGeometry(0, content->height() - 50, content->width(), 50);
        QCoreApplication::processEvents();
        QCOMPARE(w.copyNow(), word);
        overlay->hide();
        w.bar->setFocus(Qt::OtherFocusReason);
        QCOMPARE(w.copyNow(), word);
    }

    // Escape closes the open menu and nothing else: the key reaches neither the window nor the
    // menu bar, and the focus stays in the field being typed in. So for "Edit" and for the
    // other menus of the main menu bar that carry the filter.
    void escapeClosesOnlyTheMenu_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("Edit") << true;
        QTest::newRow("another menu") << false;
    }
    void escapeClosesOnlyTheMenu()
    {
        QFETCH(bool, edit);
        EditWindow w(QStringLiteral("line"));
        QMenu *menu = w.menu;
        if (!edit) {
            menu = w.window.menuBar()->addMenu(QStringLiteral("Tavo Orlune"));
            menu->addAction(QStringLiteral("Canvas"));
            MenuEscapeFilter::install(menu);
        }
        int escapesOutside = 0;
        struct Counter : QObject {
            int *count;
            explicit Counter(int *c) : count(c) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
                    ++*count;
                return false;
            }
        } counter(&escapesOutside);
        w.window.installEventFilter(&counter);
        w.window.menuBar()->installEventFilter(&counter);
        w.field->installEventFilter(&counter);

        QCOMPARE(QApplication::focusWidget(), w.field);
        w.window.menuBar()->setActiveAction(menu->menuAction());
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(escapesOutside, 0);
        // The menu bar did not take the focus to walk its menus with the keys.
        QCOMPARE(w.window.focusWidget(), w.field);
        QVERIFY(!w.window.isMinimized());
    }
};

TAVO_TEST_MAIN(TestEditMenu)
#include "tst_edit_menu.moc"
