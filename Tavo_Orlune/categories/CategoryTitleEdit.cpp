/*
 * Runs one column's title edit. A double click on the label starts it; Return, Escape or the
 * editor losing focus end it. setEditing cross-fades label and editor through CategoryTitleFade
 * and asks the column to lay out again. m_editingText follows the typing. commit trims it, refuses
 * the reserved name, retitles the column and passes the rename to the actions. m_fieldFocused
 * keeps a focus loss from committing after the edit has already ended.
 */
#include "categories/CategoryTitleEdit.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryTitleFade.h"
#include "categories/PaintedAnimation.h"
#include "Platform/Log.h"
#include "Platform/UuidText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

CategoryTitleEdit::CategoryTitleEdit(Column column, const QUuid &categoryId, std::shared_ptr<CategoryColumnActions> actions)
    : QObject(column.widget)
    , m_column(std::move(column))
    , m_categoryId(categoryId)
    , m_actions(std::move(actions))
    , m_fade(new CategoryTitleFade(m_column.widget))
{
    label()->installEventFilter(this);
    editor()->installEventFilter(this);
    connect(editor(), &QLineEdit::textEdited, this, [this](const QString &text) { m_editingText = text; });
    connect(editor(), &QLineEdit::returnPressed, this, &CategoryTitleEdit::commit);
    // A rename the store refused goes back to the stored title here too.
    if (m_actions) {
        QPointer<CategoryTitleEdit> self(this);
        // A refused rename brings the column back to the stored title.
        m_actions->observeFailures(this, [self] {
            if (self)
                self->adoptStoredTitle();
        });
    }
}

QLabel *CategoryTitleEdit::label() const
{
    return m_fade->label();
}

QLineEdit *CategoryTitleEdit::editor() const
{
    return m_fade->editor();
}

PaintedAnimation *CategoryTitleEdit::editing() const
{
    return m_fade->editing();
}

qreal CategoryTitleEdit::editorPresence() const
{
    return m_fade->editing()->value();
}

void CategoryTitleEdit::setEditingText(const QString &text)
{
    m_editingText = text;
    if (editor()->text() != text)
        editor()->setText(text);
}

void CategoryTitleEdit::adoptStoredTitle()
{
    const std::optional<QString> stored = m_actions ? m_actions->storedTitle(m_categoryId) : std::nullopt;
    if (!stored || *stored == m_column.title())
        return;
    // During an edit the typed text is left alone; only the column's title changes.
    if (!m_isEditing)
        m_editingText = *stored;
    m_column.retitle(*stored);
}

void CategoryTitleEdit::setEditing(bool editing)
{
    // The label and the editor cross-fade with the spring, and the header controls follow the
    // title's new width. Whichever is leaving takes no input meanwhile.
    if (editing) {
        m_isEditing = true;
        // The editor shows m_editingText, which start() has just set to the current title.
        editor()->setText(m_editingText);
        m_fade->fadeTo(true);
        m_column.relayout();
        // The editor takes the keyboard as soon as it shows.
        m_fieldFocused = true;
        editor()->setFocus(Qt::OtherFocusReason);
        editor()->selectAll();
        return;
    }
    // Ending an edit that is already over does nothing. So a commit from Return followed by the
    // focus loss it causes runs once.
    if (!m_isEditing && !m_fieldFocused)
        return;
    m_isEditing = false;
    // Cleared before the editor lets the focus go, so the focus loss it causes commits nothing more.
    m_fieldFocused = false;
    editor()->clearFocus();
    m_fade->fadeTo(false);
    m_column.relayout();
}

void CategoryTitleEdit::start()
{
    // The reserved column never enters editing.
    if (m_column.isAllTasks())
        return;
    m_editingText = m_column.title();
    setEditing(true);
}

void CategoryTitleEdit::cancel()
{
    setEditingText(m_column.title());
    setEditing(false);
}

void CategoryTitleEdit::commit()
{
    const QString t = m_editingText.trimmed();
    // The check ignores case and surrounding spaces: "  all TASKS " becomes "all tasks" and is
    // refused, returning the title to the column's.
    if (t.toLower() == QLatin1String("all tasks")) {
        Log::line(QStringLiteral("❌ Cannot rename category to 'All Tasks' - this name is reserved"));
        cancel();
        return;
    }
    const QString oldTitle = m_column.title();
    // The column shows the new title before the store answers. A refusal comes back through
    // observeFailures.
    if (!t.isEmpty() && t != oldTitle) {
        m_column.retitle(t);
        if (m_actions)
            m_actions->renameCategory(m_categoryId, t);
        Log::line(QStringLiteral("✅ Category title updated: '") + oldTitle + QStringLiteral("' → '") + t + QStringLiteral("' (ID: ")
                  + UuidText::toText(m_categoryId) + QStringLiteral(")"));
    }
    setEditing(false);
}

bool CategoryTitleEdit::handleKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    cancel();
    return true;
}

bool CategoryTitleEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on the label starts the edit and is consumed.
    if (watched == label() && event->type() == QEvent::MouseButtonDblClick) {
        start();
        return true;
    }
    if (watched == editor()) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (handleKeyPress(static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            m_fieldFocused = true;
            break;
        case QEvent::FocusOut:
            // Commits only if the editor still held the focus for the edit; setEditing(false)
            // clears the flag before it clears the focus.
            if (m_fieldFocused) {
                m_fieldFocused = false;
                commit();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
