#pragma once
#include <QPointer>
#include <QWidget>

class TaskData;

// The web content under a task opened in a column's detail area: the page of the task's first
// app, or a fixed search page. Inside the canvas a native web view is placed over this widget's
// rectangle (web engines do not render through graphics proxies); until a host does so, the
// widget draws a placeholder card with the address. A new address is a new identity: the host
// replaces its web view rather than navigating the old one. The widget tells its host where it
// is through placementChanged (shown, moved or resized) and placementEnded (hidden); a host
// also watches destroyed.
class TaskWebContentView : public QWidget {
    Q_OBJECT
public:
    explicit TaskWebContentView(TaskData *task, QWidget *parent = nullptr);

    TaskData *task() const { return m_task; }
    // The first app's link when present and not empty; otherwise the default page.
    static QString pageURLString(const TaskData *task);
    static QString defaultPageURLString();
    QString pageURL() const { return m_address; }
    // "webview-" followed by the address.
    QString identity() const { return QStringLiteral("webview-") + m_address; }
    // The row's fade. A native view cannot fade: below full opacity the placement ends, and it
    // starts again back at full opacity.
    qreal paintOpacity() const { return m_paintOpacity; }
    void setPaintOpacity(qreal opacity);

Q_SIGNALS:
    // The address changed: a host drops its web view and makes a new one.
    void identityChanged(const QString &identity);
    void placementChanged();
    void placementEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QPointer<TaskData> m_task;
    QString m_address;
    qreal m_paintOpacity = 1;
};
