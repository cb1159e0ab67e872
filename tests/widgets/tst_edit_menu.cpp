// The main menu's "Edit": its items and keys, what they do to the focused text field (a field
// of a window, or one inside a graphics scene as the canvas columns' are) and to a focused
// answer (the keys as the user's arrive at the window), and Escape.
#include "TestMain.h"
#include "answers/AnswerTextView.h"
#include "widgets/EditMenu.h"
#include "widgets/MenuEscapeFilter.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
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
        if (kind == QLatin1String("line")) {
            field = new QLineEdit;
        } else if (kind == QLatin1String("rich")) {
            field = new QTextEdit;
        } else if (kind == QLatin1String("plain")) {
            field = new QPlainTextEdit;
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
// bar (the floating panel's chat). The field has the focus, as after a message was sent.
struct AnswerWindow {
    QMainWindow window;
    EditMenu *menu = nullptr;
    QGraphicsScene scene;
    QGraphicsView *view = nullptr;
    QGraphicsProxyWidget *proxy = nullptr;
    QWidget *chat = new QWidget;
    AnswerTextView *answer = new AnswerTextView;
    QTextEdit *field = new QTextEdit;

    AnswerWindow(bool withMenu, bool inScene)
    {
        if (withMenu) {
            menu = new EditMenu(&window);
            window.menuBar()->addMenu(menu);
        }
        auto *layout = new QVBoxLayout(chat);
        layout->addWidget(answer);
        layout->addWidget(field);
        answer->setMarkdown(QStringLiteral("The ocean covers most of the planet.\n\n"
                                           "```\nlet trench = 11034\n```\n\n"
                                           "| Sea | Depth |\n|---|---|\n| Coral | 9140 |\n"));
        chat->resize(420, 440);
        if (inScene) {
            view = new QGraphicsView(&scene);
            view->setFocusPolicy(Qt::NoFocus);
            QObject::connect(&scene, &QGraphicsScene::focusItemChanged, view, [v = view](QGraphicsItem *now) {
                if (now && !v->hasFocus())
                    v->setFocus(Qt::OtherFocusReason);
            });
            proxy = scene.addWidget(chat);
            window.setCentralWidget(view);
        } else {
            window.setCentralWidget(chat);
        }
        window.resize(500, 520);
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
        for (int i = 0; i < answer->segments().count(); ++i) {
            QTextDocument *doc = answer->segments().document(i);
            const QTextCursor found = doc->find(word);
            if (found.isNull())
                continue;
            QTextCursor at(doc);
            at.setPosition(found.selectionStart() + 1);
            const QRectF block = doc->documentLayout()->blockBoundingRect(at.block());
            const QTextLine line = at.block().layout()->lineForTextPosition(at.positionInBlock());
            return inWindow(answer, QPoint(int(block.left() + line.cursorToX(at.positionInBlock())),
                                           answer->segmentTop(i) + int(block.top() + line.y() + line.height() / 2)));
        }
        return {};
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
        auto enabled = [&w](Command command) {
            Q_EMIT w.menu->aboutToShow();
            const bool on = w.menu->action(command)->isEnabled();
            Q_EMIT w.menu->aboutToHide();
            return on;
        };

        for (const QString &word : {QStringLiteral("covers"), QStringLiteral("trench"), QStringLiteral("Coral")}) {
            clipboard->setText(QStringLiteral("before"));
            QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, w.pointOf(word));
            QCOMPARE(w.answer->selectedText(), word);
            w.press(Qt::Key_C);
            QCOMPARE(clipboard->text(), word);
            QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
            if (withMenu) {
                QVERIFY(enabled(Command::copy));
                QVERIFY(enabled(Command::selectAll));
                QVERIFY(!enabled(Command::cut)); // an answer is read-only
                QVERIFY(!enabled(Command::paste));
                QVERIFY(!enabled(Command::undo));
            }
        }

        clipboard->setText(QStringLiteral("before"));
        w.press(Qt::Key_A);
        w.press(Qt::Key_C);
        QCOMPARE(clipboard->text(), w.answer->toPlainText());
        QVERIFY(Copied::onClipboard() == Copied::ofSelection(w.answer));
        if (withMenu) {
            // The items do what the keys do.
            w.answer->clearSelection();
            QVERIFY(!enabled(Command::copy));
            clipboard->setText(QStringLiteral("before"));
            w.menu->action(Command::selectAll)->trigger();
            w.menu->action(Command::copy)->trigger();
            QCOMPARE(clipboard->text(), w.answer->toPlainText());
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
        // The focus decides: the field has nothing selected.
        QVERIFY(w.answer->hasSelection());
        if (withMenu)
            QVERIFY(!enabled(Command::copy));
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
