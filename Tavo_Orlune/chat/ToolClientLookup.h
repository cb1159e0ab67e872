#pragma once
#include <QString>
#include <functional>
#include <optional>

class ToolRepository;

// Names the MCP client that provides a tool, so a tool call can be shown with its app and the
// task linked to that app. The tool runtime answers asynchronously: the reply must be delivered
// on the asking (main) thread, and callers guard against being gone by then.
//
// The composition root installs the lookup of its tool repository; tests install a scripted
// one or a repository of their own. With none installed every tool has no client.
class ToolClientLookup {
public:
    using Reply = std::function<void(const std::optional<QString> &clientName)>;
    using Function = std::function<void(const QString &toolName, Reply reply)>;

    // Installs the lookup (an empty function takes it out).
    static void setShared(Function lookup);
    // The lookup of a tool repository (not owned; it outlives the lookup's use): its answer on
    // the main thread.
    static Function overRepository(ToolRepository &tools);
    static void lookUp(const QString &toolName, Reply reply);

    // The tool part of a tool key (tool name + "-_-" + client name): the text before the first
    // separator, or the whole key.
    static QString toolName(const QString &toolKey);
    // The client name as shown: first character upper-cased, the rest unchanged.
    static QString displayName(const QString &clientName);
};
