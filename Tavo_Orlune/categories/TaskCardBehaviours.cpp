/*
 * Keeps a single task's view in step with the store. Id or status changes on the handed-over task
 * trigger a fetch by id, and the object found becomes the cached current task. That object's
 * title, status, apps and time changes re-emit changed. Two connection lists hold these two
 * layers; each is replaced when its object changes and both are dropped in the destructor.
 * Deletion passes a confirmation flag and an async prompt, then runs the parent's handler or a
 * stop, remove and save sequence built on locals. The stream stopper is one process-wide function,
 * and the blurred background is kept per icon name and written on a later turn.
 */
#include "categories/TaskCardBehaviours.h"

#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Scheduler.h"
#include "Platform/UuidText.h"
#include "model/TaskAppAssociationService.h"
#include "model/AppIconData.h"
#include "model/TaskData.h"

#include <QTextBoundaryFinder>

namespace {
// Counted in graphemes, not QChars, by graphemePrefix.
constexpr qsizetype kAlertTitleLimit = 60;

std::function<void(TaskData *)> &streamStopper()
{
    // A function-local static: one stopper shared by every instance, empty until setStreamStopper
    // installs one.
    static std::function<void(TaskData *)> stopper;
    return stopper;
}

// The first `limit` user-perceived characters of text, and whether anything was left over.
std::pair<QString, bool> graphemePrefix(const QString &text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    qsizetype end = 0;
    // Each boundary reached counts one grapheme. Example: "héllo" with limit 3 gives ("hél",
    // true). If the text ends before the limit, toNextBoundary returns -1 and the whole text comes
    // back uncut.
    while (n < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return {text, false};
        end = next;
        ++n;
    }
    // A text of exactly limit graphemes ends the loop with end equal to its size, so it is
    // returned whole with false.
    return {text.left(end), end < text.size()};
}
} // namespace

TaskCardBehaviours::TaskCardBehaviours(TaskData *task, ModelContext *modelContext, const Tags &tags, QObject *parent)
    : QObject(parent)
    , m_task(task)
    , m_modelContext(modelContext)
    , m_tags(tags)
{
    observeTask();
    // Here "same" holds (null cache, flag false), so no drawn-object connections are made yet;
    // only changed is emitted, and the first look-up comes from appear or a task signal.
    setCachedCurrentTask(nullptr);
}

TaskCardBehaviours::~TaskCardBehaviours()
{
    for (const QMetaObject::Connection &c : std::as_const(m_taskConnections))
        disconnect(c);
    for (const QMetaObject::Connection &c : std::as_const(m_currentConnections))
        disconnect(c);
}

void TaskCardBehaviours::setTask(TaskData *task)
{
    // Setting the same task again neither rewires nor fetches.
    if (task == m_task)
        return;
    m_task = task;
    observeTask();
    // A different task is a change of the handed-over id.
    refreshCurrentTask();
}

void TaskCardBehaviours::observeTask()
{
    // The old task's connections go first so a replaced task no longer triggers look-ups.
    for (const QMetaObject::Connection &c : std::as_const(m_taskConnections))
        disconnect(c);
    m_taskConnections.clear();
    if (!m_task)
        return;
    // Only the handed-over task's id and status trigger a new look-up.
    m_taskConnections << connect(m_task, &TaskData::idChanged, this, &TaskCardBehaviours::refreshCurrentTask);
    m_taskConnections << connect(m_task, &TaskData::streamStatusChanged, this, &TaskCardBehaviours::refreshCurrentTask);
}

TaskData *TaskCardBehaviours::currentTask() const
{
    // Falls back to the handed-over task before any look-up, and also once the cached object is
    // destroyed, since the QPointer then reads null.
    return m_cachedCurrentTask ? m_cachedCurrentTask.data() : m_task.data();
}

StreamStatus TaskCardBehaviours::currentStreamStatus() const
{
    const TaskData *t = currentTask();
    return t ? t->streamStatus() : StreamStatus::Idle;
}

bool TaskCardBehaviours::isStreaming() const
{
    // Compares the status's raw text, not the enum value.
    return rawValue(currentStreamStatus()) == QLatin1String("streaming");
}

