#pragma once
#include <QString>
#include <functional>

// The console log: one line per event on standard output, written as the system's own
// lines are ("✅ [Type] ..."). Secrets never reach it; huge payloads are cut.
//
// The log carries names, ids, counts and lengths. Content (messages, answers, raw frames,
// tool arguments and results, configuration values) appears only with debug logging on:
// TAVO_DEBUG_LOG=1 in the environment, read once at start.
namespace Log {
void line(const QString &text);
// "present" or "absent": the most a log line may say about a token, key or password.
QString presence(const QString &secret);
// At most maxChars characters of text, with a note of how much was cut.
QString truncated(const QString &text, int maxChars = 1000);

// Whether debug logging is on (TAVO_DEBUG_LOG=1).
bool debugEnabled();
// Private content for a log line: with debug logging on, the text cut to maxChars; otherwise
// only its length ("<42 characters>").
QString content(const QString &text, int maxChars = 1000);
// A line that only debug logging writes; it is marked "[debug]".
void debug(const QString &text);
// A line a child process (the MCP proxy, an MCP server) wrote, made fit for the log. With debug
// logging on: the line cut to maxChars. Otherwise only its message: whatever follows the first
// ": " (an address, arguments, an error's details) is replaced by its length, addresses and
// query strings left in the message are replaced by "<address>", and what is shaped like an id
// or a credential (an e-mail address, name=value, a Bearer token, a word of eight characters or
// more mixing letters and digits, twelve digits or more) by "<redacted>".
QString childLine(const QString &line, int maxChars = 2000);

// Tests silence the console or capture it (a capturing sink may keep its own state; an empty
// one writes to the console again), and switch debug logging. The sink runs under the log's
// lock: it must not log.
using Sink = std::function<void(const QString &line)>;
void setSink(Sink sink);
void setDebugEnabled(bool enabled);
}
