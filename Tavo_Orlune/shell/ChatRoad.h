#pragma once
#include "chat/ToolClientLookup.h"
#include "Platform/Store/PersistentModel.h"
#include "Controller/session/QueryCallbacks.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class AccessTokenProvider;
class ChatViewModel;
class ControlManager;
class ModelContext;
class TaskData;

// The chat road: a message or a first query becomes a session command whose streamed answer
// reaches the task's chat; the task's stream status follows the answer to its end. Keeps one
// chat state per open task chat and lets a chat go once nobody shows it and nothing is in
// progress in it. Main thread only.
class ChatRoad : public QObject {
    Q_OBJECT
public:
    // controlManager none: no session channel (every query fails); tokenProvider none: sessions
    // get no token.
    ChatRoad(ModelContext *mainContext, ControlManager *controlManager, AccessTokenProvider *tokenProvider,
             ToolClientLookup toolClients = ToolClientLookup(), QObject *parent = nullptr);
    ~ChatRoad() override;

    const QHash<QUuid, ChatViewModel *> &chatViewModels() const { return m_chatViewModels; }
    // The task's chat state, made on first use.
    ChatViewModel *chatViewModel(TaskData *task);

    // source is the "source" of the usage event.
    void handleChatMessage(const QString &message, TaskData *task, const QString &source, bool htmlOutput);
    void runTaskWithChat(const QString &message, TaskData *task, bool htmlOutput);
    void stopStreaming(TaskData *task);
    // Starts the task's session in the background (once its token is there).
    void startSession(const QString &taskId);
    // Closes the session of every open chat and every other session of the registry, then
    // drops the chat states; done runs when all are closed.
    void closeAllSessions(std::function<void()> done = {});
    // Drops every chat state at once, without a change signal.
    void dropChats();

Q_SIGNALS:
    void chatViewModelsChanged();

private:
    enum class QueryKind { ChatMessage, FirstQuery };
    struct QueryState;

    TaskData *resolveTask(const PersistentIdentifier &id) const;
    TaskData *resolveWithFallback(TaskData *task) const;
    void saveStatus(const QString &successLine, const QString &failurePrefix);
    void startQuery(const QString &message, TaskData *task, bool htmlOutput, QueryKind kind);
    void runTaskWithSession(const QString &taskId, const QString &message, bool htmlOutput, const QueryCallbacks &callbacks,
                            std::function<void(const QString &)> onError);
    void ensureSession(const QString &taskId, std::function<void()> then);
    void withAccessToken(std::function<void(const std::optional<QString> &)> then);
    void streamEnded(const PersistentIdentifier &taskModelId, const QString &taskId, QPointer<ChatViewModel> chat,
                     const std::shared_ptr<QueryState> &state);
    void queryFailed(const PersistentIdentifier &taskModelId, const QString &taskId, QPointer<ChatViewModel> chat,
                     const QString &error, const QString &operation, const std::shared_ptr<QueryState> &state);
    // Whether the query is the task's newest (the one whose reply the chat shows).
    bool isCurrentQuery(const QString &taskId, const std::shared_ptr<QueryState> &state) const;
    void scheduleChatRelease(const QUuid &id);
    void releaseChatIfUnused(const QUuid &id);
    void markFailedById(const QString &taskId);
    void closeSessionsInOrder(QStringList ids, std::function<void()> done);

    ModelContext *m_mainContext;
    ControlManager *m_controlManager;
    AccessTokenProvider *m_tokenProvider;
    ToolClientLookup m_toolClients;
    QHash<QUuid, ChatViewModel *> m_chatViewModels;
    QHash<QString, std::shared_ptr<QueryState>> m_runningQueries;
};
