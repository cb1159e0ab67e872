#include "workspace/WebContentTextView.h"

#include "Platform/Log.h"
#include "Platform/UrlOpener.h"
#include "answers/MarkdownDocument.h"
#include "theme/Color.h"
#include "theme/Fonts.h"
#include "workspace/WebViewManager.h"

#include <QLabel>
#include <cmath>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Margin in points at zoom 1; applyZoom and elide both scale it by the zoom.
constexpr int kMargin = 16;
}

WebContentTextView::WebContentTextView(QWidget *parent)
    : QWidget(parent)
    , m_reason(WebViewManager::offReason())
    , m_reasonLine(new QLabel(this))
    , m_source(new QPlainTextEdit(this))
    , m_address(new QPushButton(this))
{
    setObjectName(QStringLiteral("webContentText"));
    // One line whatever the width: elided, never wrapped, and it never widens the workspace.
    m_reasonLine->setObjectName(QStringLiteral("webContentOffReason"));
    m_reasonLine->setTextFormat(Qt::PlainText);
    m_reasonLine->setWordWrap(false);
    m_reasonLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The line is elided, so the tooltip keeps the whole reason readable.
    m_reasonLine->setToolTip(m_reason);
    QPalette reasonColours = m_reasonLine->palette();
    reasonColours.setColor(QPalette::WindowText, Color::textSecondary());
    m_reasonLine->setPalette(reasonColours);

    m_source->setObjectName(QStringLiteral("webContentSource"));
    m_source->setReadOnly(true);
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_source->setFrameShape(QFrame::NoFrame);
    m_source->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette sourceColours = m_source->palette();
    sourceColours.setColor(QPalette::Base, Color::plainWhite());
    sourceColours.setColor(QPalette::Text, Color::messageText());
    m_source->setPalette(sourceColours);
    m_source->hide();

    // A page's address, drawn as a link; only the user's click opens it.
    m_address->setObjectName(QStringLiteral("webContentAddress"));
    m_address->setFlat(true);
    m_address->setCursor(Qt::PointingHandCursor);
    m_address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_address->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; color: %1; }")
                                 .arg(Color::linkBlue().name()));
    m_address->hide();
    connect(m_address, &QPushButton::clicked, this, [this] {
        // m_url is set only by showAddress; showDocumentSource clears it and hides this button.
        if (!UrlOpener::open(m_url))
            Log::line(QStringLiteral("WebContentTextView: The browser did not open the page"));
    });

    auto *column = new QVBoxLayout(this);
    column->addWidget(m_reasonLine);
    column->addWidget(m_address);
    column->addWidget(m_source, 1);
    // With the source hidden, this spacer takes the spare height so the two lines stay at the top.
    column->addStretch(0);
    // Needs the layout made above: applyZoom sets its margins and sets the first elided texts.
    applyZoom();
}

void WebContentTextView::setZoomFactor(qreal factor)
{
    // A non-positive factor is ignored, and an unchanged one skips re-making the fonts.
    if (factor <= 0 || qFuzzyCompare(factor, m_zoom))
        return;
    m_zoom = factor;
    applyZoom();
}

void WebContentTextView::applyZoom()
{
    const auto scaled = [this](QFont font) {
        // E.g. a 12 px font at zoom 0.5 becomes 6 px; it never drops below 1 px.
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * m_zoom))));
        return font;
    };
    m_reasonLine->setFont(scaled(Fonts::captionFont()));
    m_source->setFont(scaled(MarkdownDocument::monospaceFont(12, QFont::Normal)));
    m_address->setFont(scaled(Fonts::bodyFont()));
    // E.g. zoom 0.5 gives margins of 8 and a spacing of 4.
    const int margin = int(std::lround(kMargin * m_zoom));
    layout()->setContentsMargins(margin, margin, margin, margin);
    layout()->setSpacing(margin / 2);
    // New fonts change the text metrics, so the elided texts are measured again.
    elide();
}

void WebContentTextView::showDocumentSource(const QString &html)
{
    m_url = QUrl();
    m_address->hide();
    m_source->setPlainText(html);
    m_source->show();
}

void WebContentTextView::showAddress(const QUrl &url)
{
    m_url = url;
    m_source->hide();
    // Cleared so the old document's text is not kept while hidden.
    m_source->clear();
    m_address->setToolTip(url.toDisplayString());
    m_address->show();
    elide();
}

void WebContentTextView::elide()
{
    // Width minus both margins: 400 wide at zoom 1 leaves 368; a narrow view gives 0, never less.
    const int width = std::max(0, this->width() - 2 * int(std::lround(kMargin * m_zoom)));
    m_reasonLine->setText(m_reasonLine->fontMetrics().elidedText(m_reason, Qt::ElideRight, width));
    // Middle elision keeps both the start and the end of the address.
    m_address->setText(m_address->fontMetrics().elidedText(m_url.toDisplayString(), Qt::ElideMiddle, width));
}

void WebContentTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width needs new elided texts.
    elide();
}

void WebContentTextView::paintEvent(QPaintEvent *)
{
    // Opaque, as a page would be.
    QPainter(this).fillRect(rect(), Color::plainWhite());
}
