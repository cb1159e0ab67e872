// The chat's text pipeline: tool output formatting and Markdown normalisation, whole and
// streamed, of tool output (its escapes decoded) and of an answer's text (kept as written). Any
// text formats without crashing, and a text formatted as it grows (the streaming formatters, fed
// random prefixes) reads exactly as the whole text formatted at once.
#include "FuzzSupport.h"
#include "answers/TextProcessingService.h"
#include "answers/ToolResponseFormatting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    std::vector<qsizetype> steps = Fuzz::cuts(data, size, text.size(), 8);
    steps.push_back(text.size());
    for (const WrittenEscapes escapes : {WrittenEscapes::Decode, WrittenEscapes::Keep}) {
        StreamingToolResponseFormatter tool(escapes);
        StreamingMarkdownFormatter markdown;
        for (qsizetype at : steps) {
            // The chat's text grows by whole strings, which never end inside a surrogate pair (on
            // half a pair the regular expressions match nothing, so a whole text and its parts read
            // apart differ for a reason the chat never meets).
            if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate())
                ++at;
            const QString prefix = text.left(at);
            const QString wholeTool = formatToolResponse(prefix, escapes);
            const QString streamedTool = tool.format(prefix);
            if (streamedTool != wholeTool)
                Fuzz::fail("streamed tool output formatting differs from the whole", prefix, streamedTool, wholeTool);
            const QString wholeMarkdown = TextProcessingService::formatForMarkdown(wholeTool);
            const QString streamedMarkdown = markdown.format(streamedTool);
            if (streamedMarkdown != wholeMarkdown)
                Fuzz::fail("streamed Markdown normalisation differs from the whole", wholeTool, streamedMarkdown, wholeMarkdown);
        }
    }
    (void)unescapeUnicodeSequences(text);
    return 0;
}
