// The chat road: a message or a first query becomes a session command whose streamed answer
// reaches the task's chat; the task's stream status follows the answer to its end.
#include "shell/ChatRoad.h"
#include "shell/CoordinatorHelpers.h"
#include "Platform/Graphemes.h"
#include "Platform/Log.h"
#include "Platform/Scheduler.h"
#include "Platform/Store/ModelContext.h"
#include "Platform/Store/StoreError.h"
#include "Platform/UuidText.h"
#include "chat/ChatViewModel.h"
#include "model/ChatMessageData.h"
#include "model/TaskData.h"
#include "Controller/session/AccessTokenProvider.h"
#include "Controller/session/ControlManager.h"
#include "Controller/session/Session.h"
#include "Controller/session/SessionManager.h"

using namespace CoordinatorHelpers;

// One query's own outcome, so that its end is reported truthfully: an answer that ended in
// one of the channel's error texts, or that the user stopped, is a failure.
struct ChatRoad::QueryState {
    bool sawErrorText = false;
    bool stoppedByUser = false;
};

ChatRoad::ChatRoad(ModelContext *mainContext, ControlManager *controlManager, AccessTokenProvider *tokenProvider,
                   ToolClientLookup toolClients, QObject *parent)
    : QObject(parent)
    , m_mainContext(mainContext)
    , m_controlManager(controlManager)
    , m_tokenProvider(tokenProvider)
    , m_toolClients(std::move(toolClients))
{
}

ChatRoad::~ChatRoad() = default;

TaskData *ChatRoad::resolveTask(const PersistentIdentifier &id) const
{
    try {
        return m_mainContext->model<TaskData>(id);
    } catch (const StoreError &) {
        return nullptr;
    }
}

TaskData *ChatRoad::resolveWithFallback(TaskData *task) const
{
    if (TaskData *resolved = resolveTask(task->persistentModelID()))
        return resolved;
    Log::line(QStringLiteral("⚠️ [MainViewModel] Task not found in main context, using passed task"));
    return task;
}

void ChatRoad::saveStatus(const QString &successLine, const QString &failurePrefix)
{
    try {
        m_mainContext->save();
        Log::line(successLine);
    } catch (const StoreError &error) {
        Log::line(failurePrefix + error.localizedDescription());
    }
}

void ChatRoad::handleChatMessage(const QString &message, TaskData *task, const QString &source, bool htmlOutput)
{
    if (!task)
        return;
    // A blank message would leave the task "streaming" with nothing to answer.
    if (message.trimmed().isEmpty())
        return;
    Log::line(QStringLiteral("📝 [MainViewModel] Starting to handle chat message: ") + Log::content(message));
    analytics().trackUserChatSent(UuidText::toText(task->id()),
                                  {{QStringLiteral("message_length"), int(Graphemes::count(message))},
                                   {QStringLiteral("source"), source}});
    startQuery(message, task, htmlOutput, QueryKind::ChatMessage);
}

void ChatRoad::runTaskWithChat(const QString &message, TaskData *task, bool htmlOutput)
{
    if (!task || message.trimmed().isEmpty())
        return;
    startQuery(message, task, htmlOutput, QueryKind::FirstQuery);
}

