/*
 * Builds a task's chat panel from a message list and an optional floating input panel, and decides
 * when the list scrolls itself to the bottom. Changes from ChatViewModel arrive through
 * onMessagesChanged and onMessageUpdated, which run the scroll rules (message count, last message
 * key, streaming message) before passing the change to the list. Auto-scroll rests on two flags:
 * m_shouldAutoScroll, armed by new content and cleared shortly after streaming completes, and
 * m_userInterruptedAutoScroll, set when the list reports its bottom anchor left view. The anchor's
 * spacer is 100 while armed and 10 at rest, and appearance is a spring animation of scale and
 * opacity.
 */
#include "chat/ChatView.h"

#include "chat/ChatMessageList.h"
#include "chat/ChatViewModel.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/SpringEasing.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "theme/BackgroundModifiers.h"
#include "theme/ScaleEffect.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace {
// Inset of the list and input panel from the view's edge on each side, before rounding to whole
// pixels.
constexpr qreal kPadding = 1.5;
constexpr qreal kCornerRadius = 32;
constexpr int kListBottomPadding = 16;
constexpr int kSpacerArmed = 100;
constexpr int kSpacerAtRest = 10;
constexpr qint64 kAppearDelayMs = 100;
constexpr qint64 kListAppearScrollMs = 300;
constexpr qint64 kDisarmDelayMs = 300;
constexpr int kEaseMs = 300;
const QString kAppearanceChannel = QStringLiteral("chatAppearance");
}

ChatView::ChatView(ChatViewModel *viewModel, ChatCoordinator *mainViewModel, TaskData *task, const QString &caller,
                   std::function<void()> onAddTask, std::function<void()> onCollapsePanel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_mainViewModel(mainViewModel)
    , m_task(task)
    , m_caller(caller)
    , m_onAddTask(std::move(onAddTask))
    , m_onCollapsePanel(std::move(onCollapsePanel))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a view model the list gets no association service and an empty tool lookup.
    m_list = new ChatMessageList(viewModel ? viewModel->taskAssociationService() : nullptr,
                                 viewModel ? viewModel->toolClients() : ToolClientLookup(), this);
    // Each row's step number comes from the view model and its loading flag from isMessageLoading,
    // so the flag reflects the streaming, thinking and tool state at the moment the list asks.
    m_list->setFieldsProvider([this](ChatMessageData *m) {
        ChatMessageList::RowFields f;
        f.messageNumber = m_viewModel ? m_viewModel->stepNumber(m) : std::nullopt;
        f.isLoading = isMessageLoading(m);
        return f;
    });
    m_list->setBottomSpacerHeight(kSpacerArmed);
    // When the anchor comes back into view, the next main-thread turn clears the interruption and
    // allows auto-scroll again, but shrinks the spacer to its rest size.
    connect(m_list, &ChatMessageList::anchorAppeared, this, [this] {
        Log::line(QStringLiteral("User interrupted auto-scroll on appear"));
        MainQueue::post(this, [this] {
            m_userInterruptedAutoScroll = false;
            m_shouldAutoScroll = true;
            setBottomSpacerHeight(kSpacerAtRest);
        });
    });
    connect(m_list, &ChatMessageList::anchorDisappeared, this, [this] {
        Log::line(QStringLiteral("User interrupted auto-scroll on disappear"));
        handleUserScrollInterruption();
    });

    m_appearance = new QVariantAnimation(this);
    // Interpolates from the values captured when the animation started; example: scale from 0.8 to
    // 1 at progress 0.5 gives 0.9. Opacity is clamped to 0–1, scale is not.
    connect(m_appearance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double p = v.toDouble();
        m_animationScale = m_fromScale + (m_toScale - m_fromScale) * p;
        m_animationOpacity = std::clamp(m_fromOpacity + (m_toOpacity - m_fromOpacity) * p, 0.0, 1.0);
        applyAppearance();
    });
    // Snaps exactly to the targets so the end state does not depend on the last interpolated
    // value.
    connect(m_appearance, &QVariantAnimation::finished, this, [this] {
        m_animationScale = m_toScale;
        m_animationOpacity = m_toOpacity;
        applyAppearance();
    });
    m_spacerAnimation = new QVariantAnimation(this);
    m_spacerAnimation->setDuration(kEaseMs);
    m_spacerAnimation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_spacerAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_list->setBottomSpacerHeight(v.toInt()); });

    // Everything below runs only with a view model; without one m_lastCount stays at -1 and no
    // changes ever arrive.
    if (m_viewModel) {
        m_viewModel->attachView(this); // the chat is kept while a view shows it
        m_list->setUpdateShare(m_viewModel->updateShare());
        connect(m_viewModel, &ChatViewModel::messagesChanged, this, &ChatView::onMessagesChanged);
        connect(m_viewModel, &ChatViewModel::messageUpdated, this, &ChatView::onMessageUpdated);
        connect(m_viewModel, &ChatViewModel::streamingCompleted, this, &ChatView::onStreamingCompleted);
        connect(m_viewModel, &ChatViewModel::currentToolResponseChanged, m_list, &ChatMessageList::refreshRowFields);
        m_list->setMessages(m_viewModel->messages());
        // Count, last message key and streaming message are seeded from the current state, so the
        // first change notification compares against them instead of arming auto-scroll by itself.
        m_lastCount = m_viewModel->messages().size();
        lastMessageKeyChanged();
        m_lastStreaming = m_viewModel->streamingMessage();
    }
    // Applies the starting scale 0.8 and opacity 0 before the first show.
    applyAppearance();
}

