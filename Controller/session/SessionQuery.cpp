/*
 * Runs one query of a session as a chain of asynchronous phases. It waits for or renews the
 * connection, sends the user message with the available client names, then reads the answer stream
 * in passes. Within a pass, chunks are scanned for the thinking and answer markers and routed to
 * the callbacks. A pass ends at an end-of-message chunk or at the stream's end; its buffered text
 * must then parse as a JSON array of objects whose items select tools, run tool calls or check
 * responses. Every path ends in end(), which stops waits and connections, calls `finished` and
 * hands the query back to the session.
 */
#include "Controller/session/SessionQuery.h"

#include "Platform/Log.h"
#include "Controller/session/MessageStream.h"
#include "Platform/Scheduler.h"
#include "Controller/session/Session.h"
#include "Controller/session/WebSocketManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

const QString SessionQuery::kError = QStringLiteral("Error:");
const QString SessionQuery::kMcpRequest = QStringLiteral("MCP_REQUEST:");
const QString SessionQuery::kEndOfMessage = QStringLiteral("END_OF_MESSAGE");
const QString SessionQuery::kThinkingStart = QStringLiteral("ST_OF_TNK_STR");
const QString SessionQuery::kThinkingEnd = QStringLiteral("ED_OF_TNK_STR");
const QString SessionQuery::kAnswerStart = QStringLiteral("ST_OF_MSG_STR");
const QString SessionQuery::kAnswerEnd = QStringLiteral("ED_OF_MSG_STR");
const QString SessionQuery::kOverloadedText = QStringLiteral("💔 AI server is overloaded. Type 'Retry' to continue.");
const QString SessionQuery::kConnectionLostText =
    QStringLiteral("Network Error: 💔 Connection lost. Please check your network and try again.");
const QString SessionQuery::kCancelledText = QStringLiteral("⏹️ Task cancelled by user");
const QString SessionQuery::kReconnectFailedText =
    QStringLiteral("Failed to reconnect. Please check your network connection and try again.");

// For message "timeout" this gives "Network Error: 💔 timeout. Please check your network and try
// again.".
QString SessionQuery::networkErrorText(const QString &message)
{
    return QStringLiteral("Network Error: 💔 ") + message + QStringLiteral(". Please check your network and try again.");
}

QString SessionQuery::errorText(const QString &message)
{
    return QStringLiteral("💔 Error: ") + message;
}

namespace {
// Process-wide limits, atomic so setStreamLimits can change them from any thread. Queries read
// them when they use them.
std::atomic<qint64> g_maxPassBytes{SessionQuery::kMaxPassBytes};
std::atomic<int> g_idleLimitMs{SessionQuery::kIdleLimitMs};

// A plain substring test. errorStep passes lower-cased text and lower-case words, which makes the
// match case-insensitive in effect.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *w : words)
        if (text.contains(QStringView(w)))
            return true;
    return false;
}

// An empty array counts as an array of objects.
bool isArrayOfObjects(const QJsonValue &v)
{
    if (!v.isArray())
        return false;
    for (const QJsonValue &e : v.toArray())
        if (!e.isObject())
            return false;
    return true;
}

// The strings of a JSON array of strings; none when it is anything else.
std::optional<QStringList> stringList(const QJsonValue &v)
{
    // An empty array gives an empty list, not nullopt.
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            return std::nullopt;
        list << e.toString();
    }
    return list;
}

QString compact(const QJsonObject &o)
{
    // Used only to put a tool call into a log line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
}

// The query is a child of its session, so the session's destruction also deletes a query that
// end() has not yet scheduled for deletion. The id is copied so that logs and id comparisons do
// not need the session.
SessionQuery::SessionQuery(Session *session, const QString &query, bool htmlOutput, const QueryCallbacks &callbacks,
                           std::function<void()> finished)
    : QObject(session)
    , m_session(session)
    , m_sessionId(session->id())
    , m_query(query)
    , m_htmlOutput(htmlOutput)
    , m_callbacks(callbacks)
    , m_finished(std::move(finished))
{
}

SessionQuery::~SessionQuery() = default;

