// Title editing: the category's title, retitled in place, with the label and the editor
// cross-fading as editing starts and ends.
#include "categories/CategoryView.h"
#include "categories/CategoryColumnActions.h"
#include "categories/CategoryControlsComponent.h"
#include "categories/CategoryTitleFade.h"
#include "theme/Color.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/UuidText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

QString idText(const QUuid &id)
{
    return UuidText::toText(id);
}

}

void CategoryView::setEditingTitle(const QString &text)
{
    m_editingTitle = text;
    if (titleEditor()->text() != text)
        titleEditor()->setText(text);
}

void CategoryView::applyTitle()
{
    titleLabel()->setText(m_category.title);
    QPalette p = titleLabel()->palette();
    QColor colour = textColour(Color::textPrimary());
    if (isAllTasksCategory())
        colour.setAlphaF(colour.alphaF() * 0.8f);
    p.setColor(QPalette::WindowText, colour);
    titleLabel()->setPalette(p);
    m_controls->setIsAllTasksCategory(isAllTasksCategory());
    relayout();
}

void CategoryView::adoptStoredTitle()
{
    const std::optional<QString> stored = m_actions ? m_actions->storedTitle(m_category.id) : std::nullopt;
    if (!stored || *stored == m_category.title)
        return;
    m_category.title = *stored;
    if (!m_isEditingTitle)
        m_editingTitle = *stored;
    applyTitle();
}

void CategoryView::setEditing(bool editing)
{
    // The label and the editor cross-fade with the spring, and the header controls follow the
    // title's new width. Whichever is leaving takes no input meanwhile.
    if (editing) {
        m_isEditingTitle = true;
        titleEditor()->setText(m_editingTitle);
        m_title->fadeTo(true);
        relayout();
        // The editor takes the keyboard as soon as it shows.
        m_titleFieldFocused = true;
        titleEditor()->setFocus(Qt::OtherFocusReason);
        titleEditor()->selectAll();
        return;
    }
    if (!m_isEditingTitle && !m_titleFieldFocused)
        return;
    m_isEditingTitle = false;
    // Cleared before the editor lets the focus go, so the focus loss it causes commits nothing more.
    m_titleFieldFocused = false;
    titleEditor()->clearFocus();
    m_title->fadeTo(false);
    relayout();
}

void CategoryView::startTitleEdit()
{
    if (isAllTasksCategory())
        return;
    m_editingTitle = m_category.title;
    setEditing(true);
}

void CategoryView::cancelTitleEdit()
{
    setEditingTitle(m_category.title);
    setEditing(false);
}

void CategoryView::commitTitleEdit()
{
    const QString t = m_editingTitle.trimmed();
    if (t.toLower() == QLatin1String("all tasks")) {
        Log::line(QStringLiteral("❌ Cannot rename category to 'All Tasks' - this name is reserved"));
        cancelTitleEdit();
        return;
    }
    if (!t.isEmpty() && t != m_category.title) {
        const QString oldTitle = m_category.title;
        m_category.title = t;
        applyTitle();
        if (m_actions)
            m_actions->renameCategory(m_category.id, t);
        Log::line(QStringLiteral("✅ Category title updated: '") + oldTitle + QStringLiteral("' → '") + t + QStringLiteral("' (ID: ")
                  + idText(m_category.id) + QStringLiteral(")"));
    }
    setEditing(false);
}

bool CategoryView::handleTitleKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    cancelTitleEdit();
    return true;
}


QLabel *CategoryView::titleLabel() const
{
    return m_title->label();
}

QLineEdit *CategoryView::titleEditor() const
{
    return m_title->editor();
}
