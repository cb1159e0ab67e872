#include "widgets/EditMenu.h"
#include "widgets/MenuEscapeFilter.h"

#include "Platform/ShownWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QRegion>
#include <QWindow>

#include <vector>

namespace {
struct Item {
    EditMenu::Command command;
    const char *title;
    QKeySequence::StandardKey key;
};
constexpr Item kItems[] = {
    {EditMenu::Command::undo, "Undo", QKeySequence::Undo},
    {EditMenu::Command::redo, "Redo", QKeySequence::Redo},
    {EditMenu::Command::cut, "Cut", QKeySequence::Cut},
    {EditMenu::Command::copy, "Copy", QKeySequence::Copy},
    {EditMenu::Command::paste, "Paste", QKeySequence::Paste},
    {EditMenu::Command::selectAll, "Select All", QKeySequence::SelectAll},
};

// The window a widget shows in, through the graphics scenes it is in (a proxy shown by a view
// of its scene), or none while it is hidden.
QWidget *shownIn(QWidget *widget)
{
    return widget && widget->isVisible() ? ShownWindow::of(widget) : nullptr;
}

// The part of a widget the user sees, in its own coordinates: within its parents and the
// graphics view that shows the scene it is in, and under nothing that lies above it there and
// takes the pointer (an overlay over the canvas: the store, the profile; not a decoration drawn
// over it). The window itself is taken as seen where it shows.
QRegion seenArea(QWidget *widget)
{
    // How each step up maps: by a widget's place in its parent, or from a proxy's widget into
    // the viewport of the view that shows its scene.
    struct Step {
        QPoint offset;
        const QGraphicsProxyWidget *proxy = nullptr;
        const QGraphicsView *view = nullptr;
    };
    std::vector<Step> steps;
    QRegion area(widget->rect());
    QWidget *at = widget;
    for (int depth = 0; at && !area.isEmpty() && depth < 64; ++depth) {
        if (!at->isVisible())
            return QRegion();
        if (at->isWindow()) {
            const QGraphicsProxyWidget *proxy = at->graphicsProxyWidget();
            if (!proxy)
                break;
            QGraphicsView *view = nullptr;
            for (QGraphicsView *v : proxy->scene() ? proxy->scene()->views() : QList<QGraphicsView *>()) {
                if (v->isVisible()) {
                    view = v;
                    break;
                }
            }
            if (!view || !proxy->isVisible())
                return QRegion();
            QRegion inView;
            for (const QRect &r : area) {
                const QRectF inScene = proxy->mapRectToScene(QRectF(r));
                QRegion part(view->mapFromScene(inScene).boundingRect());
                for (QGraphicsItem *item : proxy->scene()->items(inScene, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
                    if (item == proxy)
                        break; // what follows lies under it
                    if (item->isVisible() && item->acceptedMouseButtons() != Qt::NoButton && !proxy->isAncestorOf(item))
                        part -= view->mapFromScene(item->sceneBoundingRect()).boundingRect();
                }
                inView += part;
            }
            area = inView & view->viewport()->rect();
            steps.push_back({QPoint(), proxy, view});
            at = view->viewport();
            continue;
        }
        QWidget *parent = at->parentWidget();
        const QObjectList &siblings = parent->children(); // from the bottom of the stack up
        for (qsizetype k = siblings.indexOf(at) + 1; k < siblings.size(); ++k) {
            auto *over = qobject_cast<QWidget *>(siblings[k]);
            if (!over || over->isWindow() || !over->isVisible() || over->testAttribute(Qt::WA_TransparentForMouseEvents))
                continue;
            const QRegion covered = over->mask().isEmpty() ? QRegion(over->geometry()) : over->mask().translated(over->pos());
            area -= covered.translated(-at->pos());
        }
        area = area.translated(at->pos()) & parent->rect();
        steps.push_back({at->pos()});
        at = parent;
    }
    // Back down into the widget's coordinates.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (!it->proxy) {
            area.translate(-it->offset);
            continue;
        }
        QRegion inWidget;
        for (const QRect &r : area)
            inWidget += it->proxy->mapRectFromScene(it->view->mapToScene(r).boundingRect()).toAlignedRect();
        area = inWidget;
    }
    return area;
}

// Whether a target's selection shows where the user sees it.
bool selectionSeen(QWidget *widget)
{
    const auto *target = dynamic_cast<const EditCommandTarget *>(widget);
    if (!target)
        return false;
    const QRegion area = seenArea(widget);
    return !area.isEmpty() && target->selectionShownIn(area);
}

bool clipboardHasText()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && !clipboard->text().isEmpty();
}

// The two multi-line editors share one document interface; all three fields share the actions.
template <typename Editor>
bool canPerformOn(const Editor *editor, EditMenu::Command command)
{
    const bool editable = !editor->isReadOnly();
    const bool selected = editor->textCursor().hasSelection();
    switch (command) {
    case EditMenu::Command::undo:
        return editable && editor->document()->isUndoAvailable();
    case EditMenu::Command::redo:
        return editable && editor->document()->isRedoAvailable();
    case EditMenu::Command::cut:
        return editable && selected;
    case EditMenu::Command::copy:
        return selected;
    case EditMenu::Command::paste:
        return editable && editor->canPaste();
    case EditMenu::Command::selectAll:
        return !editor->document()->isEmpty();
    }
    return false;
}