// Hands the callbacks out once. After this, streamEnd here does nothing, so whoever took them owes
// the caller the single onStreamEnd. A second call, or a call after streamEnd, returns empty
// callbacks.
QueryCallbacks SessionQuery::takeCallbacks()
{
    if (m_streamEndCalled)
        return {};
    m_streamEndCalled = true; // whoever holds them now ends the query for the caller
    return std::exchange(m_callbacks, QueryCallbacks{});
}

// ---- callbacks: each runs to its end before the query goes on -------------------------------

void SessionQuery::output(const QString &text)
{
    // Each of these helpers skips an unset callback. Because end() clears m_callbacks, calls after
    // the end reach nobody.
    if (m_callbacks.onOutput)
        m_callbacks.onOutput(text);
}

void SessionQuery::channelText(const QString &text)
{
    if (m_callbacks.onChannelText)
        m_callbacks.onChannelText(text);
    else
        output(text);
}

void SessionQuery::thinking(const QString &text)
{
    if (m_callbacks.onThinking)
        m_callbacks.onThinking(text);
}

void SessionQuery::thinkingComplete()
{
    if (m_callbacks.onThinkingComplete)
        m_callbacks.onThinkingComplete();
}

void SessionQuery::streamEnd()
{
    // One end per query, however it ends.
    if (m_streamEndCalled)
        return;
    m_streamEndCalled = true;
    // Copied before the call, so the callback can end the query, which clears m_callbacks, without
    // destroying the function that is running.
    if (auto end = m_callbacks.onStreamEnd)
        end();
}

// ---- preparing ------------------------------------------------------------------------------

void SessionQuery::start()
{
    // Bumps the session's generation, so checkResponses can tell responses to earlier queries'
    // tool calls from this query's own.
    Session *s = m_session;
    s->m_isCancelled = false;
    m_generation = ++s->m_currentTaskGeneration;
    m_phase = Phase::Connecting;
    // A cancel requested before start ends the query here, before any connecting.
    if (cancelled())
        return endCancelled();
    prepareConnection();
}

void SessionQuery::prepareConnection()
{
    Session *s = m_session;
    m_phase = Phase::Connecting;
    // While another connect is under way, this query waits for connectionSettled or for the
    // loop-time limit, whichever comes first. Each path disconnects the other.
    if (s->m_connecting) {
        // The initialization (or another reconnect) is connecting this id: wait for it rather
        // than connect a second time.
        m_waitConnection = connect(s, &Session::connectionSettled, this, [this] {
            // The wait is torn down first, then the whole check runs again, because the settled
            // connection may be usable or may still need renewing.
            QObject::disconnect(m_waitConnection);
            m_wait.stop();
            if (cancelled())
                return endCancelled();
            prepareConnection();
        });
        m_wait.start(Session::connectionWaitLimitMs(), this, [this] {
            QObject::disconnect(m_waitConnection);
            // The true flag marks the session for reconnection, so the next query renews the
            // connection.
            endWithText(kConnectionLostText, true);
        });
        return;
    }
    WebSocketManager *w = s->webSocketManager();
    // A connection the service dropped while we were idle counts as gone.
    const bool renew = !w->isConnected(m_sessionId) || s->needsReconnection() || !w->isUsable(m_sessionId);
    // The recheck happens once per query: the second time through, after the zero-delay turn, this
    // branch is skipped.
    if (!renew && !m_connectionRechecked) {
        // It may have ended while the main thread was held (a long layout), its close not read
        // yet: the loop reads what waits on the socket before the query trusts it.
        m_connectionRechecked = true;
        // A zero delay gives the event loop one turn. isEnded covers a query that was ended, by
        // cancel or by the session's close, during that turn.
        Scheduler::instance().singleShot(0, this, [this] {
            if (isEnded())
                return;
            if (cancelled())
                return endCancelled();
            prepareConnection();
        });
        return;
    }
    if (!renew)
        return waitForInitialization();
    QPointer<SessionQuery> self(this);
    // The QPointer covers a query deleted before the reconnect completes; isEnded covers one that
    // has already ended.
    s->reconnect([self](bool ok) {
        if (!self || self->isEnded())
            return;
        if (!ok) {
            // Busy has not been set yet in this phase, so the text, the stream end and end() are
            // all that is needed.
            self->channelText(kReconnectFailedText);
            self->streamEnd();
            return self->end();
        }
        // Clears the flag after a good reconnect, so the next query does not renew again.
        self->m_session->setNeedsReconnection(false);
        if (self->cancelled())
            return self->endCancelled();
        self->waitForInitialization();
    });
}