void ChatRoad::startQuery(const QString &message, TaskData *task, bool htmlOutput, QueryKind kind)
{
    TaskData *resolved = resolveWithFallback(task);
    const QString taskId = UuidText::toText(resolved->id());
    resolved->setStreamStatus(StreamStatus::Streaming);
    Log::line(QStringLiteral("🔄 [MainViewModel] Set stream status to .streaming for task: ") + resolved->title());
    saveStatus(QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .streaming"),
               QStringLiteral("[MainViewModel] Failed to save stream status change: "));

    QPointer<ChatViewModel> chat = chatViewModel(resolved);
    chat->addUserMessage(message);

    auto state = std::make_shared<QueryState>();
    m_runningQueries.insert(taskId, state);
    const PersistentIdentifier modelId = resolved->persistentModelID();
    const bool chatKind = kind == QueryKind::ChatMessage;
    QPointer<ChatRoad> self(this);

    // Each callback does its work on a later turn of the main queue; the one FIFO poster keeps
    // the pieces of an answer in the order the channel delivered them. The task's chat shows
    // one reply at a time: once a newer message to the task has taken over, what is left of
    // this query (its cancellation notice, late text) no longer reaches the chat.
    QueryCallbacks callbacks;
    // Answer text comes as pieces of a JSON string; the channel's own texts (its errors and its
    // cancellation notice, each a failure) were never JSON, and the chat keeps them as they came.
    // Each is told by the callback it comes through, never by its words.
    auto onText = [self, chat, taskId, state, chatKind](const QString &text, bool channelText) {
        if (!self || (!chatKind && text.isEmpty()))
            return;
        MainQueue::post(self, [self, chat, taskId, state, text, channelText] {
            if (!self || !self->isCurrentQuery(taskId, state))
                return;
            state->sawErrorText = state->sawErrorText || channelText;
            if (chat && channelText)
                chat->processChannelText(text);
            else if (chat)
                chat->processStreamChunk(text);
            analytics().trackAIOutputStreamed(taskId, {{QStringLiteral("output_length"), int(Graphemes::count(text))}});
        });
    };
    callbacks.onOutput = [onText](const QString &text) { onText(text, false); };
    callbacks.onChannelText = [onText](const QString &text) { onText(text, true); };
    callbacks.onThinking = [self, chat, taskId, state](const QString &text) {
        if (!self || text.isEmpty())
            return;
        MainQueue::post(self, [self, chat, taskId, state, text] {
            if (self && self->isCurrentQuery(taskId, state) && chat)
                chat->appendThinkingChunk(text);
        });
    };
    callbacks.onThinkingComplete = [self, chat, taskId, state] {
        if (!self)
            return;
        MainQueue::post(self, [self, chat, taskId, state] {
            if (self && self->isCurrentQuery(taskId, state) && chat)
                chat->completeThinking();
        });
    };
    callbacks.onStreamEnd = [self, chat, taskId, state, modelId, chatKind] {
        if (!self)
            return;
        MainQueue::post(self, [self, chat, taskId, state, modelId, chatKind] {
            if (!self)
                return;
            if (chatKind)
                Log::line(QStringLiteral("[MainViewModel] Stream ended"));
            self->streamEnded(modelId, taskId, chat, state);
        });
    };
    const QString operation = chatKind ? QStringLiteral("handleChatMessage") : QStringLiteral("runTaskWithChat");
    auto onError = [self, chat, taskId, modelId, operation, state](const QString &error) {
        if (self)
            self->queryFailed(modelId, taskId, chat, error, operation, state);
    };

    MainQueue::post(this, [self, taskId, message, htmlOutput, callbacks, onError] {
        if (self)
            self->runTaskWithSession(taskId, message, htmlOutput, callbacks, onError);
    });
}

void ChatRoad::withAccessToken(std::function<void(const std::optional<QString> &)> then)
{
    if (!m_tokenProvider) {
        then(std::nullopt);
        return;
    }
    m_tokenProvider->getValidAccessToken(this, std::move(then));
}

void ChatRoad::ensureSession(const QString &taskId, std::function<void()> then)
{
    if (m_controlManager->sessionManager()->session(taskId)) {
        then();
        return;
    }
    Log::line(QStringLiteral("[MainViewModel] Session not found for task ") + taskId
              + QStringLiteral(", creating new session..."));
    QPointer<ChatRoad> self(this);
    withAccessToken([self, taskId, then](const std::optional<QString> &token) {
        if (!self)
            return;
        // The registry answers the existing session for a known id, so a session started when
        // the task was made is never doubled.
        self->m_controlManager->createSession(taskId, token);
        Log::line(QStringLiteral("[MainViewModel] Created session for task ") + taskId);
        then();
    });
}

void ChatRoad::runTaskWithSession(const QString &taskId, const QString &message, bool htmlOutput,
                                       const QueryCallbacks &callbacks, std::function<void(const QString &)> onError)
{
    if (!m_controlManager) {
        const QString error = QStringLiteral("No assistant session channel in this build");
        Log::line(QStringLiteral("[MainViewModel] Failed to run task: ") + error);
        onError(error);
        markFailedById(taskId);
        return;
    }
    QPointer<ChatRoad> self(this);
    ensureSession(taskId, [self, taskId, message, htmlOutput, callbacks] {
        if (self)
            self->m_controlManager->processCommand(message, taskId, htmlOutput, callbacks);
    });
}

