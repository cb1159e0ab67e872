/*
 * Builds a test's world: a FakeScheduler that installs itself as the scheduler, an in-memory store
 * holding one saved task, a log sink that appends every line to a static list, and a tool lookup
 * answered from the toolClients map. The clock is declared first, so it is constructed before the
 * constructor body reads clock.now(). The list is static so the sink lambda, which captures
 * nothing, can reach it, and the destructor unplugs the sink.
 */
#pragma once
#include "FakeScheduler.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "chat/ToolClientLookup.h"
#include "model/AppIconData.h"
#include "model/ChatMessageData.h"
#include "model/SharedModelContainer.h"
#include "model/TaskData.h"

#include <QHash>
#include <QStringList>
#include <memory>

// A task in an in-memory store, virtual time, a scripted tool runtime and a captured log.
struct ChatFixture {
    FakeScheduler clock;
    std::unique_ptr<ModelContainer> container;
    ModelContext *context = nullptr;
    TaskData *task = nullptr;
    QHash<QString, QString> toolClients; // tool name -> client name
    QStringList lookups;

    static QStringList &log()
    {
        static QStringList lines;
        return lines;
    }

    ChatFixture()
    {
        // The static list outlives each fixture, so lines from an earlier test are dropped here.
        log().clear();
        Log::setSink([](const QString &line) { log() << line; });
        container = std::make_unique<ModelContainer>(ModelStore::schema(), ModelConfiguration{QString(), true});
        context = container->mainContext();
        // The task's time is the virtual clock's start, not the wall clock.
        task = new TaskData(QUuid::createUuid(), QStringLiteral("Task"), std::nullopt, std::nullopt, clock.now(), false,
                            std::nullopt, std::nullopt, StreamStatus::Idle, std::nullopt);
        context->insert(task);
        context->save();
    }
    ~ChatFixture() { Log::setSink(nullptr); }

    // Names tools from toolClients at once, and notes each tool asked for.
    ToolClientLookup toolLookup()
    {
        return ToolClientLookup([this](const QString &tool, ToolClientLookup::Reply reply) {
            lookups << tool;
            // The reply is given before the lookup returns, so a caller sees its answer
            // synchronously; a tool not in the map gets nullopt.
            reply(toolClients.contains(tool) ? std::optional<QString>(toolClients.value(tool)) : std::nullopt);
        });
    }

    AppIconData *addApp(const QString &name, const QString &iconName = QStringLiteral("logo"))
    {
        auto *app = new AppIconData(QUuid::createUuid(), name, QStringLiteral("#112233"), iconName, std::nullopt);
        context->insert(app);
        context->save();
        return app;
    }

    // Every stored message of the task, oldest first.
    QList<ChatMessageData *> stored()
    {
        return context->fetch<ChatMessageData>(Predicate(), {{QStringLiteral("timestamp"), true}});
    }
};
