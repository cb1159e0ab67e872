/*
 * Keeps the list of categories and carries out every change to them through the category service,
 * one deferred main-thread step per request. Each public operation queues its step with later();
 * the step calls the service, and on failure stores a description in the error property and emits
 * errorChanged, otherwise it updates the list and emits categoriesChanged. The constructor queues
 * the first load, so the list is empty until a later turn. Position updates that arrive before
 * that load finishes are held per category and applied once the load succeeds.
 */
#include "categories/CategoryViewModel.h"
#include "model/CategoryData.h"
#include "model/TaskData.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/StoreError.h"
#include "categories/Notifications.h"

#include <QPointer>
#include <exception>
#include <utility>

namespace {
// The description of whatever the service or the store threw.
QString describe(std::exception_ptr failure)
{
    // Rethrowing lets each known error type give its localized description. Any other
    // std::exception gives its what() text read as UTF-8, and anything else gives a fixed text.
    try {
        std::rethrow_exception(failure);
    } catch (const CategoryServiceError &e) {
        return e.localizedDescription();
    } catch (const StoreError &e) {
        return e.localizedDescription();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Whole numbers get ".0" appended, so 3 reads "3.0" while 2.5 stays "2.5". Exponent forms, "inf"
// and "nan" are left as they are.
QString numberDescription(double v)
{
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("inf"))
        && !text.contains(QLatin1String("nan")))
        text += QStringLiteral(".0");
    return text;
}

// Each operation is one step on a later main-thread turn, in the order the calls came; the
// step is dropped when the view model is gone.
void later(CategoryViewModel *self, std::function<void(CategoryViewModel *)> step)
{
    QPointer<CategoryViewModel> guard(self);
    MainQueue::post(self, [guard, step = std::move(step)] {
        if (guard)
            step(guard.data());
    });
}
}

CategoryViewModel::CategoryViewModel(ModelContext *modelContext, QObject *parent)
    : QObject(parent)
    , m_categoryService(modelContext)
{
    // The load only runs on a later turn, so nothing is fetched inside the constructor.
    loadCategories();
}

CategoryViewModel::~CategoryViewModel() = default;

// For example, (10, 20.5) gives "(10.0, 20.5)".
QString CategoryViewModel::pointDescription(const QPointF &point)
{
    return QStringLiteral("(%1, %2)").arg(numberDescription(point.x()), numberDescription(point.y()));
}

void CategoryViewModel::setSelectedCategoryId(std::optional<QUuid> id)
{
    // Setting the same id, or nullopt twice, emits nothing.
    if (m_selectedCategoryId == id)
        return;
    m_selectedCategoryId = id;
    Q_EMIT selectedCategoryIdChanged();
}

void CategoryViewModel::setCategories(const QList<CategoryData *> &categories)
{
    m_categories = categories;
    Q_EMIT categoriesChanged();
}

void CategoryViewModel::fail(const QString &description)
{
    m_error = description;
    Q_EMIT errorChanged();
}

// A linear scan that returns the first category with that id, or nullptr when none matches.
CategoryData *CategoryViewModel::find(const QUuid &id) const
{
    for (CategoryData *category : m_categories) {
        if (category->id() == id)
            return category;
    }
    return nullptr;
}

void CategoryViewModel::loadCategories()
{
    later(this, [](CategoryViewModel *self) {
        try {
            self->setCategories(self->m_categoryService.fetchCategories());
        } catch (...) {
            self->fail(describe(std::current_exception()));
            return;
        }
        // The flag is only set after a successful fetch. A failed load leaves later drags still
        // queuing as pending.
        self->m_hasLoaded = true;
        self->applyPendingPositions();
    });
}

void CategoryViewModel::createCategory(const QString &name, double x, double y)
{
    // The name and coordinates are captured by value, so the step uses them as they were at call
    // time.
    later(this, [name, x, y](CategoryViewModel *self) {
        CategoryData *created = nullptr;
        try {
            created = self->m_categoryService.createCategory(name, x, y);
        } catch (...) {
            const QString description = describe(std::current_exception());
            Log::line(QStringLiteral("❌ Failed to create category '%1': %2").arg(name, description));
            self->fail(description);
            Q_EMIT self->categoryCreationFailed(name);
            return;
        }
        // The list is copied and replaced whole, so categoriesChanged fires once with the new
        // category appended at the end.
        QList<CategoryData *> categories = self->m_categories;
        categories.append(created);
        self->setCategories(categories);
        Log::line(QStringLiteral("✅ Category created: '%1' at position %2").arg(name, pointDescription(QPointF(x, y))));
        Q_EMIT self->categoryCreated(created);
    });
}

