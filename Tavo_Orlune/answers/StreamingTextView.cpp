/*
 * Shows one message as a read-only, selectable QTextBrowser whose height follows its text.
 * setContent records the text and mode and rebuilds the document only when either changes. rebuild
 * fills the document, either through the incremental Markdown builder or as plain blocks, then
 * lays it out at the viewport's width. heightForWidth measures other widths by laying the document
 * out at that width and restoring it, caching one result until the next rebuild. In Markdown mode,
 * paintEvent draws code-block frames before the text and quote bars after it, both in document
 * coordinates.
 */
#include "answers/StreamingTextView.h"

#include "answers/AttributedText.h"
#include "answers/BlockGeometry.h"
#include "answers/CodeFrames.h"
#include "answers/EmojiShaping.h"
#include "answers/MarkdownDocument.h"
#include "Platform/UrlOpener.h"
#include "theme/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

StreamingTextView::StreamingTextView(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // Links are not followed by the browser itself: anchorClicked hands them to UrlOpener instead.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off because the widget grows to its document's height through
    // heightForWidth.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                            | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; border: none; }"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    document()->setDocumentMargin(0);
    EmojiShaping::keep(document());
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        UrlOpener::open(url); // refuses every scheme but http, https and mailto
    });
    // When reflow changes the document's size, the parent layout is told to ask for the height
    // again.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { updateGeometry(); });
}

StreamingTextView::StreamingTextView(const QString &finalText, bool isStreaming, bool isMarkdown,
                                     QWidget *parent)
    : StreamingTextView(parent)
{
    setContent(finalText, isStreaming, isMarkdown);
}

void StreamingTextView::setContent(const QString &finalText, bool isStreaming, bool isMarkdown)
{
    // The streaming flag is stored even when the text is unchanged. m_built makes the first call
    // build even when the text is empty and the mode is the default.
    m_isStreaming = isStreaming;
    if (m_built && finalText == m_finalText && isMarkdown == m_isMarkdown)
        return;
    m_finalText = finalText;
    m_isMarkdown = isMarkdown;
    rebuild();
}

void StreamingTextView::buildPlain(QTextDocument *document, const QString &text)
{
    document->clear();
    document->setDocumentMargin(0);
    document->setDefaultFont(Fonts::bodyFont());
    QTextCursor cursor(document);
    QTextBlockFormat bf;
    // LineDistanceHeight adds 4 px between lines.
    bf.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    bf.setAlignment(Qt::AlignLeft);
    QTextCharFormat cf;
    cf.setFont(Fonts::bodyFont());
    cf.setForeground(MarkdownDocument::textColor());
    cursor.setBlockFormat(bf);
    cursor.setBlockCharFormat(cf);
    // The user's text is shown as it was typed: nothing in it is read as markup.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(bf, cf);
        cursor.insertText(lines[i], cf);
    }
}

void StreamingTextView::rebuild()
{
    m_built = true;
    // The cached height belongs to the old text.
    m_hfwWidth = -1;
    if (m_isMarkdown) {
        m_markdown.build(document(), m_finalText);
    } else {
        m_markdown.reset();
        buildPlain(document(), m_finalText);
    }
    // Before the view has a width, -1 lays text out without wrapping, and fitBlocks skips its
    // work.
    const qreal width = viewport()->width() > 0 ? viewport()->width() : -1;
    fitBlocks(width);
    if (document()->textWidth() != width)
        document()->setTextWidth(width);
    updateGeometry();
}

void StreamingTextView::fitBlocks(qreal width)
{
    // Tables keep their words whole and code its lines: what is wider than the view scrolls.
    if (m_isMarkdown && width > 0)
        BlockGeometry::measure(document()).apply(document(), width);
}

QMimeData *StreamingTextView::createMimeDataFromSelection() const
{
    const QTextDocumentFragment selection = textCursor().selection();
    auto *data = new QMimeData;
    data->setText(AttributedText::withoutControls(selection.toPlainText()));
    data->setHtml(AttributedText::withoutControls(selection.toHtml()));
    return data;
}

int StreamingTextView::heightForWidth(int width) const
{
    if (m_finalText.isEmpty())
        return 0;
    QTextDocument *doc = document();
    // At the document's current width its layout already holds the answer, so nothing is laid out
    // again.
    if (qreal(width) == doc->textWidth())
        return qCeil(doc->size().height());
    if (width == m_hfwWidth)
        return m_hfwHeight;
    // Laying out at the asked width and restoring costs two full layouts, hence the cache in the
    // mutable fields.
    const qreal saved = doc->textWidth();
    doc->setTextWidth(width);
    const int h = qCeil(doc->size().height());
    doc->setTextWidth(saved);
    m_hfwWidth = width;
    m_hfwHeight = h;
    return h;
}

QSize StreamingTextView::sizeHint() const
{
    // Before the widget has a width, a width of 312 is assumed.
    const int w = width() > 0 ? width() : 312;
    return {w, heightForWidth(w)};
}

QSize StreamingTextView::minimumSizeHint() const
{
    return {0, 0};
}

void StreamingTextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // Blocks are fitted to the new width before the document is laid out at it.
    if (document()->textWidth() != viewport()->width()) {
        fitBlocks(viewport()->width());
        document()->setTextWidth(viewport()->width());
    }
    updateGeometry();
}

void StreamingTextView::paintEvent(QPaintEvent *event)
{
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (m_isMarkdown) {
        // The code blocks' frames lie behind their text.
        QPainter behind(viewport());
        behind.translate(-offset);
        // The event rectangle is in viewport coordinates. Adding the scroll offset gives the
        // document rectangle, and the translated painter maps it back.
        CodeFrames::paint(&behind, document(), QRectF(event->rect().translated(offset)));
    }
    QTextBrowser::paintEvent(event);
    if (!m_isMarkdown)
        return;
    QPainter p(viewport());
    p.translate(-offset);
    MarkdownDocument::paintQuoteBars(&p, document(), QRectF(event->rect().translated(offset)));
}

QVariant StreamingTextView::loadResource(int, const QUrl &)
{
    return {}; // nothing in an answer is ever fetched
}