void SessionQuery::waitForInitialization()
{
    WebSocketManager *w = m_session->webSocketManager();
    // Already initialized: the query is sent at once and no wait is armed.
    if (w->isInitialized(m_sessionId))
        return sendQuery();
    m_phase = Phase::WaitingForInitialization;
    Log::line(QStringLiteral("⏳ [Session] Waiting for proper initialization to complete for session ") + m_sessionId);
    // The signal fires for every session of the manager; only this query's id ends the wait.
    m_waitConnection = connect(w, &WebSocketManager::sessionInitialized, this, [this](const QString &id) {
        if (id == m_sessionId)
            initializationWaitOver(true);
    });
    // Expiry reports "not initialized", which ends the query as a lost connection unless a cancel
    // is pending.
    m_wait.start(Session::connectionWaitLimitMs(), this, [this] { initializationWaitOver(false); });
}

void SessionQuery::initializationWaitOver(bool initialized)
{
    // Only the first of the triggers counts: the signal, the deadline, or requestCancel's posted
    // wake-up. Later ones find the phase changed and return.
    if (m_phase != Phase::WaitingForInitialization)
        return;
    QObject::disconnect(m_waitConnection);
    m_wait.stop();
    // Cancel is checked before the result, so a cancel woken through here ends as cancelled, not
    // as a lost connection.
    if (cancelled())
        return endCancelled();
    if (!initialized) {
        Log::line(QStringLiteral("⚠️ [Session] Connection not ready in time for session ") + m_sessionId);
        return endWithText(kConnectionLostText, true);
    }
    Log::line(QStringLiteral("✅ [Session] Proper initialization completed for session ") + m_sessionId);
    sendQuery();
}

void SessionQuery::sendQuery()
{
    m_phase = Phase::Sending;
    // Busy is set only once the query really goes out. Every ending path clears it again.
    m_session->setBusy(true);
    // The message goes out only after the client names arrive. A cancel in between ends the query
    // without sending anything.
    m_session->mcpManager()->availableClientNames(this, [this](const QStringList &names) {
        if (cancelled())
            return endCancelled();
        const QString list = Session::nameList(names);
        Log::line(QStringLiteral("[Session] runTask: Available MCP Clients: ") + list);
        Log::line(QStringLiteral("💭 [Session] About to send user query for session ") + m_sessionId);
        m_session->webSocketManager()->sendUserMessage(m_query + QStringLiteral("Available MCP Clients: ") + list,
                                                       m_sessionId, m_htmlOutput);
        // Reading starts right after sending. Each pass fetches its stream anew.
        startPass();
    });
}

// Affects queries from then on. The idle limit is read only when a deadline starts, so a deadline
// already running keeps its old limit.
void SessionQuery::setStreamLimits(qint64 maxPassBytes, int idleLimitMs)
{
    g_maxPassBytes.store(maxPassBytes);
    g_idleLimitMs.store(idleLimitMs);
}

// ---- passes ---------------------------------------------------------------------------------

void SessionQuery::startPass()
{
    if (cancelled())
        return endCancelled();
    // A pass is one JSON batch, so it starts with an empty buffer and fresh marker state.
    m_buffer.clear();
    m_thinkingStarted = m_thinkingComplete = m_answerStreaming = m_answerComplete = false;
    m_toolsRegisteredInPass = false;
    // Drops any link to an earlier stream, so an old stream can no longer pump this query.
    QObject::disconnect(m_streamConnection);
    // Fetched anew on each pass, so a pass after a reconnect reads the stream the manager holds
    // now.
    m_stream = m_session->webSocketManager()->messageStream(m_sessionId);
    if (!m_stream) {
        Log::line(QStringLiteral("⚠️ [Session] No message stream available for session ") + m_sessionId);
        return endWithText(kConnectionLostText, true);
    }
    m_phase = Phase::Reading;
    m_streamConnection = connect(m_stream.get(), &MessageStream::readable, this, &SessionQuery::pump);
    armIdleTimer();
    // This first pump drains chunks that were queued before the connection was made, because
    // `readable` does not fire again for them.
    pump();
}

