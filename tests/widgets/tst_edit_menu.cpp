// The main menu's "Edit": its items and keys, what they do to the focused text field (a field
// of a window, or one inside a graphics scene as the canvas columns' are), and Escape.
#include "TestMain.h"
#include "widgets/EditMenu.h"
#include "widgets/MenuEscapeFilter.h"

#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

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
        QCOMPARE(EditMenu::focusedTextField(), w.field);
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
        QCOMPARE(EditMenu::focusedTextField(), nullptr);
        Q_EMIT w.menu->aboutToShow();
        for (QAction *action : w.menu->actions())
            QVERIFY(action->isSeparator() || !action->isEnabled());
        QVERIFY(!EditMenu::perform(Command::paste, nullptr));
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