ChatView::~ChatView() = default;

// --- Host bindings ----------------------------------------------------------------------------

void ChatView::setChatVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    if (visible) {
        // Grows to full scale and opacity with spring response 0.5 and damping 0.7.
        animateAppearance(1, 1, 0.5, 0.7);
    } else {
        cancelMicrophoneMode();
        // Shrinks to 0.9 while fading out completely, with response 0.4 and damping 0.8.
        animateAppearance(0.9, 0, 0.4, 0.8);
    }
}

void ChatView::setInputPanel(QWidget *panel)
{
    if (m_inputPanel == panel)
        return;
    // The old panel loses this filter but keeps this view as parent.
    if (m_inputPanel)
        m_inputPanel->removeEventFilter(this);
    m_inputPanel = panel;
    if (panel) {
        // The panel becomes a child laid over the list, raised above it, and is watched for layout
        // requests, resizes and visibility changes.
        panel->setParent(this);
        panel->installEventFilter(this);
        panel->raise();
        panel->show();
    }
    placeChildren();
    measureInputPanel();
}

int ChatView::bottomSpacerHeight() const
{
    // While the spacer eases, the height it is heading to is reported, not the one on screen.
    return m_spacerAnimation->state() == QAbstractAnimation::Running ? m_spacerAnimation->endValue().toInt()
                                                                      : m_list->bottomSpacerHeight();
}

QString ChatView::lastMessageTextKey() const
{
    if (!m_viewModel || m_viewModel->messages().isEmpty())
        return QString();
    const ChatMessageData *last = m_viewModel->messages().constLast();
    // The id, a hyphen and the final reply text, or an empty text when there is no reply yet.
    return last->persistentModelID().toString() + QLatin1Char('-') + last->aiFinalReplyText().value_or(QString());
}

bool ChatView::lastMessageKeyChanged()
{
    // With no messages both parts stay empty, so an empty list seen twice counts as unchanged.
    QString id;
    QString text;
    if (m_viewModel && !m_viewModel->messages().isEmpty()) {
        const ChatMessageData *last = m_viewModel->messages().constLast();
        id = last->persistentModelID().toString();
        text = last->aiFinalReplyText().value_or(QString());
    }
    // Texts of different lengths differ at once; the same shared text is the same.
    const bool same = id == m_lastKeyId && text.size() == m_lastKeyText.size()
        && (text.isSharedWith(m_lastKeyText) || text == m_lastKeyText);
    m_lastKeyId = id;
    m_lastKeyText = text;
    return !same;
}

bool ChatView::isMessageLoading(const ChatMessageData *message) const
{
    if (!m_viewModel || !message)
        return false;
    // The message streaming now, the active thinking message and the current tool response each
    // count as loading; a tool response must also be of ToolResponse type.
    if (message == m_viewModel->streamingMessage())
        return true;
    const std::optional<PersistentIdentifier> thinking = m_viewModel->activeThinkingMessageID();
    if (thinking && *thinking == message->persistentModelID())
        return true;
    return message->messageType() == MessageType::ToolResponse && message == m_viewModel->currentToolResponse();
}

// --- Auto-scroll ------------------------------------------------------------------------------

void ChatView::scrollToBottom(bool animated)
{
    m_list->requestScrollToBottom(animated);
}

void ChatView::scrollToBottomIfAllowed()
{
    if (m_shouldAutoScroll && !m_userInterruptedAutoScroll)
        m_list->requestScrollToBottom(true);
}

void ChatView::armAutoScroll()
{
    m_shouldAutoScroll = true;
    setBottomSpacerHeight(kSpacerArmed);
}

void ChatView::resetAutoScrollState()
{
    m_shouldAutoScroll = false;
    setBottomSpacerHeight(kSpacerAtRest);
}