void SessionQuery::resumeReading()
{
    // A tool completion can arrive after the query has ended; then nothing resumes.
    if (m_phase == Phase::Ended)
        return;
    // Continues the same pass after tool selection: the buffer and the marker state are kept.
    m_phase = Phase::Reading;
    armIdleTimer();
    pump();
}

// One deadline per pass, not one per message: a message only counts it from zero again. It
// counts the time the loop ran: while a long layout holds the main thread, nothing is read, and
// the service is not silent for that.
void SessionQuery::armIdleTimer()
{
    if (m_idle.isRunning())
        return m_idle.restart();
    const qint64 limit = g_idleLimitMs.load();
    // Expiry acts only in Reading. If tool selection holds the phase at Working, the deadline can
    // expire with no effect, and resumeReading then starts a new one. A 30000 ms limit reads as
    // "no message for 30 s".
    m_idle.start(limit, this, [this, limit] {
        if (m_phase == Phase::Reading)
            giveUpStream(QStringLiteral("no message for %1 s").arg(limit / 1000.0));
    });
}

void SessionQuery::cancelIdleTimer()
{
    m_idle.stop();
}

void SessionQuery::giveUpStream(const QString &why)
{
    Log::line(QStringLiteral("⚠️ [Session] Giving up the answer stream of session %1: %2").arg(m_sessionId, why));
    cancelIdleTimer();
    QObject::disconnect(m_streamConnection);
    // Abandoning discards the unread rest, so no later query on this connection reads this answer.
    if (m_stream)
        m_stream->abandon();
    // The true flag makes the next query renew the connection.
    endWithText(kConnectionLostText, true);
}

void SessionQuery::pump()
{
    // Callbacks inside handleChunk, and startPass after an empty batch, can call pump again; the
    // outer loop picks up the work instead of nesting.
    if (m_pumping)
        return; // the running loop picks the new chunk up
    m_pumping = true;
    // Keeps the stream alive even if the connection is replaced under a callback.
    const std::shared_ptr<MessageStream> stream = m_stream;
    while (m_phase == Phase::Reading) {
        if (cancelled()) {
            endCancelled();
            break;
        }
        if (stream->hasChunk()) {
            // Every chunk restarts the idle count for this pass.
            armIdleTimer();
            handleChunk(stream->take());
            continue;
        }
        if (stream->atEnd()) {
            // An overflowed stream ends as a lost connection. Any other ended stream closes the
            // pass with whatever has been buffered.
            if (stream->isOverflowed()) {
                giveUpStream(QStringLiteral("its unread messages passed %1 bytes").arg(MessageStream::maxQueuedBytes()));
                break;
            }
            endPass();
            continue; // an empty batch starts the next pass right here
        }
        break; // wait for `readable`
    }
    m_pumping = false;
}

void SessionQuery::handleChunk(const QString &chunk)
{
    // The error and tool-request prefixes are tested before the end-of-message marker, so such a
    // chunk never ends the pass, even if it contains that marker.
    if (chunk.startsWith(kError))
        return errorStep(chunk);
    if (chunk.startsWith(kMcpRequest))
        return toolSelectionRequest(chunk.mid(kMcpRequest.size()));
    if (chunk.contains(kEndOfMessage))
        return endPass();
    // Buffer plus chunk are counted in UTF-16 bytes. With a 1000-byte limit, a 400-character
    // buffer and a 101-character chunk give 1002 bytes, so the stream is given up.
    if ((m_buffer.size() + chunk.size()) * qsizetype(sizeof(QChar)) > g_maxPassBytes.load())
        return giveUpStream(QStringLiteral("the pass holds more than %1 bytes").arg(g_maxPassBytes.load()));
    m_buffer += chunk;
    // The chunk is buffered whole, markers included, for endPass's JSON parse, and it is scanned
    // separately for visible text.
    thinkingAndAnswerSteps(chunk);
}

