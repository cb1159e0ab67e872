#pragma once
#include <QString>
#include <optional>

// Which server offers a tool of a plain name: what the client manager asks of the tool
// repository, which keeps the table. The repository hands itself to its client manager, so the
// manager knows this port and not the repository. Runtime thread.
class ToolClientIndex {
public:
    virtual ~ToolClientIndex() = default;
    virtual std::optional<QString> clientNameNow(const QString &toolName) const = 0;
};
