#pragma once
#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

// Texts and buttons under root that are drawn over one another: pairs of visible labels with a
// text and buttons, neither inside the other, whose rectangles meet. A screen at rest shows none.
// `drawnItems` are widgets under root that draw their own texts (cards): they take part too.
inline QStringList overlappingControls(QWidget *root, const QList<QWidget *> &drawnItems = {})
{
    QList<QWidget *> controls = drawnItems;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(w);
        const bool shown = w->isVisibleTo(root) && !w->size().isEmpty();
        if (shown && !controls.contains(w) && ((label && !label->text().isEmpty()) || qobject_cast<QAbstractButton *>(w)))
            controls << w;
    }
    QStringList found;
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i];
            QWidget *b = controls[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect ra(a->mapTo(root, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(root, QPoint(0, 0)), b->size());
            if (ra.intersects(rb))
                found << QStringLiteral("%1 \"%2\" %3 and %4 \"%5\" %6")
                             .arg(QString::fromLatin1(a->metaObject()->className()), a->objectName())
                             .arg(QStringLiteral("%1,%2 %3x%4").arg(ra.x()).arg(ra.y()).arg(ra.width()).arg(ra.height()))
                             .arg(QString::fromLatin1(b->metaObject()->className()), b->objectName())
                             .arg(QStringLiteral("%1,%2 %3x%4").arg(rb.x()).arg(rb.y()).arg(rb.width()).arg(rb.height()));
        }
    return found;
}