void SessionQuery::errorStep(const QString &chunk)
{
    // Truncated to kMaxErrorChars before it is logged, classified and shown.
    const QString message = Log::truncated(chunk.mid(kError.size()), kMaxErrorChars);
    Log::line(QStringLiteral("[Session] Error detected: ") + message);
    const QString lower = message.toLower();
    // Network words win: a message that contains both "timeout" and "rate limit" is a network
    // error and flags reconnection.
    const bool network = containsAny(lower, {u"network", u"connection", u"timeout", u"unreachable"});
    const bool overload =
        !network && containsAny(lower, {u"overload", u"rate limit", u"too many requests", u"quota exceeded", u"capacity"});
    m_session->setBusy(false);
    if (network) {
        m_session->setNeedsReconnection(true);
        channelText(networkErrorText(message));
    } else if (overload) {
        channelText(kOverloadedText);
    } else {
        channelText(errorText(message));
    }
    streamEnd();
    end();
}

void SessionQuery::thinkingAndAnswerSteps(const QString &c)
{
    // Thinking.
    const qsizetype thinkStart = c.indexOf(kThinkingStart);
    // A thinking start counts only until thinking is complete in this pass. If kThinkingEnd is in
    // the same chunk, the text up to it goes to onThinking.
    if (thinkStart >= 0 && !m_thinkingComplete) {
        const QString after = c.mid(thinkStart + kThinkingStart.size());
        const qsizetype thinkEnd = after.indexOf(kThinkingEnd);
        if (thinkEnd >= 0) {
            // The whole thinking in one chunk: it is complete, or the answer would never show.
            thinkingComplete();
            thinking(after.left(thinkEnd));
            m_thinkingStarted = false;
            m_thinkingComplete = true;
        } else {
            thinking(after);
            m_thinkingStarted = true;
        }
    } else if (thinkStart < 0 && m_thinkingStarted && !m_thinkingComplete) {
        // Thinking opened in an earlier chunk continues here until a chunk carries kThinkingEnd.
        const qsizetype thinkEnd = c.indexOf(kThinkingEnd);
        if (thinkEnd >= 0) {
            thinkingComplete();
            thinking(c.left(thinkEnd));
            m_thinkingStarted = false;
            m_thinkingComplete = true;
        } else {
            thinking(c);
        }
    } else if (thinkStart >= 0 && m_thinkingComplete) {
        // A thinking start after completion only sets the flag. No branch above clears it again in
        // this pass, so all answer output is held back until the next pass.
        m_thinkingStarted = true;
    }

    // Answer.
    const qsizetype answerStart = c.indexOf(kAnswerStart);
    // While thinking is open or the answer is complete, nothing is output. An answer start seen
    // meanwhile only marks the answer as streaming, so later chunks are shown once thinking
    // closes.
    if (m_answerComplete || m_thinkingStarted) {
        if (answerStart >= 0)
            m_answerStreaming = true;
        return;
    }
    if (answerStart < 0 && !m_answerStreaming)
        return; // text outside any marked part is never shown
    if (answerStart >= 0) {
        const QString after = c.mid(answerStart + kAnswerStart.size());
        const qsizetype answerEnd = after.indexOf(kAnswerEnd);
        if (answerEnd >= 0) {
            // Start and end in one chunk: the text between them, and the answer is complete.
            output(after.left(answerEnd));
            m_answerStreaming = false;
            m_answerComplete = true;
        } else {
            output(after);
            m_answerStreaming = true;
        }
    } else if (c.contains(kThinkingEnd)) {
        m_answerStreaming = true;
    } else if (const qsizetype answerEnd = c.indexOf(kAnswerEnd); answerEnd >= 0) {
        // Output stops before kAnswerEnd. Text after it in the chunk is not shown, and the answer
        // counts as complete for this pass.
        output(c.left(answerEnd));
        m_answerStreaming = false;
        m_answerComplete = true;
    } else {
        output(c);
    }
}