void ChatView::handleUserScrollInterruption()
{
    // Only the first report acts; later ones change nothing until the anchor reappears or the view
    // is shown again.
    if (m_userInterruptedAutoScroll)
        return;
    m_userInterruptedAutoScroll = true;
    m_shouldAutoScroll = false;
    resetAutoScrollState();
}

void ChatView::setBottomSpacerHeight(int height, bool animated)
{
    // A running ease is stopped first so it cannot overwrite the height set now.
    m_spacerAnimation->stop();
    // A hidden view takes the height at once, since no ease would be seen.
    if (!animated || !isVisible()) {
        m_list->setBottomSpacerHeight(height);
        return;
    }
    m_spacerAnimation->setStartValue(m_list->bottomSpacerHeight());
    m_spacerAnimation->setEndValue(height);
    m_spacerAnimation->start();
}

// --- The chat state's changes -----------------------------------------------------------------

// The scroll rules run before the list takes the change, so a scroll to the bottom is under way
// when the new content pushes the anchor down and that push is not taken for the user's.
void ChatView::onMessagesChanged()
{
    if (!m_viewModel)
        return;
    const qsizetype count = m_viewModel->messages().size();
    // Example: the count going from 3 to 4 arms auto-scroll and requests the scroll before the
    // list sees the fourth message.
    if (count != m_lastCount) {
        m_lastCount = count;
        Log::line(QStringLiteral("[ChatView] messages.count changed: true, userInterrupted: ")
                  + (m_userInterruptedAutoScroll ? QStringLiteral("true") : QStringLiteral("false")));
        armAutoScroll();
        scrollToBottomIfAllowed();
    }
    checkLastMessageKey();
    checkStreamingMessage();
    // The list takes the messages only after the scroll rules, then every row on screen asks again
    // for its step number and loading flag.
    m_list->setMessages(m_viewModel->messages());
    m_list->refreshRowFields();
}

void ChatView::onMessageUpdated(int row)
{
    if (!m_viewModel)
        return;
    checkLastMessageKey();
    checkStreamingMessage();
    // Only the changed row is touched; the key and streaming checks above may already have
    // requested a scroll.
    m_list->messageChanged(row);
    m_list->refreshRowFields();
}

void ChatView::checkLastMessageKey()
{
    if (!lastMessageKeyChanged())
        return;
    Log::line(QStringLiteral("[ChatView] lastMessageTextKey changed. StreamingMessageId:"));
    armAutoScroll();
    scrollToBottomIfAllowed();
}

void ChatView::checkStreamingMessage()
{
    ChatMessageData *streaming = m_viewModel ? m_viewModel->streamingMessage() : nullptr;
    if (streaming == m_lastStreaming)
        return;
    m_lastStreaming = streaming;
    Log::line(QStringLiteral("[ChatView] streamingMessageId changed to:"));
    // A new streaming message arms auto-scroll without scrolling; streaming ending here does not
    // disarm it.
    if (streaming)
        armAutoScroll();
}

void ChatView::onStreamingCompleted()
{
    Log::line(QStringLiteral("[ChatView] streamingCompleted changed: true – final auto-scroll then disable"));
    m_list->refreshRowFields();
    scrollToBottomIfAllowed();
    // One last scroll is requested now; 300 ms later auto-scroll is disarmed and the spacer eases
    // to its rest size.
    Scheduler::instance().singleShot(kDisarmDelayMs, this, [this] {
        m_shouldAutoScroll = false;
        setBottomSpacerHeight(kSpacerAtRest, true);
    });
}

void ChatView::cancelMicrophoneMode()
{
    Q_EMIT cancelMicrophoneModeRequested();
}

// --- Appearance -------------------------------------------------------------------------------

void ChatView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only shows caused by the program reset the appearance and scroll state; shows from the
    // window system are left alone.
    if (event->spontaneous())
        return;
    // The view starts small and invisible, grows in after 100 ms and scrolls to the bottom after
    // 300 ms; the list is laid out right away for the new size.
    m_animationScale = 0.8;
    m_animationOpacity = 0;
    m_userInterruptedAutoScroll = false;
    m_appearance->stop();
    applyAppearance();
    Scheduler::instance().singleShot(kAppearDelayMs, this, [this] { animateAppearance(1, 1, 0.5, 0.7); });

    Log::line(QStringLiteral("[ChatView] onAppear"));
    Scheduler::instance().singleShot(kListAppearScrollMs, this, [this] { scrollToBottom(true); });
    m_list->relayout();
}

void ChatView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // Leaving the screen cancels the microphone mode and disarms auto-scroll with the spacer at
    // rest.
    cancelMicrophoneMode();
    resetAutoScrollState();
}

