/*
 * Wraps one tutorial step in a frosted card that sits centred over a nebula backdrop filling the
 * whole wrapper, with the step's content above its Next and Back navigation. The nebula and card
 * are children of the wrapper. The content and navigation are laid out inside the card. Each
 * resize stretches the nebula over the full rect and caps the card's size, recentring it.
 */
#include "tutorial/CanvasTutorialStepWrapper.h"
#include "tutorial/TutorialCardSurface.h"
#include "tutorial/TutorialNavigationView.h"

#include "theme/NebulaBackgroundView.h"
#include "theme/Sizes.h"

#include <QVBoxLayout>

CanvasTutorialStepWrapper::CanvasTutorialStepWrapper(QWidget *content, std::function<void()> onNext, std::function<void()> onBack,
                                                     TutorialHoverFlag *nextHovered, TutorialHoverFlag *backHovered,
                                                     TutorialHoverFlag *cardHovered, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_nebula(new CanvasNebulaBackgroundView(this))
    , m_card(new TutorialCardSurface(cornerRadius, cardHovered, this))
    , m_navigation(new TutorialNavigationView(std::move(onNext), std::move(onBack), nextHovered, backHovered))
{
    setObjectName(QStringLiteral("canvasTutorialStepWrapper"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *stack = new QVBoxLayout(m_card);
    stack->setContentsMargins(int(Sizes::spacingL), int(Sizes::spacingL), int(Sizes::spacingL), int(Sizes::spacingM));
    stack->setSpacing(contentSpacing);
    // Stretch factor 1 gives the content all spare height, so the navigation row keeps only the
    // height it asks for at the card's bottom.
    stack->addWidget(content, 1);
    stack->addWidget(m_navigation);
    // The frosted card hides the nebula within its shape once its picture is ready.
    m_nebula->setCoveredBy(m_card);
}

void CanvasTutorialStepWrapper::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_nebula->setGeometry(rect());
    // Each side is capped separately: a width of 1000 against a cap of 600 gives a card 600 wide
    // at x = 200.
    const int w = std::min(width(), maxCardWidth);
    const int h = std::min(height(), maxCardHeight);
    m_card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}