void SessionQuery::toolSelectionRequest(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A malformed or unrecognised request is ignored. The phase is still Reading, so pump simply
    // goes on.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return;
    const QJsonObject request = doc.object();
    if (!request.value(QStringLiteral("output")).isString())
        return;
    const QString kind = request.value(QStringLiteral("output")).toString();
    // A complex request only logs; tool selection then comes from the batch's mcp_request items.
    if (kind == QLatin1String("complex")) {
        Log::line(QStringLiteral("Complex output, enabling thinking"));
        return;
    }
    if (kind != QLatin1String("trivial"))
        return;
    Log::line(QStringLiteral("Trivial output, skipping tool selection"));
    const auto clients = stringList(request.value(QStringLiteral("selected_clients")));
    if (!clients)
        return;
    Log::line(QStringLiteral("Selected clients from MCP_REQUEST json: ") + Session::nameList(*clients));
    // Working stops pump's loop until the tools are registered. Chunks that arrive meanwhile wait
    // in the stream.
    m_phase = Phase::Working;
    QPointer<SessionQuery> self(this);
    m_session->getClientTools(*clients, [self](const QList<SessionClientTool> &tools) {
        if (!self || self->isEnded())
            return;
        if (!tools.isEmpty()) {
            self->m_session->webSocketManager()->registerClientTools(tools, self->m_sessionId);
            // Set only when tools came back. handleBatch then skips non-complex selections for
            // this pass.
            self->m_toolsRegisteredInPass = true;
        }
        self->resumeReading();
    });
}

void SessionQuery::endPass()
{
    // The stream stays unlinked while the batch runs; startPass links it again.
    QObject::disconnect(m_streamConnection);
    cancelIdleTimer();
    m_phase = Phase::Working;
    Log::line(QStringLiteral("Going to process the toolcall: ") + Log::content(m_buffer, 4000));
    const QByteArray bytes = m_buffer.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Anything but an array of objects ends the query as a lost connection. This includes an empty
    // buffer, which fails to parse.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || !isArrayOfObjects(doc.array())) {
        Log::line(QStringLiteral("⚠️ [Session] Failed to parse response JSON for session ") + m_sessionId);
        Log::debug(QStringLiteral("🔍 Raw string: ") + Log::content(m_buffer, 4000));
        Log::line(QStringLiteral("📦 UTF-8 encoded data:\n%1 bytes").arg(bytes.size()));
        return endWithText(kConnectionLostText, true);
    }
    const QJsonArray batch = doc.array();
    // An empty array [] starts the next pass with no reply. Inside pump this continues the same
    // loop.
    if (batch.isEmpty())
        return startPass();
    handleBatch(batch);
}

void SessionQuery::handleBatch(const QJsonArray &batch)
{
    m_batch = batch;
    // A selection already made by a trivial MCP_REQUEST in this pass counts for the whole batch.
    m_toolsSelected = m_toolsRegisteredInPass;
    // Starts true, so a batch of only tool items leads to another pass. Unknown items can turn it
    // off.
    m_goOn = true;
    runBatchItem(0);
}

