#pragma once
#include "Controller/mcp/ToolServices.h"
#include "LogCapture.h"
#include "PipedreamStandin.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "integrations/AppStoreViewModel.h"
#include "integrations/ApplicationActivation.h"
#include "integrations/PipedreamAPIService.h"
#include "integrations/PipedreamConnectService.h"
#include "mcp/MCPConfigManager.h"
#include "model/AIStepTransformer.h"
#include "model/SharedModelContainer.h"
#include "model/SwiftDataService.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Rows and names for the store's tests.
namespace StoreTestRows {
inline QString S(const char *text)
{
    return QString::fromUtf8(text);
}

inline QStringList names(const QList<AppStoreData *> &rows)
{
    QStringList out;
    for (const AppStoreData *row : rows)
        out << row->name();
    return out;
}

inline QStringList catalogIds(const QList<AppStoreData *> &rows)
{
    QStringList out;
    for (const AppStoreData *row : rows)
        out << row->pipedreamId().value_or(QString());
    return out;
}

inline QStringList expectedCatalogIds(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("app_%1").arg(i, 5, 10, QLatin1Char('0'));
    return out;
}

inline AppStoreData *row(const QString &name, const QString &category = S("Productivity"), qint64 weight = 0,
                         const std::optional<QString> &catalogId = std::nullopt)
{
    return new AppStoreData(QUuid::createUuid(), catalogId, name, S("Dev"), S("About"), QString(), std::nullopt, S("Free"), 4.0,
                            appCategoryFromRaw(category).value_or(AppCategory::Productivity), false, false,
                            QDateTime::currentDateTimeUtc(), weight, std::nullopt, false, false, false, false, std::nullopt);
}

inline QJsonObject perplexityEntry()
{
    return QJsonObject{{S("id"), AppStoreViewModel::kPerplexityCatalogId}, {S("name_slug"), S("perplexity")},
                       {S("name"), S("Perplexity")}, {S("auth_type"), S("keys")},
                       {S("description"), S("Search the web with cited answers.")},
                       {S("img_src"), S("https://assets.invalid/apps/perplexity.png")}, {S("custom_fields_json"), S("[]")},
                       {S("categories"), QJsonArray{S("Artificial Intelligence (AI)")}}, {S("featured_weight"), 5000}};
}

// A data service whose reads fail, as a store that cannot be read does.
class UnreadableDataService : public SwiftDataService {
public:
    using SwiftDataService::SwiftDataService;
    QList<AppStoreData *> fetchAppStoreItems(const QList<SortDescriptor> &, const Predicate & = {}) override
    {
        throw DatabaseError(DatabaseError::Kind::FetchFailed, StoreError(StoreError::Kind::FetchFailed, S("disk I/O error")));
    }
};
}

// The store's services, as the program's root makes them: the tool runtime, the configuration
// writer, the activation relay and the configured connect client, with nobody signed in. They
// outlive every store made over them.
struct AppStoreTestServices {
    ToolServices tools;
    MCPConfigManager config{tools.runtime()};
    ApplicationActivation activation;
    PipedreamConnectService connect{PipedreamConfig::load(), [] { return QString(); }};

    StoreServices store() { return StoreServices{&connect, &config, &activation, nullptr}; }
};

// Store surfaces over a store file of their own and the platform stand-in serving a catalog of
// 250 apps (the default hosted server's entry among them), with helpers to make rows and read
// what is stored. Made for each test case, ended before the store services it was given.
struct AppStoreFixture {
    StoreServices services;
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<PipedreamStandin> platform;
    QList<ModelContext *> contexts;
    QList<AppStoreViewModel *> models;
    QList<AppStoreData *> looseRows;

    // Once per test program: the log is captured and the stored steps' transformer registered.
    static void prepareProcess()
    {
        LogCapture::start();
        AIStepTransformer::registerTransformer();
    }

    // Each case starts with an empty log capture.
    explicit AppStoreFixture(const StoreServices &storeServices)
        : services(storeServices)
    {
        LogCapture::clear();
        ModelConfiguration configuration;
        configuration.filePath = dir.filePath(QStringLiteral("default.store"));
        store = std::make_unique<ModelContainer>(ModelStore::schema(), configuration);
        platform = std::make_unique<PipedreamStandin>();
    }
    ~AppStoreFixture()
    {
        qDeleteAll(models);
        qDeleteAll(looseRows);
        qDeleteAll(contexts);
        platform.reset();
        store.reset();
    }

    // Starts the platform stand-in with its catalog; false when it could not listen.
    bool start()
    {
        if (!platform->start())
            return false;
        platform->setCatalogSize(250);
        platform->setCatalogEntry(7, StoreTestRows::perplexityEntry());
        return true;
    }
    PipedreamAPIService *catalog() const
    {
        return new PipedreamAPIService(platform->baseUrl() + QStringLiteral("/v1/apps"), platform->catalogKey());
    }
    ModelContext *newContext()
    {
        auto *context = new ModelContext(store.get());
        contexts << context;
        return context;
    }
    AppStoreViewModel *make(SwiftDataService *service = nullptr)
    {
        auto *model = new AppStoreViewModel(newContext(), services, service, catalog());
        models << model;
        return model;
    }
    AppStoreViewModel *loaded(SwiftDataService *service = nullptr)
    {
        AppStoreViewModel *model = make(service);
        if (!QTest::qWaitFor([&] { return model->isInitialLoadComplete(); }, 20000))
            qFatal("the load did not complete");
        return model;
    }
    // A view model whose own load is over (an empty catalog), for the list operations.
    AppStoreViewModel *idle()
    {
        const int size = platform->catalogSize();
        platform->setCatalogSize(0);
        AppStoreViewModel *model = loaded();
        platform->setCatalogSize(size);
        return model;
    }
    QList<AppStoreData *> loose(const QList<AppStoreData *> &rows)
    {
        looseRows << rows;
        return rows;
    }
    // Every stored row, read through a context of the fixture's own.
    QList<AppStoreData *> storedRows() { return newContext()->fetch<AppStoreData>(); }
};
