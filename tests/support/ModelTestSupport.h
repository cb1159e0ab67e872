#pragma once
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

inline std::unique_ptr<ModelContainer> makeMemoryStore()
{
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.inMemory = true;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}

// A file store with a short wait for locks, so that tests of failing saves stay quick.
inline std::unique_ptr<ModelContainer> makeFileStore(const QTemporaryDir &dir, int busyTimeoutMs = 100)
{
    AIStepTransformer::registerTransformer();
    ModelConfiguration configuration;
    configuration.filePath = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".store"));
    configuration.busyTimeoutMs = busyTimeoutMs;
    return std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
}

// A second connection to the store, as another program or a damaged file would act on it.
class RawConnection {
public:
    explicit RawConnection(ModelContainer *store) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(store->databaseName());
        db.setConnectOptions(store->connectOptions());
        db.open();
    }
    ~RawConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql);
    }

private:
    QString m_name;
};
