/*
 * Paints a rounded surface showing a task's page address, taken from the first app's link or from
 * a default. Changes to the task's apps, and to each app's link, run refresh(); when the address
 * changes, it repaints and emits identityChanged. Show, hide, move and resize, along with opacity
 * crossing fully opaque, emit placementChanged or placementEnded, so a listener can track where
 * and whether the view is fully shown.
 */
#include "categories/TaskWebContentView.h"

#include "model/AppIconData.h"
#include "model/TaskData.h"
#include "theme/Color.h"

#include <QPainter>
#include <QPainterPath>

TaskWebContentView::TaskWebContentView(TaskData *task, QWidget *parent)
    : QWidget(parent)
    , m_task(task)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (task) {
        connect(task, &TaskData::appsChanged, this, &TaskWebContentView::refresh);
        // A link can change on the first app itself.
        for (AppIconData *app : task->apps()) {
            if (app)
                connect(app, &AppIconData::appLinkChanged, this, &TaskWebContentView::refresh);
        }
    }
    // Set directly, without emitting, since no one is connected yet.
    m_address = pageURLString(task);
}

QString TaskWebContentView::defaultPageURLString()
{
    return QStringLiteral("https://duckduckgo.com/");
}

QString TaskWebContentView::pageURLString(const TaskData *task)
{
    if (task) {
        const QList<AppIconData *> apps = task->apps();
        // Only the first app counts.
        if (!apps.isEmpty() && apps.first()) {
            const std::optional<QString> link = apps.first()->appLink();
            // An empty link is treated as no link at all.
            if (link && !link->isEmpty())
                return *link;
        }
    }
    return defaultPageURLString();
}

void TaskWebContentView::refresh()
{
    if (m_task) {
        for (AppIconData *app : m_task->apps()) {
            if (app)
                connect(app, &AppIconData::appLinkChanged, this, &TaskWebContentView::refresh, Qt::UniqueConnection);
        }
    }
    const QString address = pageURLString(m_task);
    if (address == m_address)
        return;
    m_address = address;
    update();
    Q_EMIT identityChanged(identity());
}

void TaskWebContentView::setPaintOpacity(qreal opacity)
{
    if (opacity == m_paintOpacity)
        return;
    // Only crossings of full opacity on a visible view emit. Going from 1 to 0.5 emits
    // placementEnded, 0.5 to 1 emits placementChanged, and 0.5 to 0.7 emits nothing.
    const bool wasOpaque = m_paintOpacity >= 1;
    m_paintOpacity = opacity;
    update();
    if (!isVisible() || wasOpaque == (opacity >= 1))
        return;
    if (wasOpaque)
        Q_EMIT placementEnded();
    else
        Q_EMIT placementChanged();
}

void TaskWebContentView::paintEvent(QPaintEvent *)
{
    if (m_paintOpacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_paintOpacity);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline inside the widget's bounds.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 26, 26);
    p.fillPath(shape, Color::workspaceFill());
    p.setPen(QPen(Color::cardOutline(), 1));
    p.drawPath(shape);
    QFont f;
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(Color::textSecondary());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_address);
}

void TaskWebContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Q_EMIT placementChanged();
}

void TaskWebContentView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT placementEnded();
}

void TaskWebContentView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        Q_EMIT placementChanged();
}

void TaskWebContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        Q_EMIT placementChanged();
}