void ChatView::animateAppearance(qreal scale, qreal opacity, double response, double damping)
{
    m_appearance->stop();
    // Starts from the current values, so a reveal interrupting a fade carries on from where the
    // fade stopped.
    m_fromScale = m_animationScale;
    m_fromOpacity = m_animationOpacity;
    m_toScale = scale;
    m_toOpacity = opacity;
    m_appearance->setStartValue(0.0);
    m_appearance->setEndValue(1.0);
    Spring{response, damping}.apply(m_appearance);
    m_appearance->start();
}

void ChatView::applyAppearance()
{
    // The effect is shared with whoever else scales this view (the panel's exit); it goes once
    // every channel is at rest, so a shown chat paints straight to the screen.
    ScaleEffect *effect = ScaleEffect::of(this);
    effect->setScale(kAppearanceChannel, m_animationScale);
    effect->setOpacity(kAppearanceChannel, m_animationOpacity);
    ScaleEffect::releaseIfIdle(this);
}

// --- Geometry ---------------------------------------------------------------------------------

void ChatView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_inputPanel) {
        // A layout request places the panel again for its new size hint, a resize measures the
        // padding again, and showing or hiding updates the list's mask; the event is then passed
        // on.
        if (event->type() == QEvent::LayoutRequest)
            placeChildren();
        else if (event->type() == QEvent::Resize)
            measureInputPanel();
        else if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            hideListUnderInputPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::placeChildren()
{
    // Example: a 400 by 600 view gives a 397 by 597 rectangle at 1.5, aligned to (1, 1, 398, 598)
    // and inset by one pixel to (2, 2, 396, 596); the list then gets height 580.
    const QRect inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding).toAlignedRect().adjusted(1, 1, -1, -1);
    m_list->setGeometry(inner.x(), inner.y(), inner.width(), std::max(0, inner.height() - kListBottomPadding));
    if (m_inputPanel) {
        const int w = inner.width();
        // A negative height from the panel falls back to its current height; the result is kept
        // within its minimum and maximum.
        int h = m_inputPanel->hasHeightForWidth() ? m_inputPanel->heightForWidth(w) : m_inputPanel->sizeHint().height();
        if (h < 0)
            h = m_inputPanel->height();
        h = std::clamp(h, m_inputPanel->minimumHeight(), m_inputPanel->maximumHeight());
        // Bottom-aligned with the inner rectangle; example: inner bottom at 597 and a panel height
        // of 80 put its top at 518.
        m_inputPanel->setGeometry(inner.x(), inner.bottom() + 1 - h, w, h);
    }
    hideListUnderInputPanel();
}

// The panel's fill is translucent and the list runs on beneath it: what the list draws there
// would show through the panel and between its controls. The list draws nothing under the panel.
void ChatView::hideListUnderInputPanel()
{
    // The panel's rectangle in list coordinates, cut to the list; empty when there is no shown
    // panel.
    const QRect covered = m_inputPanel && !m_inputPanel->isHidden()
        ? m_inputPanel->geometry().translated(-m_list->pos()).intersected(m_list->rect())
        : QRect();
    if (covered.isEmpty())
        m_list->clearMask();
    else
        m_list->setMask(QRegion(m_list->rect()).subtracted(covered));
}

int ChatView::listHeightUnderInputPanel() const
{
    if (!m_inputPanel || m_inputPanel->isHidden())
        return 0;
    // Example: a list from y 2 with height 580 ends at 581, so a panel with top 518 covers 582 −
    // 518 = 64 of it.
    return std::max(0, m_list->geometry().bottom() + 1 - m_inputPanel->geometry().top());
}

void ChatView::measureInputPanel()
{
    // Adding 1 to both sides lets qFuzzyCompare work when either value is zero; example: a panel
    // of height 80 gives a target of 64.
    const qreal target = m_inputPanel ? 0.8 * m_inputPanel->height() : 0;
    if (qFuzzyCompare(target + 1, m_inputAreaHeight + 1))
        return;
    MainQueue::post(this, [this, target] {
        m_inputAreaHeight = target;
        // The list draws nothing under the panel, so its end must reach above the panel's top
        // even with the anchor at rest: a tall panel covers more than 0.8 of itself.
        const int covered = listHeightUnderInputPanel() - kSpacerAtRest;
        // With a panel covering 64, the padding is max(64, 64 − 10) = 64; it takes effect on the
        // next main-thread turn.
        m_list->setBottomPadding(std::max(int(std::lround(target)), covered));
    });
}

void ChatView::paintEvent(QPaintEvent *)
{
    // The rounded 32-pixel clip keeps the panel background inside the view's corners.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.setClipPath(clip);
    PanelBackgroundModifier::paint(p, QRectF(rect()));
}