template <typename Editor>
void performOn(Editor *editor, EditMenu::Command command)
{
    switch (command) {
    case EditMenu::Command::undo:
        editor->undo();
        break;
    case EditMenu::Command::redo:
        editor->redo();
        break;
    case EditMenu::Command::cut:
        editor->cut();
        break;
    case EditMenu::Command::copy:
        editor->copy();
        break;
    case EditMenu::Command::paste:
        editor->paste();
        break;
    case EditMenu::Command::selectAll:
        editor->selectAll();
        break;
    }
}
} // namespace

EditMenu::EditMenu(QWidget *parent)
    : QMenu(QStringLiteral("Edit"), parent)
{
    for (const Item &item : kItems) {
        if (item.command == Command::cut)
            addSeparator();
        QAction *action = addAction(QString::fromLatin1(item.title));
        action->setShortcut(QKeySequence(item.key));
        const Command command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            if (QWidget *on = target(command))
                perform(command, on);
        });
        m_actions.append(action);
    }
    MenuEscapeFilter::install(this);
    qApp->installEventFilter(this); // the copy key, before a text field takes it
    connect(this, &QMenu::aboutToShow, this, &EditMenu::updateActions);
    // Closed, the keys stay live: the widget the focus goes to next decides.
    connect(this, &QMenu::aboutToHide, this, [this] {
        for (QAction *action : std::as_const(m_actions))
            action->setEnabled(true);
    });
}

QAction *EditMenu::action(Command command) const
{
    return m_actions.value(int(command));
}

QWidget *EditMenu::focusedTarget()
{
    QWidget *focus = QApplication::focusWidget();
    // A widget in a graphics scene (a canvas column's field, the side chat's answers) has the
    // focus through its proxy.
    for (int depth = 0; focus && depth < 4; ++depth) {
        auto *view = qobject_cast<QGraphicsView *>(focus);
        if (!view) {
            auto *viewport = focus->parentWidget();
            view = viewport ? qobject_cast<QGraphicsView *>(viewport->parentWidget()) : nullptr;
            if (view && view->viewport() != focus)
                view = nullptr;
        }
        if (!view || !view->scene())
            break;
        auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(view->scene()->focusItem());
        if (!proxy || !proxy->widget())
            return nullptr;
        QWidget *inner = proxy->widget()->focusWidget();
        focus = inner ? inner : proxy->widget();
    }
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)
        || dynamic_cast<EditCommandTarget *>(focus))
        return focus;
    return nullptr;
}

QWidget *EditMenu::hostWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

QWidget *EditMenu::target(Command command) const
{
    // Only a text field or command target is known to hold no selection: another widget (a web
    // page) may hold one, and keeps its own Copy.
    QWidget *focused = focusedTarget();
    if (command != Command::copy || !focused || canPerform(command, focused))
        return focused;
    QWidget *selection = EditCommandTarget::lastSelection();
    if (selection && shownIn(selection) == hostWindow() && canPerform(command, selection) && selectionSeen(selection))
        return selection;
    return focused;
}

bool EditMenu::eventFilter(QObject *watched, QEvent *event)
{
    // A text field takes the copy key for itself, even with nothing selected: then, with a
    // selection shown elsewhere in the window, the key goes on to the menu's Copy. The window
    // is asked first, before the field.
    if (event->type() != QEvent::ShortcutOverride || static_cast<QKeyEvent *>(event) != QKeySequence::Copy)
        return false;
    const QWidget *host = hostWindow();
    if (!host || watched != static_cast<QObject *>(host->windowHandle()) || target(Command::copy) == focusedTarget())
        return false;
    event->ignore();
    return true;
}

bool EditMenu::canPerform(Command command, QWidget *target)
{
    if (const auto *own = dynamic_cast<const EditCommandTarget *>(target))
        return own->canPerformEditCommand(command);
    if (auto *line = qobject_cast<QLineEdit *>(target)) {
        const bool editable = !line->isReadOnly();
        switch (command) {
        case Command::undo:
            return editable && line->isUndoAvailable();
        case Command::redo:
            return editable && line->isRedoAvailable();
        case Command::cut:
            // A password field gives nothing away.
            return editable && line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        case Command::copy:
            return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        case Command::paste:
            return editable && clipboardHasText();
        case Command::selectAll:
            return !line->text().isEmpty();
        }
        return false;
    }
    if (auto *text = qobject_cast<QTextEdit *>(target))
        return canPerformOn(text, command);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        return canPerformOn(plain, command);
    return false;
}

bool EditMenu::perform(Command command, QWidget *target)
{
    if (!canPerform(command, target))
        return false;
    if (auto *own = dynamic_cast<EditCommandTarget *>(target)) {
        own->performEditCommand(command);
    } else if (auto *line = qobject_cast<QLineEdit *>(target)) {
        performOn(line, command);
    } else if (auto *text = qobject_cast<QTextEdit *>(target)) {
        performOn(text, command);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        performOn(plain, command);
    }
    return true;
}

void EditMenu::updateActions()
{
    for (const Item &item : kItems)
        action(item.command)->setEnabled(canPerform(item.command, target(item.command)));
}
