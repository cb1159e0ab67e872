#pragma once
#include "answers/CodeRegions.h"

#include <QString>
#include <optional>

// The code regions of a text, found when first asked and kept while the text asked about reads
// the same: the formatting's steps each read the text in turn, and only a step that changed it
// makes the next one find them again; a part put together again for the next step (kept behind
// an opening) is compared, not parsed again. A reference it gave holds until it is asked about
// another text.
class CodeCache {
public:
    const CodeRegions &of(const QString &text)
    {
        if (!m_code || !(same(m_text, text) || m_text == text)) {
            m_text = text;
            m_code = CodeRegions::find(text);
        }
        return *m_code;
    }

    // Whether two texts are the same one: the same characters, shared.
    static bool same(const QString &a, const QString &b)
    {
        return a.isSharedWith(b) && a.constData() == b.constData() && a.size() == b.size();
    }

private:
    QString m_text;
    std::optional<CodeRegions> m_code;
};
