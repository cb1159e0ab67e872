#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Platform/SpringEasing.h"
#include "model/AppIconData.h"
class BottomMenuView;

// The dock under the workspace's content: a rounded cream bar with a white edge holding the
// dock's row. It shows the workspace's apps and selection and hands the row's selection writes
// back (selectionWritten), which the workspace stores. The bar's soft shadows fall outside it:
// the workspace paints them on its panel; the buttons' own shadows lie on the bar. When the
// number of apps changes the bar moves to its new size along its spring.
class BottomMenuContainerView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 28;
    // Moves the frame to the size of a changed number of apps.
    static const Spring &frameSpring();

    BottomMenuContainerView(const QList<AppIconData *> &apps, AppIconData *selectedApp, QWidget *parent = nullptr);

    void setApps(const QList<AppIconData *> &apps);
    void setSelectedApp(AppIconData *app);
    AppIconData *selectedApp() const { return m_selectedApp; }
    BottomMenuView *row() const { return m_row; }

Q_SIGNALS:
    void selectionWritten(AppIconData *app);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize naturalSize() const;

    QPointer<AppIconData> m_selectedApp;
    BottomMenuView *m_row;
    QVariantAnimation *m_resize;
};
