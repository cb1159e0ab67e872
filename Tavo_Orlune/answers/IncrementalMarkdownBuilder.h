#pragma once
#include <QString>
#include <memory>

class QTextDocument;

// Builds an answer's Markdown into one document again and again (a streamed answer that grows):
// the text is parsed from the first block the change may reach each time, and the top-level
// blocks that read the same as in the last build are kept; the document is rebuilt from the first
// block that differs. The result equals MarkdownDocument::build().
class IncrementalMarkdownBuilder {
public:
    IncrementalMarkdownBuilder();
    ~IncrementalMarkdownBuilder();
    // Returns how many top-level blocks were (re)built.
    int build(QTextDocument *document, const QString &markdown);
    // Forgets the last build (the document was changed by other means).
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
