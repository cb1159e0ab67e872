#pragma once
#include <QString>
#include <optional>

// The name a tool is offered under to the session: tool name + "-_-" + the client's name with
// every code point other than an ASCII letter, digit, "_" or "-" as "_" (spaces included).
// The tool runtime, the session channel and the chat all build or read it here.
namespace ToolKey {

inline constexpr QLatin1String separator("-_-");

// The key's client part.
QString clientPart(const QString &clientName);
QString make(const QString &toolName, const QString &clientName);
// The text before the first separator, or the whole key without one.
QString toolPart(const QString &key);

struct Parts {
    QString tool;
    QString client; // as clientPart made it
};
// A key with exactly one separator, split at it; any other key gives nothing.
std::optional<Parts> split(const QString &key);

} // namespace ToolKey