void TaskCardBehaviours::refreshCurrentTask()
{
    if (!m_task)
        return;
    const QUuid id = m_task->id();
    // Starting from the handed-over object means an empty result, a thrown StoreError or a missing
    // model context still caches it. Without a context the fetch is skipped and the "no longer
    // exists" line is written.
    TaskData *found = m_task;
    try {
        const QList<TaskData *> tasks = m_modelContext ? m_modelContext->fetch<TaskData>(Predicate::equal(QStringLiteral("id"), id))
                                                       : QList<TaskData *>{};
        if (!tasks.isEmpty())
            found = tasks.first();
        else
            Log::line(QStringLiteral("⚠️ [%1] Task no longer exists in database: ").arg(m_tags.lookup) + m_task->title());
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("⚠️ [%1] Failed to fetch task by ID: ").arg(m_tags.lookup) + error.localizedDescription());
    }
    setCachedCurrentTask(found);
}

void TaskCardBehaviours::setCachedCurrentTask(TaskData *task)
{
    // Both the pointer and the flag must match for "same"; only a real change rewires, but changed
    // is emitted every time.
    const bool same = task == m_cachedCurrentTask && m_hasCachedTask == bool(task);
    m_cachedCurrentTask = task;
    m_hasCachedTask = bool(task);
    if (!same) {
        for (const QMetaObject::Connection &c : std::as_const(m_currentConnections))
            disconnect(c);
        m_currentConnections.clear();
        // The drawn object's own changes redraw the view (no new look-up).
        if (TaskData *drawn = currentTask()) {
            m_currentConnections << connect(drawn, &TaskData::titleChanged, this, &TaskCardBehaviours::changed);
            m_currentConnections << connect(drawn, &TaskData::streamStatusChanged, this, &TaskCardBehaviours::changed);
            m_currentConnections << connect(drawn, &TaskData::appsChanged, this, &TaskCardBehaviours::changed);
            m_currentConnections << connect(drawn, &TaskData::timeRemainingChanged, this, &TaskCardBehaviours::changed);
        }
    }
    Q_EMIT changed();
}

void TaskCardBehaviours::appear(const std::function<void()> &afterLookUp)
{
    refreshCurrentTask();
    // The callback runs after the look-up and sees the fresh current task.
    if (afterLookUp)
        afterLookUp();
    if (m_task)
        Log::line(QStringLiteral("🔍 [%1] onAppear - Task: ").arg(m_tags.lookup) + m_task->title() + QStringLiteral(", StreamStatus: ")
                  + rawValue(currentStreamStatus()));
}

QList<AppIconData *> TaskCardBehaviours::displayedApps() const
{
    const TaskData *current = currentTask();
    const QList<AppIconData *> apps = current ? current->apps() : QList<AppIconData *>{};
    if (m_tags.reportsAppChanges) {
        const qsizetype given = m_task ? m_task->apps().size() : 0;
        if (given != apps.size())
            Log::line(QStringLiteral("📱 TaskItemView: Apps updated for task '") + current->title() + QStringLiteral("' - Count: ")
                      + QString::number(apps.size()));
    }
    return apps;
}

void TaskCardBehaviours::summaryAction()
{
    TaskData *current = currentTask();
    if (!current)
        return;
    if (m_onSummaryTap)
        m_onSummaryTap(current);
    else
        Log::line(QStringLiteral("View Summary tapped for: ") + current->title());
}

void TaskCardBehaviours::setShowDeleteConfirmation(bool shown)
{
    if (shown == m_showDeleteConfirmation)
        return;
    m_showDeleteConfirmation = shown;
    Q_EMIT showDeleteConfirmationChanged(shown);
}

void TaskCardBehaviours::requestDelete(QWidget *alertParent)
{
    const TaskData *current = currentTask();
    // The flag blocks a second prompt while one is open, and a view without a current task asks
    // nothing.
    if (!current || m_showDeleteConfirmation)
        return;
    setShowDeleteConfirmation(true);
    PromptRequest request;
    request.title = QStringLiteral("Delete Task");
    request.text = deleteAlertMessage(current->title(), m_tags.cutsAlertTitle);
    request.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete")};
    request.style = PromptRequest::Style::Warning;
    request.cancelIndex = 0;
    ModalPrompt::askAsync(request, this, [this](int choice) {
        // choice indexes buttons: 0 is Cancel (also the cancel index), 1 is Delete; any other
        // value clears the flag too.
        if (choice != 1) {
            setShowDeleteConfirmation(false);
            return;
        }
        // deleteTask clears the flag first: its handler or the save may end this view (and
        // these behaviours) before it returns.
        deleteTask();
    }, alertParent);
}

