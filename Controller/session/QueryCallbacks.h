#pragma once
#include <QString>
#include <functional>

// The callbacks of one query, all called on the main thread, one at a time, in the order of the
// chunks that caused them (within one chunk: onThinkingComplete, onThinking, onOutput).
struct QueryCallbacks {
    // Answer text (pieces of the JSON string it arrives in) and "TOOL_CALL_START:" + tool key
    // before each named tool call.
    std::function<void(const QString &text)> onOutput;
    std::function<void(const QString &text)> onThinking;
    std::function<void()> onThinkingComplete;
    // The end of the query: called exactly once per query.
    std::function<void()> onStreamEnd;
    // The channel's own user-visible texts, its errors and its cancellation notice: never JSON,
    // and told from answer text by this road alone, whatever their words. Unset, they go to
    // onOutput.
    std::function<void(const QString &text)> onChannelText;
};
