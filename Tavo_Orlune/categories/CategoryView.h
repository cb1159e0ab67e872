#pragma once
#include "categories/CategoryDetailMotion.h"
#include "model/CategoryModel.h"
#include "Platform/ModalPrompt.h"

#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CardDropDelegate;
class CategoryCardGrid;
class CategoryColumnActions;
class CategoryControlsComponent;
class CategoryDetailArea;
class CategoryDetailMode;
class CategoryTitleEdit;
class FetchedResults;
class ModelContext;
class TaskData;
struct Spring;

// One category column on the canvas: the title (retitled in place by a double click) beside the
// header bar, the category's tasks as cards in a grid of six 224-point columns followed by the
// add-task card, and below, while tasks are open, the detail area: each opened task as the wide
// card with a close button over its web content, the newest on top. A plain-text drop of a
// task's id on the grid moves the task here.
//
// The task list is a live query of the category's tasks, oldest first. It refetches only when a
// task joins or leaves a category or a task's creation date changes, and the column redraws once
// per event-loop turn at most, so an answer streaming into one task leaves other columns alone.
//
// The column talks to the canvas only through notifications: "canvasScrollToCategory",
// "canvasScrollDelta", "canvasZoomToDetail" and "focusCanvasAIOverlayWithCategory" out,
// "autoExpandTask" in. Its parts are classes of their own that it owns and lays out: the title
// and its editing (CategoryTitleEdit), the grid (CategoryCardGrid), which tasks are open
// (CategoryDetailMode) and the rows that show them (CategoryDetailArea). Main thread only.
class CategoryView : public QWidget {
    Q_OBJECT
public:
    static inline const QString allTasksTitle = QStringLiteral("All Tasks");
    static constexpr int maxOpenTasks = 10;
    static constexpr int detailDelayMs = 300;
    static constexpr int zoomDelayMs = 50;
    static constexpr int fadeOutMs = 400;
    static constexpr int closeSettleMs = 100;
    static constexpr int scrollDy = 250;
    static constexpr qreal detailCentreDrop = 24;
    // The platform's default animation, which a deleted task's row leaves with.
    static const Spring &defaultAnimation();

    // The column keeps its own copy of the category for as long as it lives. modelContext: the
    // canvas's context, for the task query and task deletion.
    CategoryView(const CategoryModel &category, std::shared_ptr<CategoryColumnActions> actions, ModelContext *modelContext,
                 QWidget *parent = nullptr);
    ~CategoryView() override;

    const CategoryModel &category() const { return m_category; }
    QPointF currentPosition() const { return m_currentPosition; }
    ModelContext *modelContext() const { return m_modelContext; }

    // Tasks.
    QList<TaskData *> categoryTasks() const;
    QList<TaskData *> filteredTasks() const;
    // Blank (after trimming) text keeps every task; otherwise the untrimmed, lower-cased text
    // must be in the lower-cased title or summary.
    static QList<TaskData *> filterTasks(const QList<TaskData *> &tasks, const QString &searchText);
    bool hasRunningTasks() const;
    int runningTasksCount() const;
    bool isAllTasksCategory() const { return m_category.title == allTasksTitle; }

    // Search.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // Category and task actions.
    void requestDeleteCategory();
    void confirmDeleteCategory();
    bool showDeleteConfirmation() const { return m_showDeleteConfirmation; }
    static PromptRequest deleteCategoryAlert(const QString &title, bool hasRunningTasks, int runningTasksCount, int taskCount);
    void notificationTapped();
    void addNewTask();
    void deleteTask(TaskData *task);

    // The column's parts: the title and its editing, the grid of cards, which tasks are open in
    // detail, and the detail area that shows them.
    CategoryTitleEdit *titleEdit() const { return m_titleEdit; }
    CategoryCardGrid *cardGrid() const { return m_cardGrid; }
    CategoryDetailMode *detailMode() const { return m_detail; }
    CategoryDetailArea *detailArea() const { return m_detailArea.get(); }

    // Drops on the grid.
    bool performDrop(const class QMimeData *data);

    // Where the detail rows are measured: a rectangle's frame in the coordinates of the window
    // that shows the canvas, and that window's frame (none without one). Tests replace them.
    using FrameOfWidget = std::function<QRectF(const QWidget *column, const QRectF &localRect)>;
    using WindowFrame = std::function<std::optional<QRectF>()>;
    void setGeometryResolvers(FrameOfWidget frameOf, WindowFrame windowFrame);

    // A text colour for child views: a colour that is unset or fully transparent falls back to
    // the primary text colour, so nothing is ever drawn in a clear colour.
    static QColor textColour(const QColor &requested);

    CategoryControlsComponent *controls() const { return m_controls; }
    QRect gridRect() const;
    // What a user needs in sight of the column to use it, in its own points: from its top-left
    // corner to the far edges of its title and of its "+" card.
    QRect headRect() const;

    // Applies what changed in the store now rather than on the next turn.
    void refreshNow();
    // How often the column brought its cards up to date (for measuring).
    int refreshCount() const { return m_refreshCount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    void refreshWith(CategoryDetailMotion motion);
    void placeTitle();
    void updateHeader();
    void relayout();
    void applyTitle();
    void watchTask(TaskData *task);
    int headerHeight() const;

    CategoryModel m_category;
    std::shared_ptr<CategoryColumnActions> m_actions;
    QPointer<ModelContext> m_modelContext;
    FetchedResults *m_categoryTasks = nullptr;
    QPointF m_currentPosition;
    QString m_searchText;
    bool m_showDeleteConfirmation = false;

    std::unique_ptr<CardDropDelegate> m_dropDelegate;
    WindowFrame m_windowFrame;
    bool m_refreshPending = false;
    int m_refreshCount = 0;
    bool m_tapPressed = false;
    QSet<TaskData *> m_watchedTasks;

    CategoryTitleEdit *m_titleEdit;
    CategoryControlsComponent *m_controls;
    CategoryCardGrid *m_cardGrid;
    // Made after the widgets, so it goes after them too.
    CategoryDetailMode *m_detail;
    // Its rows go with the column's own members, before the column's children.
    std::unique_ptr<CategoryDetailArea> m_detailArea;
};
