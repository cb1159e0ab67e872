#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Platform/SpringEasing.h"

class AppIconButton;
#include "model/AppIconData.h"
class HomeButton;
class QHBoxLayout;
class QVariantAnimation;

// The dock's row: the home button, then one button per app of the task, in the task's order.
// A tap writes the selection a tenth of a second later (selectionWritten); a home tap also
// announces "resetToHome" at once. Every tap's write runs, in order, however quick the taps.
// An app added later scales in from nothing about its centre while fading in, and a removed
// one leaves the same way, along the row's spring; the apps there at creation are simply shown.
// The row's width follows the same spring to its new number of apps.
class BottomMenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 selectionDelayMs = 100;
    // The scale an app's button enters from and leaves to.
    static constexpr qreal enteringScale = 0.00001;
    static const Spring &rowSpring();
    // The shadow each button carries.
    static constexpr qreal buttonShadowOpacity = 0.06;
    static constexpr qreal buttonShadowRadius = 8;
    static constexpr qreal buttonShadowOffsetY = 2;

    BottomMenuView(const QList<AppIconData *> &apps, AppIconData *selectedApp, bool isHomeSelected, QWidget *parent = nullptr);

    QList<AppIconData *> apps() const;
    // Keeps the buttons of apps still present, adds and removes the others.
    void setApps(const QList<AppIconData *> &apps);
    // Moves the selection bars to what the workspace holds.
    void setSelection(AppIconData *selectedApp, bool isHomeSelected);

    // The row's size with the buttons of its current apps (leaving ones not counted).
    QSize naturalSize() const;
    // The buttons to shadow, in the row's coordinates: the home button, the apps' and those
    // still on their way out.
    QList<QWidget *> shadowedButtons() const;

    HomeButton *homeButton() const { return m_home; }
    QList<AppIconButton *> appButtons() const { return m_buttons; }

    void selectHome();
    void selectApp(AppIconData *app);

Q_SIGNALS:
    // The workspace's selection is to become app (null: home).
    void selectionWritten(AppIconData *app);
    // A button's drawing (scale, opacity, place) moved: its shadow is to be drawn again.
    void buttonsMoved();

private:
    // Resizes the row to its natural size, along the row's spring when on screen.
    void resizeToFit(bool animated);

    void writeLater(AppIconData *app);

    QHBoxLayout *m_layout;
    HomeButton *m_home;
    QList<AppIconButton *> m_buttons;
    QList<QPointer<AppIconButton>> m_leaving;
    QVariantAnimation *m_resize = nullptr;
    QPointer<AppIconData> m_selectedApp;
    bool m_populated = false;
};
