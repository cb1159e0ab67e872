#pragma once
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>

class CategoryColumnActions;
class CategoryTitleFade;
class PaintedAnimation;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QWidget;

// A category column's title editing: a double click on the title opens the editor in its place;
// Return, a tap elsewhere on the column or the focus leaving commit the new title, Escape
// cancels. A blank or unchanged title changes nothing and "All Tasks" is reserved (that column
// cannot be retitled). A rename the store refuses goes back to the stored title. The column
// places the label and the editor and owns this. Main thread only.
class CategoryTitleEdit : public QObject {
    Q_OBJECT
public:
    // What the title asks of its column.
    struct Column {
        // Where the label and the editor live.
        QWidget *widget = nullptr;
        // The category's title now, and whether it is the one that cannot be retitled.
        std::function<QString()> title;
        std::function<bool()> isAllTasks;
        // The column takes a new title: it shows it and lays out again.
        std::function<void(const QString &)> retitle;
        // The editor comes or goes: the column lays out again.
        std::function<void()> relayout;
    };

    CategoryTitleEdit(Column column, const QUuid &categoryId, std::shared_ptr<CategoryColumnActions> actions);

    bool isEditing() const { return m_isEditing; }
    QString editingText() const { return m_editingText; }
    void setEditingText(const QString &text);
    bool fieldFocused() const { return m_fieldFocused; }
    void start();
    void commit();
    void cancel();
    // True: the press was Escape and cancelled the edit.
    bool handleKeyPress(QKeyEvent *event);

    QLabel *label() const;
    QLineEdit *editor() const;
    // The change between label (0) and editor (1), following the spring.
    PaintedAnimation *editing() const;
    qreal editorPresence() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditing(bool editing);
    void adoptStoredTitle();

    Column m_column;
    QUuid m_categoryId;
    std::shared_ptr<CategoryColumnActions> m_actions;
    CategoryTitleFade *m_fade;
    bool m_isEditing = false;
    QString m_editingText;
    bool m_fieldFocused = false;
};
