/*
 * Stores one chat message as a PersistentModel linked to its TaskData by a single to-one
 * relationship. Which fields matter depends on the kind of message. Each of the four static makers
 * takes its own group of fields: the user text; the assistant title, status and steps; the HTML;
 * or the tool name, output and client name. Every field is a Qt property with a change signal, and
 * the task link has taskChanged.
 */
#pragma once
#include "Platform/Store/PersistentModel.h"
#include "model/ChatMessageTypes.h"

#include <QDateTime>
#include <QUuid>
#include <optional>

// Only a pointer to TaskData is used here.
class TaskData;

// One message of a task's chat: the user's text, an assistant reply, one tool call's output or
// one generated HTML document. A chat is its task's messages ordered by timestamp.
class ChatMessageData : public PersistentModel {
    Q_OBJECT
    Q_PROPERTY(QString sender READ sender WRITE setSender NOTIFY senderChanged)
    Q_PROPERTY(MessageType messageType READ messageType WRITE setMessageType NOTIFY messageTypeChanged)
    Q_PROPERTY(std::optional<QString> userTextMessage READ userTextMessage WRITE setUserTextMessage NOTIFY userTextMessageChanged)
    Q_PROPERTY(QDateTime timestamp READ timestamp WRITE setTimestamp NOTIFY timestampChanged)
    Q_PROPERTY(std::optional<QString> aiActionTitle READ aiActionTitle WRITE setAiActionTitle NOTIFY aiActionTitleChanged)
    Q_PROPERTY(std::optional<QString> aiFinalReplyText READ aiFinalReplyText WRITE setAiFinalReplyText NOTIFY aiFinalReplyTextChanged)
    Q_PROPERTY(std::optional<QString> aiThinkingContent READ aiThinkingContent WRITE setAiThinkingContent NOTIFY aiThinkingContentChanged)
    Q_PROPERTY(std::optional<AIReplyStatus> aiReplyStatus READ aiReplyStatus WRITE setAiReplyStatus NOTIFY aiReplyStatusChanged)
    Q_PROPERTY(std::optional<QString> htmlContent READ htmlContent WRITE setHtmlContent NOTIFY htmlContentChanged)
    Q_PROPERTY(std::optional<QString> toolResponseContent READ toolResponseContent WRITE setToolResponseContent NOTIFY toolResponseContentChanged)
    Q_PROPERTY(std::optional<QString> toolName READ toolName WRITE setToolName NOTIFY toolNameChanged)
    Q_PROPERTY(std::optional<QString> clientDisplayName READ clientDisplayName WRITE setClientDisplayName NOTIFY clientDisplayNameChanged)
    Q_PROPERTY(std::optional<QList<AIReplyStep>> aiReplySteps READ aiReplySteps WRITE setAiReplySteps NOTIFY aiReplyStepsChanged)
public:
    // Thirteen entries, one for each Q_PROPERTY and in the same order; the task link is not an
    // attribute but the lone Relationship entry.
    enum Attribute { AttributeSender, AttributeMessageType, AttributeUserTextMessage, AttributeTimestamp, AttributeAiActionTitle, AttributeAiFinalReplyText, AttributeAiThinkingContent, AttributeAiReplyStatus, AttributeHtmlContent, AttributeToolResponseContent, AttributeToolName, AttributeClientDisplayName, AttributeAiReplySteps };
    Q_ENUM(Attribute)
    enum Relationship { RelationshipTask };
    Q_ENUM(Relationship)

    // The four kinds of message. Each links the message to its task, which puts it into the
    // task's context when the task has one; the caller saves.
    static ChatMessageData *withUserTextMessage(const QString &sender, const QString &userTextMessage, const QDateTime &timestamp, TaskData *task);
    // Title, status and steps may each be absent; aiFinalReplyText and aiThinkingContent are
    // parameters of no maker, so a caller gives them through their setters.
    static ChatMessageData *withAiActionTitle(const QString &sender, const std::optional<QString> &aiActionTitle,
                                              const std::optional<AIReplyStatus> &aiReplyStatus,
                                              const std::optional<QList<AIReplyStep>> &aiReplySteps, const QDateTime &timestamp, TaskData *task);
    // Unlike the user-text and assistant makers, it takes no sender.
    static ChatMessageData *withHtmlContent(const std::optional<QString> &htmlContent, const QDateTime &timestamp, TaskData *task);
    // Takes no sender either; the tool name, output and client name may each be absent.
    static ChatMessageData *withToolResponseContent(const std::optional<QString> &toolName, const std::optional<QString> &toolResponseContent,
                                                    const std::optional<QString> &clientDisplayName, const QDateTime &timestamp, TaskData *task);

    static const EntityDescription &staticEntityDescription();
    const EntityDescription &entityDescription() const override { return staticEntityDescription(); }

    QString sender() const;
    void setSender(const QString &value);
    MessageType messageType() const;
    void setMessageType(MessageType  value);
    std::optional<QString> userTextMessage() const;
    void setUserTextMessage(const std::optional<QString> &value);
    // The key the chat is ordered by, so changing it moves the message within its task's chat.
    QDateTime timestamp() const;
    void setTimestamp(const QDateTime &value);
    std::optional<QString> aiActionTitle() const;
    void setAiActionTitle(const std::optional<QString> &value);
    std::optional<QString> aiFinalReplyText() const;
    void setAiFinalReplyText(const std::optional<QString> &value);
    std::optional<QString> aiThinkingContent() const;
    void setAiThinkingContent(const std::optional<QString> &value);
    // std::nullopt means no status at all, which differs from every AIReplyStatus value.
    std::optional<AIReplyStatus> aiReplyStatus() const;
    void setAiReplyStatus(const std::optional<AIReplyStatus> &value);
    std::optional<QString> htmlContent() const;
    void setHtmlContent(const std::optional<QString> &value);
    std::optional<QString> toolResponseContent() const;
    void setToolResponseContent(const std::optional<QString> &value);
    std::optional<QString> toolName() const;
    void setToolName(const std::optional<QString> &value);
    std::optional<QString> clientDisplayName() const;
    void setClientDisplayName(const std::optional<QString> &value);
    // An absent list and an empty list are distinct values.
    std::optional<QList<AIReplyStep>> aiReplySteps() const;
    void setAiReplySteps(const std::optional<QList<AIReplyStep>> &value);
    // Read and written as RelationshipTask, the class's only relationship.
    TaskData *task() const;
    void setTask(TaskData *value);

Q_SIGNALS:
    void senderChanged();
    void messageTypeChanged();
    void userTextMessageChanged();
    void timestampChanged();
    void aiActionTitleChanged();
    void aiFinalReplyTextChanged();
    void aiThinkingContentChanged();
    void aiReplyStatusChanged();
    void htmlContentChanged();
    void toolResponseContentChanged();
    void toolNameChanged();
    void clientDisplayNameChanged();
    void aiReplyStepsChanged();
    // Pairs with the task relationship, while the thirteen signals above pair with the attributes.
    void taskChanged();

protected:
    void attributeDidChange(int index) override;
    // Hook for relationship changes; RelationshipTask is the only index this class names.
    void relationshipDidChange(int index) override;

private:
    // Private, so outside code makes messages through the four makers.
    ChatMessageData();
};