void SessionQuery::runBatchItem(int index)
{
    // A loop for the items decided at once; items that wait on the tool runtime continue it
    // from their completion.
    for (; index < m_batch.size(); ++index) {
        const QJsonObject item = m_batch.at(index).toObject();
        const QJsonValue selection = item.value(QStringLiteral("mcp_request"));
        if (selection.isObject()) {
            const QJsonObject request = selection.toObject();
            const QJsonValue out = request.value(QStringLiteral("output"));
            const QString kind = out.isString() ? out.toString() : QStringLiteral("invalid");
            const QStringList clients = stringList(request.value(QStringLiteral("selected_clients"))).value_or(QStringList());
            // Once tools are selected, only a complex selection may register more; other
            // selections are skipped.
            if (kind != QLatin1String("complex") && m_toolsSelected)
                continue;
            // A missing or malformed client list reads as empty and is skipped.
            if (clients.isEmpty())
                continue;
            Log::line(QStringLiteral("Selected clients from thinking: ") + Session::nameList(clients));
            QPointer<SessionQuery> self(this);
            // The completion resumes the loop at the next item. It marks tools as selected even
            // when none came back.
            m_session->getClientTools(clients, [self, index](const QList<SessionClientTool> &tools) {
                if (!self || self->isEnded())
                    return;
                if (!tools.isEmpty())
                    self->m_session->webSocketManager()->registerClientTools(tools, self->m_sessionId);
                self->m_toolsSelected = true;
                self->runBatchItem(index + 1);
            });
            return;
        }
        const QJsonValue calls = item.value(QStringLiteral("toolcall"));
        if (isArrayOfObjects(calls)) {
            QPointer<SessionQuery> self(this);
            // After tool calls another pass always follows, to read the service's reply to the
            // responses.
            runToolCalls(calls.toArray(), [self, index] {
                if (!self || self->isEnded())
                    return;
                self->m_goOn = true;
                self->runBatchItem(index + 1);
            });
            return;
        }
        const QJsonValue responses = item.value(QStringLiteral("toolcall_responses"));
        if (isArrayOfObjects(responses)) {
            // Responses are only bookkeeping and are decided at once, so the loop continues
            // inline.
            checkResponses(responses.toArray());
            m_goOn = true;
            continue;
        }
        // An item of no known kind ends the query only once this pass's answer is complete. Order
        // matters: for [{} , {toolcall:[...]}] the later tool item sets m_goOn back to true.
        if (m_answerComplete) {
            Log::line(QStringLiteral("✅ [Session] No more tool calls, finishing for session ") + m_sessionId);
            m_goOn = false;
        }
    }
    if (m_goOn)
        startPass();
    else
        closingStep();
}

void SessionQuery::runToolCalls(const QJsonArray &calls, std::function<void()> done)
{
    Log::line(QStringLiteral("🛠️ [Session] Processing %1 tool calls for task generation %2 in session %3")
                  .arg(calls.size())
                  .arg(m_generation)
                  .arg(m_sessionId));
    // Shared because every completion in the chain appends to the same list.
    auto responses = std::make_shared<QList<SessionToolResponse>>();
    auto step = std::make_shared<std::function<void(int)>>();
    QPointer<SessionQuery> self(this);
    // One call at a time, in order; the responses go out together in one "tool" frame.
    *step = [self, calls, responses, done, weakStep = std::weak_ptr<std::function<void(int)>>(step)](int k) {
        if (!self || self->isEnded())
            return;
        Session *s = self->m_session;
        // After the last call, all responses go out together. An empty toolcall array sends an
        // empty list at once.
        if (k == calls.size()) {
            Log::line(QStringLiteral("📤 [Session] Sending tool responses for session ") + self->m_sessionId);
            s->webSocketManager()->sendToolResponses(*responses, self->m_sessionId);
            return done();
        }
        const QJsonObject call = calls.at(k).toObject();
        Log::line(QStringLiteral("🔄 [Session] Handling tool call for session ") + self->m_sessionId + QStringLiteral(": ")
                  + Log::content(compact(call)));
        if (call.value(QStringLiteral("id")).isString()) {
            const QString id = call.value(QStringLiteral("id")).toString();
            // Records the id under this query's generation, so checkResponses can match the
            // service's response later.
            s->m_activeToolCalls.insert(id, self->m_generation);
            Log::line(QStringLiteral("🔄 [Session] Registered toolcall %1 with generation %2").arg(id).arg(self->m_generation));
        }
        if (call.value(QStringLiteral("name")).isString())
            self->output(QStringLiteral("TOOL_CALL_START:") + call.value(QStringLiteral("name")).toString());
        // output runs the caller's callback, which may cancel or end the query, so the guard is
        // repeated before the tool runs.
        if (!self || self->isEnded())
            return;
        // The strong reference taken here lives only in the pending completion.
        auto next = weakStep.lock();
        // Calls run one at a time, so completion order is call order and the responses keep the
        // order of the calls.
        s->handleToolRequest(call.toVariantMap(), [responses, next, k](const SessionToolResponse &response) {
            responses->append(response);
            if (next)
                (*next)(k + 1);
        });
    };
    // The chain keeps itself alive through the pending completion that holds `next`.
    (*step)(0);
}