void TaskCardBehaviours::deleteTask()
{
    // Cleared before anything that may destroy this object, so no member is touched after the
    // handler or the save.
    setShowDeleteConfirmation(false);
    TaskData *current = currentTask();
    if (!current)
        return;
    if (m_onDeleteTap) {
        // A copy: the parent may drop this view, and with it the handler, while it runs.
        const std::function<void(TaskData *)> handler = m_onDeleteTap;
        handler(current);
        return;
    }
    // The stop and the save notify observers that may end the view (and these behaviours):
    // from here on only locals are used.
    const QPointer<ModelContext> context = m_modelContext;
    const QString saveFailureTag = m_tags.saveFailure;
    const QPointer<TaskData> task(current);
    if (isStreaming()) {
        // Stop the answer before its task goes, so the stream never writes into a deleted task.
        stopStream(current);
        // The stop may already have destroyed the task; the QPointer check covers that.
        if (task)
            task->setStreamStatus(StreamStatus::Failed);
    }
    if (!context || !task)
        return;
    // A failed save is only logged: the task stays removed in the context.
    context->remove(task);
    try {
        context->save();
    } catch (const StoreError &error) {
        Log::line(QStringLiteral("⚠️ [%1] Failed to save context after deleting task: ").arg(saveFailureTag) + error.localizedDescription());
    }
}

int TaskCardBehaviours::mainIconIndex(int count)
{
    // Example: 4 icons give 1, 8 give 4, and 0 falls to the default and gives 0.
    switch (count) {
    case 1: return 0;
    case 2:
    case 3:
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return count / 2;
    }
}

TaskCardBehaviours::IconMetrics TaskCardBehaviours::iconMetrics(int count)
{
    // The edge shrinks by 4 per extra icon while spacing tightens; 0 and 1 share 40 with no
    // spacing, and 6 or more stay at 20 and -14.
    switch (count) {
    case 0:
    case 1: return {40, 0};
    case 2: return {36, -6};
    case 3: return {32, -8};
    case 4: return {28, -10};
    case 5: return {24, -12};
    default: return {20, -14};
    }
}

QString TaskCardBehaviours::deleteAlertMessage(const QString &title, bool cutTitle)
{
    // With cutTitle false the title passes through whole and no ellipsis is added.
    const auto [head, cut] = cutTitle ? graphemePrefix(title, kAlertTitleLimit) : std::pair<QString, bool>{title, false};
    return QStringLiteral("Are you sure you want to delete '") + head + (cut ? QStringLiteral("…") : QString())
           + QStringLiteral("'?\n\nThis action cannot be undone.");
}

void TaskCardBehaviours::stopStream(TaskData *task)
{
    if (!task)
        return;
    // The stopper is copied out of the static before it is called.
    if (const std::function<void(TaskData *)> stop = streamStopper())
        stop(task);
    else
        Log::line(QStringLiteral("⚠️ [TaskCardBehaviours] No stream stopper installed: the answer of task ") + UuidText::toText(task->id())
                  + QStringLiteral(" is not stopped"));
}

void TaskCardBehaviours::setStreamStopper(std::function<void(TaskData *)> stopper)
{
    streamStopper() = std::move(stopper);
}

QImage TaskCardBehaviours::blurredBackground(const QList<AppIconData *> &apps, const QSize &frame, BlurredIconCache::Edges edges,
                                             qreal devicePixelRatio)
{
    // An empty list or a null last entry returns a null image and leaves the kept picture
    // untouched.
    if (apps.isEmpty() || !apps.last())
        return {};
    const QString name = apps.last()->iconName();
    // A hit needs the same icon name and a matching device pixel ratio; a screen with another
    // ratio rebuilds. The frame size is not part of the key.
    if (name == m_lastBackgroundIconName && m_cachedBlurredBackground
        && qFuzzyCompare(m_cachedBlurredBackground->devicePixelRatio(), devicePixelRatio))
        return *m_cachedBlurredBackground;
    const QImage built = BlurredIconCache::image(name, frame, backgroundBlurRadius, devicePixelRatio, edges);
    QPointer<TaskCardBehaviours> self(this);
    // The store is deferred to a later turn and skipped when another call has already kept the
    // same name and ratio; the built image is returned at once either way.
    MainQueue::post(this, [self, name, built] {
        if (!self || (self->m_lastBackgroundIconName == name && self->m_cachedBlurredBackground
                      && qFuzzyCompare(self->m_cachedBlurredBackground->devicePixelRatio(), built.devicePixelRatio())))
            return;
        self->m_lastBackgroundIconName = name;
        self->m_cachedBlurredBackground = built;
    });
    return built;
}