void ChatRoad::streamEnded(const PersistentIdentifier &taskModelId, const QString &taskId,
                                QPointer<ChatViewModel> chat, const std::shared_ptr<QueryState> &state)
{
    // A newer message to the same task has taken over; its own end decides the status.
    const bool current = m_runningQueries.value(taskId) == state;
    if (current)
        m_runningQueries.remove(taskId);
    TaskData *task = current ? resolveTask(taskModelId) : nullptr;
    const bool failed = state->stoppedByUser || state->sawErrorText;
    if (task) {
        task->setStreamStatus(failed ? StreamStatus::Failed : StreamStatus::Completed);
        Log::line((failed ? QStringLiteral("🔄 [MainViewModel] Set stream status to .failed for task: ")
                          : QStringLiteral("🔄 [MainViewModel] Set stream status to .completed for task: "))
                  + task->title());
    }
    // The reply open now belongs to the newer query when this one was replaced. The chat ends
    // its answer before the status is saved: one save then writes the (long) answer's row once,
    // with the status, instead of once unfinished and once more finished.
    if (chat && current)
        chat->endStreamingResponse();
    if (task) {
        saveStatus(failed ? QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .failed")
                          : QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .completed"),
                   failed ? QStringLiteral("[MainViewModel] Failed to save stream status change to .failed: ")
                          : QStringLiteral("[MainViewModel] Failed to save stream status change to .completed: "));
    }
    if (const std::optional<QUuid> uuid = UuidText::parse(taskId); uuid && current)
        scheduleChatRelease(*uuid);
    analytics().trackStreamEnded(taskId, {});
}

bool ChatRoad::isCurrentQuery(const QString &taskId, const std::shared_ptr<QueryState> &state) const
{
    return m_runningQueries.value(taskId) == state;
}

void ChatRoad::queryFailed(const PersistentIdentifier &taskModelId, const QString &taskId,
                                QPointer<ChatViewModel> chat, const QString &error, const QString &operation,
                                const std::shared_ptr<QueryState> &state)
{
    const bool current = isCurrentQuery(taskId, state);
    if (current)
        m_runningQueries.remove(taskId);
    TaskData *task = current ? resolveTask(taskModelId) : nullptr;
    if (task) {
        task->setStreamStatus(StreamStatus::Failed);
        Log::line(QStringLiteral("🔄 [MainViewModel] Set stream status to .failed for task: ") + task->title());
    }
    // As at a stream's end: the answer first, so that its row is written once.
    if (chat && current)
        chat->endStreamingResponse();
    if (task) {
        saveStatus(QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .failed"),
                   QStringLiteral("[MainViewModel] Failed to save stream status change to .failed: "));
    }
    if (const std::optional<QUuid> uuid = UuidText::parse(taskId); uuid && current)
        scheduleChatRelease(*uuid);
    analytics().trackError(QStringLiteral("MainViewModelError"), error, QStringLiteral("MainViewModel"),
                           {{QStringLiteral("operation"), operation}});
}