void SessionQuery::checkResponses(const QJsonArray &responses)
{
    Session *s = m_session;
    int current = 0;
    for (const QJsonValue &value : responses) {
        const QJsonObject e = value.toObject();
        // A response without a string id counts as current.
        if (!e.value(QStringLiteral("id")).isString()) {
            ++current;
            continue;
        }
        const QString id = e.value(QStringLiteral("id")).toString();
        // The id is taken out of the table, so a second response with the same id finds -1 and
        // counts as old.
        const int stored = s->m_activeToolCalls.contains(id) ? s->m_activeToolCalls.take(id) : -1;
        if (stored == m_generation) {
            Log::line(QStringLiteral("✅ [Session] Processing valid toolcall response %1 for generation %2").arg(id).arg(m_generation));
            ++current;
        } else {
            Log::line(QStringLiteral("🗑️ [Session] Ignoring toolcall response %1 from old generation %2, current: %3")
                          .arg(id)
                          .arg(stored)
                          .arg(m_generation));
        }
    }
    // Only logs; the batch goes on either way.
    if (current == 0 && !responses.isEmpty())
        Log::line(QStringLiteral("🚫 [Session] All %1 toolcall responses were from old generations").arg(responses.size()));
}

// ---- endings --------------------------------------------------------------------------------

void SessionQuery::closingStep()
{
    m_session->setBusy(false);
    streamEnd();
    end();
}

void SessionQuery::endWithText(const QString &text, bool needsReconnection)
{
    m_session->setBusy(false);
    if (needsReconnection)
        m_session->setNeedsReconnection(true);
    channelText(text);
    streamEnd();
    end();
}

void SessionQuery::endCancelled()
{
    m_session->setBusy(false);
    channelText(kCancelledText);
    streamEnd();
    end();
}

void SessionQuery::requestCancel()
{
    // Runs at most once per query, and never after the end.
    if (m_phase == Phase::Ended || m_cancelRequested)
        return;
    m_cancelRequested = true;
    // The rest of this answer is stale: nobody reads it after us.
    QObject::disconnect(m_streamConnection);
    if (m_stream)
        m_stream->abandon();
    // The query notices on its next step; wake it now where it only waits.
    QPointer<SessionQuery> self(this);
    // The wake-up is posted, not run inline, so the query does not re-enter itself from the
    // canceller's call stack. Other phases notice the cancel at their next check.
    MainQueue::post(this, [self] {
        if (!self)
            return;
        // pump checks for a cancel before anything else, so it ends the query as cancelled even
        // though the stream is now abandoned.
        if (self->m_phase == Phase::Reading)
            self->pump();
        else if (self->m_phase == Phase::WaitingForInitialization)
            self->initializationWaitOver(false);
    });
}

void SessionQuery::end()
{
    // end() is idempotent: every ending path calls it, and only the first one counts.
    if (m_phase == Phase::Ended)
        return;
    m_phase = Phase::Ended;
    QObject::disconnect(m_streamConnection);
    QObject::disconnect(m_waitConnection);
    m_wait.stop();
    cancelIdleTimer();
    // Callbacks are cleared before `finished` runs, so nothing from this query reaches the caller
    // after it has been told the query ended.
    m_callbacks = {};
    // Exchanged out, so `finished` runs at most once even if it re-enters the query.
    if (auto finished = std::exchange(m_finished, {}))
        finished();
    Q_EMIT ended();
    // Skipped when the session pointer is null; otherwise the session learns the query has ended.
    if (m_session)
        m_session->queryEnded(this);
    // Deleted later, not now, because end() is often called from inside this query's own methods,
    // such as pump's loop, which still run after it returns.
    deleteLater();
}
