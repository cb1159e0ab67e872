#pragma once
#include <QString>
#include <functional>
#include <optional>

class ToolRepository;

// Names the MCP client that provides a tool, so a tool call can be shown with its app and the
// task linked to that app. The tool runtime answers asynchronously: the reply must be delivered
// on the asking (main) thread, and callers guard against being gone by then.
//
// The composition root makes the lookup over its tool repository and hands it to the chats;
// tests make a scripted one. A lookup made over nothing finds no client for any tool.
class ToolClientLookup {
public:
    using Reply = std::function<void(const std::optional<QString> &clientName)>;
    using Function = std::function<void(const QString &toolName, Reply reply)>;

    explicit ToolClientLookup(Function lookup = {}) : m_lookup(std::move(lookup)) {}
    // The lookup of a tool repository (not owned; it outlives the lookup's use): its answer on
    // the main thread.
    static ToolClientLookup overRepository(ToolRepository &tools);
    void lookUp(const QString &toolName, Reply reply) const;

    // The tool part of a tool key (tool name + "-_-" + client name): the text before the first
    // separator, or the whole key.
    static QString toolName(const QString &toolKey);
    // The client name as shown: first character upper-cased, the rest unchanged.
    static QString displayName(const QString &clientName);

private:
    Function m_lookup;
};
