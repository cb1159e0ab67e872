#pragma once
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One run of styled text: what the rich copy of an answer is built from.
struct AttributedRun {
    QString text;
    QFont font;
    QColor foreground;
    QColor background; // invalid: none
    bool underline = false;
    std::optional<QUrl> link; // set for link runs; an empty URL when the target did not parse
};

// Styled text as a list of runs (an answer's copy reads into it: AnswerCopy). It holds no control
// characters but tab and line feed (see withoutControls).
class AttributedText {
public:
    void append(AttributedRun run);
    void append(const AttributedText &other);
    const QList<AttributedRun> &runs() const { return m_runs; }
    QString plainText() const;
    bool isEmpty() const { return m_runs.isEmpty(); }

    // The base style of a copy: the 13 px regular system font in the label colour.
    static AttributedRun baseRun(const QString &text = QString());
    static QColor labelColor();
    static QColor linkColor();
    static QColor codeColor();
    static QColor codeBackground();
    // Whether a link keeps its target in a copy (HTML and RTF alike): only the schemes the
    // application itself opens; any other run is copied as its text alone.
    static bool isCopyableLink(const QUrl &url);
    // The address a copied link carries: the one the application's opener would open (a mail
    // link without the body, copies or attachment its opener leaves out), encoded.
    static QString copiedAddress(const QUrl &url);
    // A text without the control characters a view draws as nothing (C0 but tab and line feed,
    // DEL, C1): a copy carries none of them, as an escape sequence pasted into a terminal (the
    // end of a bracketed paste, say) would act there.
    static QString withoutControls(QString text);

private:
    QList<AttributedRun> m_runs;
};

// HTML (UTF-8) of the styled text, or nothing when it cannot be produced.
std::optional<QByteArray> attributedStringToHTMLData(const AttributedText &text);