void ChatRoad::markFailedById(const QString &taskId)
{
    QPointer<ChatRoad> self(this);
    MainQueue::post(this, [self, taskId] {
        if (!self)
            return;
        const std::optional<QUuid> uuid = UuidText::parse(taskId);
        if (!uuid)
            return;
        try {
            const QList<TaskData *> found = self->m_mainContext->fetch<TaskData>(Predicate::equal(QStringLiteral("id"), *uuid));
            if (found.isEmpty())
                return;
            TaskData *task = found.first();
            task->setStreamStatus(StreamStatus::Failed);
            Log::line(QStringLiteral("🔄 [MainViewModel] Set stream status to .failed for task: ") + task->title()
                      + QStringLiteral(" (from runTaskWithSession error)"));
            self->m_mainContext->save();
            Log::line(QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .failed (from runTaskWithSession error)"));
        } catch (const StoreError &error) {
            Log::line(QStringLiteral("[MainViewModel] Failed to find or save task for stream status update: ")
                      + error.localizedDescription());
        }
    });
}

void ChatRoad::stopStreaming(TaskData *task)
{
    if (!task)
        return;
    Log::line(QStringLiteral("🛑 [MainViewModel] Stopping streaming for task: ") + task->title());
    TaskData *resolved = resolveWithFallback(task);
    const QString taskId = UuidText::toText(resolved->id());
    resolved->setStreamStatus(StreamStatus::Failed);
    Log::line(QStringLiteral("🔄 [MainViewModel] Set stream status to .failed for task: ") + resolved->title());
    saveStatus(QStringLiteral("✅ [MainViewModel] Successfully saved stream status change to .failed"),
               QStringLiteral("[MainViewModel] Failed to save stream status change: "));
    // The cancelled query still ends through its own end callback; that must not turn the stop
    // into a success.
    if (const std::shared_ptr<QueryState> state = m_runningQueries.value(taskId))
        state->stoppedByUser = true;
    chatViewModel(resolved)->stopStreaming();
    QPointer<ChatRoad> self(this);
    MainQueue::post(this, [self, taskId] {
        if (!self || !self->m_controlManager)
            return;
        if (Session *session = self->m_controlManager->sessionManager()->session(taskId)) {
            session->cancel();
            Log::line(QStringLiteral("🛑 [MainViewModel] Cancelled current task for session: ") + taskId);
            Log::line(QStringLiteral("✅ [MainViewModel] Session kept alive for future commands"));
        }
    });
}

void ChatRoad::closeAllSessions(std::function<void()> done)
{
    QStringList ids;
    for (auto it = m_chatViewModels.cbegin(); it != m_chatViewModels.cend(); ++it)
        ids.append(UuidText::toText(it.key()));
    // Sessions made for tasks whose chat was never opened (a task just made, a chat closed
    // before) belong to the registry as well and must not outlive a sign-out.
    if (m_controlManager) {
        for (Session *session : m_controlManager->sessionManager()->sessions()) {
            if (!ids.contains(session->id()))
                ids.append(session->id());
        }
    }
    QPointer<ChatRoad> self(this);
    closeSessionsInOrder(ids, [self, done] {
        if (self) {
            const QHash<QUuid, ChatViewModel *> chats = std::exchange(self->m_chatViewModels, {});
            for (ChatViewModel *chat : chats)
                chat->deleteLater();
            Q_EMIT self->chatViewModelsChanged();
            Log::line(QStringLiteral("✅ [MainViewModel] All sessions closed and chat view models cleared"));
        }
        if (done)
            done();
    });
}

void ChatRoad::dropChats()
{
    const QHash<QUuid, ChatViewModel *> chats = std::exchange(m_chatViewModels, {});
    for (ChatViewModel *chat : chats)
        chat->deleteLater();
}

void ChatRoad::startSession(const QString &taskId)
{
    if (!m_controlManager)
        return;
    QPointer<ChatRoad> self(this);
    withAccessToken([self, taskId](const std::optional<QString> &token) {
        if (self && self->m_controlManager)
            self->m_controlManager->createSession(taskId, token);
    });
}

void ChatRoad::closeSessionsInOrder(QStringList ids, std::function<void()> done)
{
    if (ids.isEmpty() || !m_controlManager) {
        done();
        return;
    }
    const QString id = ids.takeFirst();
    QPointer<ChatRoad> self(this);
    m_controlManager->closeSession(id, [self, id, ids, done] {
        Log::line(QStringLiteral("🔌 [MainViewModel] Closed session for task: ") + id);
        if (self)
            self->closeSessionsInOrder(ids, done);
        else
            done();
    });
}

ChatViewModel *ChatRoad::chatViewModel(TaskData *task)
{
    const QUuid id = task->id();
    if (ChatViewModel *existing = m_chatViewModels.value(id))
        return existing;
    auto *chat = new ChatViewModel(m_mainContext, task, m_toolClients, this);
    m_chatViewModels.insert(id, chat);
    // A chat nobody shows is let go once nothing is in progress in it (its messages leave the
    // store's memory with it); it is made again, from the store, when it is shown next.
    connect(chat, &ChatViewModel::viewsChanged, this, [this, id] { scheduleChatRelease(id); });
    connect(chat, &ChatViewModel::streamingCompleted, this, [this, id] { scheduleChatRelease(id); });
    Q_EMIT chatViewModelsChanged();
    return chat;
}

void ChatRoad::scheduleChatRelease(const QUuid &id)
{
    // On a later turn, so that a host swapping one view for another keeps the chat.
    QPointer<ChatRoad> self(this);
    MainQueue::post(this, [self, id] {
        if (self)
            self->releaseChatIfUnused(id);
    });
}

void ChatRoad::releaseChatIfUnused(const QUuid &id)
{
    ChatViewModel *chat = m_chatViewModels.value(id);
    if (!chat || chat->viewCount() > 0 || !chat->isIdle() || m_runningQueries.contains(UuidText::toText(id)))
        return;
    m_chatViewModels.remove(id);
    delete chat;
    Q_EMIT chatViewModelsChanged();
}