void CategoryViewModel::updateCategoryPosition(const CategoryModel &category, double x, double y)
{
    CategoryData *found = find(category.id);
    // Once loaded, an unknown id is ignored. Before that, a second drag of the same column only
    // overwrites its point, and the column keeps its first place in the order.
    if (!found) {
        // A drag that ends before the list is there would otherwise be lost; the latest
        // position per column is stored once the first load has completed.
        if (!m_hasLoaded) {
            if (!m_pendingPositions.contains(category.id))
                m_pendingOrder.append(category.id);
            m_pendingPositions.insert(category.id, QPointF(x, y));
        }
        return;
    }
    storePosition(found, category.id, x, y);
}

void CategoryViewModel::storePosition(CategoryData *category, const QUuid &id, double x, double y)
{
    QPointer<CategoryData> target(category);
    // The step is skipped if the category object is destroyed before its turn. On success the
    // in-memory position is set on whatever category still has that id.
    later(this, [target, id, x, y](CategoryViewModel *self) {
        if (!target)
            return;
        try {
            self->m_categoryService.updateCategoryPosition(target, x, y);
        } catch (...) {
            const QString description = describe(std::current_exception());
            Log::line(QStringLiteral("❌ Failed to update category position: ") + description);
            self->fail(description);
            return;
        }
        if (CategoryData *still = self->find(id))
            still->setPosition(QPointF(x, y));
    });
}

void CategoryViewModel::applyPendingPositions()
{
    // Both containers are emptied before the loop, so a later reload finds nothing left to
    // reapply. Ids the load did not return are dropped.
    const QList<QUuid> order = std::exchange(m_pendingOrder, {});
    const QHash<QUuid, QPointF> positions = std::exchange(m_pendingPositions, {});
    for (const QUuid &id : order) {
        if (CategoryData *category = find(id))
            storePosition(category, id, positions.value(id).x(), positions.value(id).y());
    }
}

void CategoryViewModel::renameCategory(const QUuid &id, const QString &newTitle)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i]->id() == id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    QPointer<CategoryData> entry(m_categories[index]);
    // The list index is captured with the id. The second setTitle only runs if that slot still
    // holds the same category when the save succeeds.
    later(this, [entry, id, newTitle, index](CategoryViewModel *self) {
        if (!entry)
            return;
        const QString oldTitle = entry->title();
        entry->setTitle(newTitle);
        try {
            self->m_categoryService.modelContext()->save();
        } catch (...) {
            // The store keeps the old title, so the object (and every view of it) goes back to
            // it rather than show a title that a restart would undo.
            entry->setTitle(oldTitle);
            self->fail(describe(std::current_exception()));
            return;
        }
        if (index < self->m_categories.size() && self->m_categories[index]->id() == id)
            self->m_categories[index]->setTitle(newTitle);
    });
}

void CategoryViewModel::deleteCategory(const QUuid &id)
{
    CategoryData *found = find(id);
    if (!found)
        return;
    QPointer<CategoryData> target(found);
    // Only categories whose id differs are kept. Observers elsewhere learn of the removal through
    // the notification carrying the id.
    later(this, [target, id](CategoryViewModel *self) {
        if (!target)
            return;
        try {
            self->m_categoryService.deleteCategory(target);
        } catch (...) {
            self->fail(describe(std::current_exception()));
            return;
        }
        QList<CategoryData *> remaining;
        for (CategoryData *category : std::as_const(self->m_categories)) {
            if (category->id() != id)
                remaining.append(category);
        }
        self->setCategories(remaining);
        NotificationCenter::defaultCenter().post(CategoriesNotifications::CategoryDeletedPayload{id});
    });
}

void CategoryViewModel::moveTask(const QUuid &taskId, const QUuid &categoryId)
{
    // The target and the task are looked up afresh inside the step. If either is missing nothing
    // happens and no error is set; the first match across all categories is used.
    later(this, [taskId, categoryId](CategoryViewModel *self) {
        CategoryService &service = self->m_categoryService;
        try {
            CategoryData *target = service.fetchCategory(categoryId);
            if (!target)
                return;
            TaskData *task = nullptr;
            for (CategoryData *category : service.fetchCategories()) {
                for (TaskData *candidate : category->tasks()) {
                    if (candidate->id() == taskId) {
                        task = candidate;
                        break;
                    }
                }
                if (task)
                    break;
            }
            if (!task)
                return;
            service.moveTask(task, target);
        } catch (...) {
            self->fail(describe(std::current_exception()));
            return;
        }
        // The list is refetched by another queued step, so it reflects the move one turn later.
        self->loadCategories();
    });
}
