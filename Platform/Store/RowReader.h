#pragma once
#include "Platform/Store/EntityTables.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <functional>

class ModelContext;
class PersistentModel;
class QSqlQuery;
class StoreConnection;

// Reads stored rows into one context's models, keeping one object per row (the identity map):
// a row read again refreshes the object the context has for it (values saved elsewhere replace
// its own unless they are unsaved edits), and a row read for the first time becomes a new
// object owned by the context, which nobody holds yet. Throws StoreError (FetchFailed) when the
// store cannot be read.
class RowReader {
public:
    // unheld: told of every object made for a row.
    RowReader(ModelContext &context, StoreConnection &connection, const EntityTables &tables, const QString &storeIdentifier,
              std::function<void(PersistentModel *)> unheld);

    // The context's object for a stored row, if it has one.
    PersistentModel *registered(const QString &entity, qint64 rowId) const;
    // Every object the context has for stored rows of the entity, by row.
    QHash<qint64, PersistentModel *> objects(const QString &entity) const { return m_registry.value(entity); }
    // A saved new model is now the object of its row; a row deleted elsewhere has none.
    void enter(PersistentModel *model);
    void leave(const QString &entity, qint64 rowId);
    // The model is going: no row names it any more.
    void forget(PersistentModel *model);

    // The rows of the table that match, in order, as the context's objects.
    QList<PersistentModel *> loadRows(const EntityTables::Table &t, const QString &where, const QVariantList &binds,
                                      const QString &orderBy = {}, int limit = 0);
    // The same, reading in full only the rows the context has no object for.
    QList<PersistentModel *> loadNewRows(const EntityTables::Table &t, const QString &where, const QVariantList &binds,
                                         const QString &orderBy, int limit);
    // Reads these rows in full (in chunks that stay under SQLite's limit on bound values).
    void loadRowsByKey(const EntityTables::Table &t, const QVariantList &rowIds);
    // The object of one row, read when the context has none; null when the row is gone.
    PersistentModel *objectForRow(const QString &entity, qint64 rowId);

private:
    // Runs SELECT columns FROM the table's rows that match; the caller steps through and finishes it.
    QSqlQuery &selectRows(const EntityTables::Table &t, const QString &columns, const QString &where, const QVariantList &binds,
                          const QString &orderBy, int limit);
    PersistentModel *materialize(const EntityTables::Table &t, const QSqlQuery &query);
    void refresh(PersistentModel *model, const EntityTables::Table &t, const QSqlQuery &query);

    ModelContext &m_context;
    StoreConnection &m_connection;
    const EntityTables &m_tables;
    QString m_storeIdentifier;
    std::function<void(PersistentModel *)> m_unheld;
    QHash<QString, QHash<qint64, PersistentModel *>> m_registry;
};
