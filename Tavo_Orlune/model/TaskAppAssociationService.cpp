/*
 * Attaches to a task the stored app shortcut whose name or alias matches a tool client's name. The
 * constructor loads every shortcut once into a hash keyed by normalised name and by the fixed
 * aliases. associateApp normalises the client's name and looks it up, and when the task lacks that
 * shortcut, linkApp adds it, drops any placeholder and saves through saveAssociation. A failed
 * save takes the shortcut off again. A successful save posts a task-apps notification on a later
 * turn of the main queue.
 */
#include "model/TaskAppAssociationService.h"

#include "Platform/Log.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/StoreError.h"
#include "Platform/UuidText.h"
#include "model/AppIconData.h"
#include "model/TaskData.h"
#include "model/Notifications.h"

TaskAppAssociationService::TaskAppAssociationService(ModelContext *modelContext, QObject *parent)
    : QObject(parent)
    , m_modelContext(modelContext)
{
    // Called from the constructor, so this class's loadAppMappings runs even when a subclass
    // overrides it.
    loadAppMappings();
}

QString TaskAppAssociationService::normalizedName(const QString &name)
{
    // Lower-cases, then trims: for example, "  Gmail\n" becomes "gmail".
    return name.toLower().trimmed();
}

QStringList TaskAppAssociationService::aliases(const QString &normalizedAppName)
{
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("microsoft teams"), {QStringLiteral("msteam"), QStringLiteral("teams")}},
        {QStringLiteral("jira"), {QStringLiteral("atlassian")}},
        {QStringLiteral("gmail"), {QStringLiteral("google mail")}},
        {QStringLiteral("excel"), {QStringLiteral("microsoft excel")}},
        {QStringLiteral("powerpoint"), {QStringLiteral("microsoft powerpoint")}},
        {QStringLiteral("word"), {QStringLiteral("microsoft word")}},
        {QStringLiteral("monday"), {QStringLiteral("monday.com")}},
        {QStringLiteral("sharepoint"), {QStringLiteral("microsoft sharepoint")}},
        {QStringLiteral("outlook"), {QStringLiteral("microsoft outlook")}},
    };
    // An unknown name gives an empty list, so no aliases are registered for it.
    return table.value(normalizedAppName);
}

void TaskAppAssociationService::loadAppMappings()
{
    if (!m_modelContext)
        return;
    QList<AppIconData *> apps;
    try {
        // Sorted by a stable key: among apps sharing a name the same one wins on every run.
        apps = m_modelContext->fetch<AppIconData>({}, {{QStringLiteral("id"), true}});
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("❌ Failed to load app icons: ") + e.localizedDescription());
        return;
    }
    for (AppIconData *app : apps) {
        const QString key = normalizedName(app->name());
        // insert replaces any earlier entry, so when two shortcuts share a name or alias, the one
        // fetched later owns the key.
        m_clientToAppMapping.insert(key, app);
        registerAliases(app, key);
    }
}

void TaskAppAssociationService::registerAliases(AppIconData *app, const QString &normalizedName)
{
    for (const QString &alias : aliases(normalizedName))
        m_clientToAppMapping.insert(alias, app);
}

void TaskAppAssociationService::associateApp(TaskData *task, const QString &clientName)
{
    const QString name = normalizedName(clientName);
    // An empty table means nothing was loaded, so there is nothing to look up.
    if (!task || name.isEmpty() || name == QLatin1String("tool") || m_clientToAppMapping.isEmpty())
        return;
    // value() gives null both for unknown names and for a QPointer whose shortcut has since been
    // deleted.
    AppIconData *app = m_clientToAppMapping.value(name);
    if (!app || app->isDeleted() || task->isDeleted())
        return;
    const QList<AppIconData *> current = task->apps();
    // Shortcuts are compared by id, not by pointer.
    for (const AppIconData *held : current) {
        if (held->id() == app->id())
            return;
    }
    linkApp(app, task);
}

void TaskAppAssociationService::linkApp(AppIconData *app, TaskData *task)
{
    QList<AppIconData *> apps = task->apps();
    // A real app takes the place of the placeholder.
    if (app->iconName() != placeholderIconName)
        apps.removeIf([](const AppIconData *a) { return a->iconName() == placeholderIconName; });
    apps.append(app);
    task->setApps(apps);
    saveAssociation(task, app);
}

void TaskAppAssociationService::saveAssociation(TaskData *task, AppIconData *app)
{
    try {
        // Without a context nothing is saved, yet the notification is still posted.
        if (m_modelContext)
            m_modelContext->save();
    } catch (const StoreError &e) {
        Log::line(QStringLiteral("❌ Failed to save task app association: ") + e.localizedDescription());
        // Removes the shortcut only while it is still last in the list, which is where linkApp put
        // it.
        rollbackAssociation(task, app);
        return;
    }
    // The guard lets the posted call skip a task deleted before the call runs.
    QPointer<TaskData> guard(task);
    MainQueue::post(this, [this, guard] {
        if (guard)
            postAppsUpdated(guard);
    });
}

void TaskAppAssociationService::rollbackAssociation(TaskData *task, AppIconData *app)
{
    const QList<AppIconData *> apps = task->apps();
    if (!apps.isEmpty() && apps.last()->id() == app->id())
        task->removeApp(apps.last());
}

void TaskAppAssociationService::postAppsUpdated(TaskData *task)
{
    // The payload carries the task's id as text and its current number of shortcuts.
    NotificationCenter::defaultCenter().post(ModelNotifications::TaskAppsUpdatedPayload{UuidText::toText(task->id()), int(task->apps().size())});
}
