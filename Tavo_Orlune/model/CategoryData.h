/*
 * Stores one canvas column as a PersistentModel: id, title, x and y position and creation time are
 * properties, and a to-many tasks relationship is edited through setTasks, appendTask and
 * removeTask. position and setPosition join the two stored coordinates into a QPointF for callers
 * that work in points.
 */
#pragma once
#include "Platform/Store/PersistentModel.h"

#include <QDateTime>
#include <QPointF>
#include <QUuid>
#include <optional>

// Only pointers to TaskData appear here, so a forward declaration is enough.
class TaskData;

// One canvas category: a titled column at a stored canvas position, holding tasks.
class CategoryData : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(double positionX READ positionX WRITE setPositionX NOTIFY positionXChanged)
    Q_PROPERTY(double positionY READ positionY WRITE setPositionY NOTIFY positionYChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
public:
    enum Attribute { AttributeId, AttributeTitle, AttributePositionX, AttributePositionY, AttributeCreatedAt };
    Q_ENUM(Attribute)
    enum Relationship { RelationshipTasks };
    Q_ENUM(Relationship)

    // Fills the fields only; tasks starts empty.
    CategoryData(const QUuid &id, const QString &title, const QDateTime &createdAt, double positionX, double positionY);

    static const EntityDescription &staticEntityDescription();
    const EntityDescription &entityDescription() const override { return staticEntityDescription(); }

    QUuid id() const;
    void setId(const QUuid &value);
    QString title() const;
    void setTitle(const QString &value);
    double positionX() const;
    void setPositionX(double value);
    double positionY() const;
    void setPositionY(double value);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime &value);
    // Returns the list by value: changing the returned list leaves the relationship as it was,
    // though the TaskData objects it points to are the same ones.
    QList<TaskData *> tasks() const;
    void setTasks(const QList<TaskData *> &value);
    void appendTask(TaskData *value);
    void removeTask(TaskData *value);
    // The column's origin; setting it writes positionX, then positionY.
    QPointF position() const { return QPointF(positionX(), positionY()); }
    // Two separate writes, so a listener on positionXChanged sees the new x with the old y; moving
    // from (10, 20) to (30, 40) passes through (30, 20).
    void setPosition(const QPointF &point)
    {
        setPositionX(point.x());
        setPositionY(point.y());
    }

Q_SIGNALS:
    void idChanged();
    void titleChanged();
    void positionXChanged();
    void positionYChanged();
    void createdAtChanged();
    void tasksChanged();
    void positionChanged();

protected:
    void attributeDidChange(int index) override;
    void relationshipDidChange(int index) override;

private:
    CategoryData();
};
