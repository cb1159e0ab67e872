/*
 * Builds the column title's label and editor and cross-fades them with one PaintedAnimation
 * running from 0 (label) to 1 (editor). Each value change gives the label a paint opacity of 1 − v
 * and the editor v. fadeTo first makes the outgoing widget ignore the mouse and shows the incoming
 * one. When the spring finishes, it hides the widget the target no longer shows. Each widget
 * paints its own opacity: the label redraws its text, and the editor draws a picture of itself.
 */
#include "categories/CategoryTitleFade.h"
#include "categories/CategoryColumnLayout.h"
#include "categories/PaintedAnimation.h"
#include "theme/Animations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace L = CategoryColumnLayout;

namespace {

// The title label and its editor cross-fade as editing starts and ends. Neither can carry a
// graphics effect inside the canvas, so each paints its own opacity.
class CategoryTitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    qreal paintOpacity() const { return m_opacity; }
    void setPaintOpacity(qreal opacity)
    {
        // Out-of-range values are clamped, and an unchanged opacity causes no repaint.
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // At full opacity the label paints normally. At 0 it paints nothing, though it stays
        // shown.
        if (m_opacity >= 1) {
            QLabel::paintEvent(event);
            return;
        }
        if (m_opacity <= 0)
            return;
        // The label's own plain-text drawing, at the opacity.
        QPainter p(this);
        p.setOpacity(m_opacity);
        // Drawing only the text is enough because the label is set to plain text.
        style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(), text(),
                              foregroundRole());
    }

private:
    qreal m_opacity = 1;
};

class CategoryTitleEditor : public QLineEdit {
public:
    explicit CategoryTitleEditor(QWidget *parent)
        : QLineEdit(parent)
    {
        // Any change of text or selection makes the picture out of date.
        connect(this, &QLineEdit::textChanged, this, [this] { m_snapshotStale = true; });
        connect(this, &QLineEdit::selectionChanged, this, [this] { m_snapshotStale = true; });
    }
    qreal paintOpacity() const { return m_opacity; }
    void setPaintOpacity(qreal opacity)
    {
        opacity = std::clamp(opacity, 0.0, 1.0);
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        // A line edit paints only onto itself: while it fades, it shows a picture of itself
        // taken outside any paint event.
        if (m_opacity > 0 && m_opacity < 1 && (m_snapshotStale || m_snapshot.size() != size() * devicePixelRatioF())) {
            // grab() paints through paintEvent; m_grabbing makes that pass draw the real editor
            // instead of the old picture.
            m_grabbing = true;
            m_snapshot = grab();
            m_grabbing = false;
            m_snapshotStale = false;
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_grabbing || m_opacity >= 1) {
            QLineEdit::paintEvent(event);
            return;
        }
        // With no picture taken yet, nothing is drawn.
        if (m_opacity <= 0 || m_snapshot.isNull())
            return;
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_snapshot);
    }
    void showEvent(QShowEvent *event) override
    {
        m_snapshotStale = true;
        QLineEdit::showEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_snapshotStale = true;
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_snapshotStale = true;
        QLineEdit::focusOutEvent(event);
    }

private:
    qreal m_opacity = 1;
    QPixmap m_snapshot;
    bool m_snapshotStale = true;
    bool m_grabbing = false;
};

CategoryTitleLabel *fading(QLabel *label)
{
    // The casts hold because the only widgets passed here are the label and editor the constructor
    // creates as these types.
    return static_cast<CategoryTitleLabel *>(label);
}

CategoryTitleEditor *fading(QLineEdit *editor)
{
    return static_cast<CategoryTitleEditor *>(editor);
}


}

CategoryTitleFade::CategoryTitleFade(QWidget *column)
    : QObject(column)
    , m_label(new CategoryTitleLabel(column))
    , m_editor(new CategoryTitleEditor(column))
    , m_editing(new PaintedAnimation(0.0, this))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(titleFont());
    m_editor->setFont(titleFont());
    m_editor->setFrame(false);
    m_editor->setPlaceholderText(tr("Category Title"));
    // The editor starts hidden and at 0 opacity, matching an animation value of 0.
    m_editor->hide();
    fading(m_editor)->setPaintOpacity(0);
    connect(m_editing, &PaintedAnimation::valueChanged, this, &CategoryTitleFade::applyOpacities);
    connect(m_editing, &PaintedAnimation::finished, this, [this] {
        (isEditorShown() ? static_cast<QWidget *>(m_label) : m_editor)->hide();
    });
}

QFont CategoryTitleFade::titleFont()
{
    QFont f;
    f.setPixelSize(L::titleFontPixels);
    f.setWeight(QFont::DemiBold);
    return f;
}

bool CategoryTitleFade::isEditorShown() const
{
    // Goes by the target, not the value, so a fade under way counts as already at its end.
    return m_editing->target() > 0.5;
}

void CategoryTitleFade::fadeTo(bool editing)
{
    if (editing) {
        m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // The editor may take the focus only while it is coming in; when leaving, NoFocus keeps it
        // from taking the keyboard behind the label.
        m_editor->setFocusPolicy(Qt::StrongFocus);
        m_editor->show();
        m_editor->raise();
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_editing->animateTo(1.0, Animations::standardSpring());
        return;
    }
    m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_editor->setFocusPolicy(Qt::NoFocus);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The label is shown before the spring starts, since the finish of an earlier fade to 1 hid
    // it.
    m_label->show();
    m_editing->animateTo(0.0, Animations::standardSpring());
}

void CategoryTitleFade::applyOpacities()
{
    const qreal editing = m_editing->value();
    fading(m_label)->setPaintOpacity(1 - editing);
    fading(m_editor)->setPaintOpacity(editing);
}
