/*
 * Turns moments in the app's use into named analytics events, each with a timestamp, and writes a
 * log line for each. Apart from trackStepFamily, every tracker first checks the thread. Off this
 * object's thread it queues a copy of itself there and returns, so the real work and all state
 * changes run on one thread, which the constructor moves to the application thread when the
 * service is built elsewhere. Trackers build their own property map and hand it to send, which
 * merges the caller's properties over it and passes the event to the current AnalyticsClient.
 * Shared state is the client pointer, the session start time and the once-per-session flags of the
 * login and invitation windows, which setup and reset clear.
 */
#include "analytics/AnalyticsService.h"
#include "Platform/ProcessServices.h"
#include "Platform/Analytics/AnalyticsClient.h"
#include "Platform/AppInfo.h"
#include "Platform/Analytics/HttpAnalyticsClient.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Scheduler.h"
#include "Platform/Notifications.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QThread>

namespace {
// Prefix of every log line written here.
const QString kTag = QStringLiteral("[AnalyticsService] ");

// Fixed two decimals plus an s: e.g. 1.234 becomes "1.23s" and 90.5 becomes "90.50s".
QString seconds(double value)
{
    return QString::asprintf("%.2f", value) + u's';
}

// User-perceived characters, as the design counts them.
int characterCount(const QString &text)
{
    // Counts grapheme clusters, not QChars: an e followed by a combining accent, or an emoji
    // stored as a surrogate pair, counts as one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one character; the loop stops when no further boundary
    // is found.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}
}

namespace {
// Slot through which instance() and setInstance() share one AnalyticsService.
ServiceSlot<AnalyticsService> g_slot("AnalyticsService");
}

AnalyticsService &AnalyticsService::instance()
{
    // Hands the slot a factory that builds a default service with its own HTTP client.
    return g_slot.get([] { return new AnalyticsService; });
}

void AnalyticsService::setInstance(AnalyticsService *instance)
{
    // Puts the given service in the same slot that instance() reads.
    g_slot.install(instance);
}

AnalyticsService::AnalyticsService()
{
    // The service owns this HTTP client through m_ownClient. It stays the fallback client that
    // setClient(nullptr) restores.
    auto *client = new HttpAnalyticsClient;
    m_ownClient.reset(client);
    m_client = client;
    // When built on a worker thread, the service and its client are moved to the application
    // thread, so hopToMainThread queues every later call there; with no application object,
    // nothing moves.
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        moveToThread(app->thread());
        client->moveToThread(app->thread());
    }
}

AnalyticsService::~AnalyticsService() = default;

// A null client restores the owned one, and the previous pointer is returned so a caller can put
// it back. A given client is not stored in m_ownClient.
AnalyticsClient *AnalyticsService::setClient(AnalyticsClient *client)
{
    AnalyticsClient *previous = m_client;
    m_client = client ? client : m_ownClient.get();
    return previous;
}

AnalyticsClient *AnalyticsService::client() const
{
    return m_client;
}

// Returns true when the call was queued to this object's thread. The caller must then return; the
// queued copy re-enters the method, where the check is false and the work runs.
bool AnalyticsService::hopToMainThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

double AnalyticsService::timestamp()
{
    // Seconds since 1970 as a double, as the Scheduler reports them; used for every event's
    // timestamp property.
    return Scheduler::instance().nowSecondsSince1970();
}

QString AnalyticsService::describe(const QVariantMap &properties)
{
    // Compact JSON of the properties for log lines, e.g. {"action":"open"}.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact));
}

void AnalyticsService::send(const QString &event, QVariantMap properties, const QVariantMap &callerProperties)
{
    // Caller properties win on a clash: a caller "timestamp" replaces the one the tracker set.
    for (auto it = callerProperties.cbegin(); it != callerProperties.cend(); ++it)
        properties.insert(it.key(), it.value());
    // The merged map goes to whichever client setClient last chose, or to the owned HTTP client.
    m_client->capture(event, properties);
}

// ---- Set-up and the tool runtime's notifications -------------------------------------------

void AnalyticsService::setup()
{
    if (hopToMainThread([this] { setup(); }))
        return;
    observeMCPEvents();
    // Setup starts a new session for the window flags, so the login and invitation windows are
    // tracked again; the observers are added only on the first call.
    m_hasTrackedLoginWindow = false;
    m_hasTrackedInvitationWindow = false;
    const AppInfo &info = AppInfo::instance();
    // Key and host are read from AppInfo under the two names given for each.
    const QString key = info.configured(QStringLiteral("TavoAnalyticsProjectKey"), "TAVO_ANALYTICS_PROJECT_KEY");
    const QString host = info.configured(QStringLiteral("TavoAnalyticsHost"), "TAVO_ANALYTICS_HOST");
    // Both must be non-empty; with either missing, the client is left unconfigured and only a log
    // line is written.
    if (!key.isEmpty() && !host.isEmpty()) {
        m_client->configure(key, host);
        Log::line(kTag + QStringLiteral("Analytics client set up with host: ") + host);
    } else {
        Log::line(kTag + QStringLiteral("Analytics project key or host missing from Info.plist - analytics disabled"));
    }
}

void AnalyticsService::observeMCPEvents()
{
    // Queued like every tracker, so the guard flag below is read and set on one thread only.
    if (hopToMainThread([this] { observeMCPEvents(); }))
        return;
    // Repeated calls, including the one setup makes each time, add no further observers.
    if (m_observingMCPEvents)
        return; // one pair of observers for the life of the process
    m_observingMCPEvents = true;
    // A generic lambda instantiated once per payload type; each instantiation registers one
    // observer, passing this as the observer context.
    const auto observe = [this]<typename Payload>(const QString &prefix) {
        NotificationCenter::defaultCenter().observe<Payload>(this, [this, prefix](const Payload &p) {
            // error_message is always present: an invalid payload value is replaced by an empty
            // string.
            const QVariantMap properties{
                {QStringLiteral("client_name"), p.clientName},
                {QStringLiteral("error_message"), p.errorMessage.isValid() ? p.errorMessage : QVariant(QString())},
            };
            // The event name is the prefix plus the payload's event; e.g. the prefix
            // mcp_client_init_ and the event x give mcp_client_init_x.
            const QString name = prefix + p.event;
            // The event is posted to the main queue and tracked there through trackEvent, which
            // adds the timestamp.
            MainQueue::post(this, [this, name, properties] { trackEvent(name, properties); });
        });
    };
    // One observer per payload type: config reload events get the mcp_config_reload_ prefix, and
    // client init events get mcp_client_init_.
    observe.operator()<PlatformNotifications::MCPConfigReloadEventPayload>(QStringLiteral("mcp_config_reload_"));
    observe.operator()<PlatformNotifications::MCPClientInitEventPayload>(QStringLiteral("mcp_client_init_"));
}

// ---- Lifecycle, sign-in and sign-out -------------------------------------------------------

void AnalyticsService::trackAppLaunch()
{
    if (hopToMainThread([this] { trackAppLaunch(); }))
        return;
    // Marks the session start that trackAppTermination measures from.
    m_sessionStartTime = Scheduler::instance().now();
    // The app version is read from the bundle's short version entry in AppInfo.
    const QVariant entry = AppInfo::instance().value(QStringLiteral("CFBundleShortVersionString"));
    // Only a string entry counts as the version; any other type, or no entry at all, gives
    // "unknown".
    const QString version = entry.typeId() == QMetaType::QString ? entry.toString() : QStringLiteral("unknown");
    send(QStringLiteral("app_launched"), {{QStringLiteral("app_version"), version}, {QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("App launch tracked - version: ") + version);
}

void AnalyticsService::trackAppTermination()
{
    if (hopToMainThread([this] { trackAppTermination(); }))
        return;
    // Without a preceding trackAppLaunch there is no start time, and no event is sent.
    if (!m_sessionStartTime) {
        Log::line(kTag + QStringLiteral("No session start time found - skipping termination tracking"));
        return;
    }
    // Milliseconds from the recorded start to the Scheduler's now, turned into seconds: e.g. 90500
    // ms gives 90.5, logged as 90.50s.
    const double duration = m_sessionStartTime->msecsTo(Scheduler::instance().now()) / 1000.0;
    send(QStringLiteral("app_terminated"),
         {{QStringLiteral("session_duration_seconds"), duration}, {QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("App termination tracked - session duration: ") + seconds(duration));
}

void AnalyticsService::trackLogoutStarted()
{
    if (hopToMainThread([this] { trackLogoutStarted(); }))
        return;
    send(QStringLiteral("logout_started"), {{QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("Logout started tracked"));
}

void AnalyticsService::trackLogoutCompleted(double duration)
{
    if (hopToMainThread([=, this] { trackLogoutCompleted(duration); }))
        return;
    // The duration comes from the caller; nothing here measures the logout.
    send(QStringLiteral("logout_completed"),
         {{QStringLiteral("logout_duration"), duration}, {QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("Logout completed tracked - duration: ") + seconds(duration));
}

void AnalyticsService::trackLoginWindowOpened()
{
    if (hopToMainThread([this] { trackLoginWindowOpened(); }))
        return;
    // Only the first opening per session is sent; setup and reset clear the flag.
    if (m_hasTrackedLoginWindow) {
        Log::line(kTag + QStringLiteral("Login window already tracked this session, skipping"));
        return;
    }
    send(QStringLiteral("login_window_opened"), {{QStringLiteral("timestamp"), timestamp()}}, {});
    m_hasTrackedLoginWindow = true;
    Log::line(kTag + QStringLiteral("Login window opened tracked"));
}

void AnalyticsService::trackLoginWindowClosed()
{
    if (hopToMainThread([this] { trackLoginWindowClosed(); }))
        return;
    // Unlike the opening, every closing is sent.
    send(QStringLiteral("login_window_closed"), {{QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("Login window closed tracked"));
}

void AnalyticsService::trackInvitationWindowOpened()
{
    if (hopToMainThread([this] { trackInvitationWindowOpened(); }))
        return;
    // Same once-per-session rule as the login window, but repeats are skipped without a log line.
    if (m_hasTrackedInvitationWindow)
        return;
    send(QStringLiteral("invitation_window_opened"), {{QStringLiteral("timestamp"), timestamp()}}, {});
    m_hasTrackedInvitationWindow = true;
    Log::line(kTag + QStringLiteral("Invitation window opened tracked"));
}

void AnalyticsService::trackInvitationWindowClosed()
{
    if (hopToMainThread([this] { trackInvitationWindowClosed(); }))
        return;
    // Every closing is sent, as for the login window.
    send(QStringLiteral("invitation_window_closed"), {{QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("Invitation window closed tracked"));
}

void AnalyticsService::trackAuthenticationStarted(const QString &provider)
{
    if (hopToMainThread([=, this] { trackAuthenticationStarted(provider); }))
        return;
    send(QStringLiteral("authentication_started"),
         {{QStringLiteral("provider"), provider}, {QStringLiteral("timestamp"), timestamp()}}, {});
    Log::line(kTag + QStringLiteral("Authentication started tracked - provider: ") + provider);
}

void AnalyticsService::trackAuthenticationSuccess(const QString &provider, std::optional<double> duration)
{
    if (hopToMainThread([=, this] { trackAuthenticationSuccess(provider, duration); }))
        return;
    // duration_seconds is added only when a duration is given, and the log line grows with it; the
    // failure tracker below follows the same rule.
    QVariantMap properties{{QStringLiteral("provider"), provider}, {QStringLiteral("timestamp"), timestamp()}};
    QString line = kTag + QStringLiteral("Authentication success tracked - provider: ") + provider;
    if (duration) {
        properties.insert(QStringLiteral("duration_seconds"), *duration);
        line += QStringLiteral(" - duration: ") + seconds(*duration);
    }
    send(QStringLiteral("authentication_success"), properties, {});
    Log::line(line);
}

void AnalyticsService::trackAuthenticationFailure(const QString &provider, const QString &error,
                                                  std::optional<double> duration)
{
    if (hopToMainThread([=, this] { trackAuthenticationFailure(provider, error, duration); }))
        return;
    QVariantMap properties{{QStringLiteral("provider"), provider},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("timestamp"), timestamp()}};
    // The error text appears in both the event and the log line.
    QString line = kTag + QStringLiteral("Authentication failure tracked - provider: ") + provider
        + QStringLiteral(" - error: ") + error;
    if (duration) {
        properties.insert(QStringLiteral("duration_seconds"), *duration);
        line += QStringLiteral(" - duration: ") + seconds(*duration);
    }
    send(QStringLiteral("authentication_failure"), properties, {});
    Log::line(line);
}

// ---- Interactions and failures ------------------------------------------------------------

void AnalyticsService::trackError(const QString &errorType, const QString &errorDescription, const QString &context,
                                  const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackError(errorType, errorDescription, context, properties); }))
        return;
    // error_message, error_type, context and timestamp come first; caller properties such as an
    // operation or status code are merged over them.
    send(QStringLiteral("error_occurred"),
         {{QStringLiteral("error_message"), errorDescription},
          {QStringLiteral("error_type"), errorType},
          {QStringLiteral("context"), context},
          {QStringLiteral("timestamp"), timestamp()}},
         properties);
    // The log line shows the description and context but not the caller properties.
    Log::line(kTag + QStringLiteral("Error tracked: ") + errorDescription + QStringLiteral(" - context: ") + context);
}

// Each use defines a tracker taking one value and caller properties. The value goes under Key, and
// the log line starts with Head and ends with the properties as JSON.
#define TAVO_SIMPLE_INTERACTION(Operation, Event, Key, Head)                                           \
    void AnalyticsService::Operation(const QString &value, const QVariantMap &properties)              \
    {                                                                                                  \
        if (hopToMainThread([=, this] { Operation(value, properties); }))                              \
            return;                                                                                    \
        send(QStringLiteral(Event), {{QStringLiteral(Key), value}, {QStringLiteral("timestamp"), timestamp()}}, \
             properties);                                                                              \
        Log::line(kTag + QStringLiteral(Head) + value + QStringLiteral(" - properties: ") + describe(properties)); \
    }

// E.g. trackButtonTap("save", {}) sends button_tap with button_name "save" and a timestamp.
TAVO_SIMPLE_INTERACTION(trackButtonTap, "button_tap", "button_name", "Button tap tracked: ")
TAVO_SIMPLE_INTERACTION(trackUserChatSent, "user_chat_sent", "task_id", "User chat tracked - task: ")
TAVO_SIMPLE_INTERACTION(trackStreamStopped, "stream_stopped", "task_id", "Stream stop tracked - task: ")
TAVO_SIMPLE_INTERACTION(trackAIOutputStreamed, "ai_output_streamed", "task_id", "AI output tracked - task: ")
TAVO_SIMPLE_INTERACTION(trackStreamEnded, "stream_ended", "task_id", "Stream end tracked - task: ")
TAVO_SIMPLE_INTERACTION(trackUserQuerySubmitted, "user_query_submitted", "category_title", "User query tracked - category: ")
TAVO_SIMPLE_INTERACTION(trackPanelInteraction, "panel_interaction", "action", "Panel interaction tracked: ")
TAVO_SIMPLE_INTERACTION(trackFlowerInteraction, "flower_interaction", "action", "Flower interaction tracked: ")
TAVO_SIMPLE_INTERACTION(trackCanvasInteraction, "canvas_interaction", "action", "Canvas interaction tracked: ")
TAVO_SIMPLE_INTERACTION(trackAppStoreTabNavigation, "app_store_tab_navigation", "tab_name", "App store tab navigation tracked: ")
TAVO_SIMPLE_INTERACTION(trackAppStoreCategorySelection, "app_store_category_selection", "category_name", "App store category selection tracked: ")

#undef TAVO_SIMPLE_INTERACTION

void AnalyticsService::trackVoiceRecording(const QString &action, std::optional<double> duration,
                                           const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackVoiceRecording(action, duration, properties); }))
        return;
    // The own keys are action and timestamp; duration_seconds joins them only when a duration is
    // given.
    QVariantMap own{{QStringLiteral("action"), action}, {QStringLiteral("timestamp"), timestamp()}};
    QString line = kTag + QStringLiteral("Voice recording tracked: ") + action;
    if (duration) {
        own.insert(QStringLiteral("duration_seconds"), *duration);
        line += QStringLiteral(" - duration: ") + seconds(*duration);
    }
    send(QStringLiteral("voice_recording"), own, properties);
    Log::line(line + QStringLiteral(" - properties: ") + describe(properties));
}

void AnalyticsService::trackTranscriptionInteraction(const QString &action, std::optional<int> wordCount,
                                                     const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackTranscriptionInteraction(action, wordCount, properties); }))
        return;
    QVariantMap own{{QStringLiteral("action"), action}, {QStringLiteral("timestamp"), timestamp()}};
    QString line = kTag + QStringLiteral("Transcription interaction tracked: ") + action;
    // word_count is included only when given; the log prints it as a plain number.
    if (wordCount) {
        own.insert(QStringLiteral("word_count"), *wordCount);
        line += QStringLiteral(" - word count: ") + QString::number(*wordCount);
    }
    send(QStringLiteral("transcription_interaction"), own, properties);
    Log::line(line + QStringLiteral(" - properties: ") + describe(properties));
}

void AnalyticsService::trackAppStoreInteraction(const QString &action, std::optional<QString> appName,
                                                const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackAppStoreInteraction(action, appName, properties); }))
        return;
    QVariantMap own{{QStringLiteral("action"), action}, {QStringLiteral("timestamp"), timestamp()}};
    QString line = kTag + QStringLiteral("App store interaction tracked: ") + action;
    // app_name is sent and logged only when given.
    if (appName) {
        own.insert(QStringLiteral("app_name"), *appName);
        line += QStringLiteral(" - app: ") + *appName;
    }
    send(QStringLiteral("app_store_interaction"), own, properties);
    Log::line(line + QStringLiteral(" - properties: ") + describe(properties));
}

void AnalyticsService::trackAppStoreSearch(const QString &query, std::optional<int> resultCount,
                                           const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackAppStoreSearch(query, resultCount, properties); }))
        return;
    // query_length counts user-perceived characters through characterCount, so it can be smaller
    // than query.size().
    QVariantMap own{{QStringLiteral("query"), query},
                    {QStringLiteral("query_length"), characterCount(query)},
                    {QStringLiteral("timestamp"), timestamp()}};
    QString line = kTag + QStringLiteral("App store search tracked: ") + query;
    // result_count is sent only when known; a count of zero is still sent.
    if (resultCount) {
        own.insert(QStringLiteral("result_count"), *resultCount);
        line += QStringLiteral(" - results: ") + QString::number(*resultCount);
    }
    send(QStringLiteral("app_store_search"), own, properties);
    Log::line(line + QStringLiteral(" - properties: ") + describe(properties));
}

void AnalyticsService::trackAppInstallation(const QString &appName, std::optional<QString> appId,
                                            const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackAppInstallation(appName, appId, properties); }))
        return;
    QVariantMap own{{QStringLiteral("app_name"), appName}, {QStringLiteral("timestamp"), timestamp()}};
    // app_id is optional, and it is left out of the log line even when sent.
    if (appId)
        own.insert(QStringLiteral("app_id"), *appId);
    send(QStringLiteral("app_installation"), own, properties);
    Log::line(kTag + QStringLiteral("App installation tracked: ") + appName + QStringLiteral(" - properties: ")
              + describe(properties));
}

void AnalyticsService::trackAppUninstallation(const QString &appName, std::optional<QString> appId,
                                              const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackAppUninstallation(appName, appId, properties); }))
        return;
    QVariantMap own{{QStringLiteral("app_name"), appName}, {QStringLiteral("timestamp"), timestamp()}};
    if (appId)
        own.insert(QStringLiteral("app_id"), *appId);
    // Installation and uninstallation share the same keys and differ only in event name and log
    // text.
    send(QStringLiteral("app_uninstallation"), own, properties);
    Log::line(kTag + QStringLiteral("App uninstallation tracked: ") + appName + QStringLiteral(" - properties: ")
              + describe(properties));
}

void AnalyticsService::trackAppAuthentication(const QString &appName, std::optional<QString> appId,
                                              const QString &action, const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackAppAuthentication(appName, appId, action, properties); }))
        return;
    QVariantMap own{{QStringLiteral("app_name"), appName},
                    {QStringLiteral("action"), action},
                    {QStringLiteral("timestamp"), timestamp()}};
    if (appId)
        own.insert(QStringLiteral("app_id"), *appId);
    send(QStringLiteral("app_authentication"), own, properties);
    Log::line(kTag + QStringLiteral("App authentication tracked: ") + appName + QStringLiteral(" - action: ") + action
              + QStringLiteral(" - properties: ") + describe(properties));
}

// ---- Onboarding and tutorial ---------------------------------------------------------------

void AnalyticsService::trackStepFamily(Family family, const QString &step, QVariantMap properties,
                                       const QString &line, const std::optional<QString> &email)
{
    // The event name is the family prefix plus the step; e.g. Tutorial with step_back gives
    // tutorial_step_back.
    const QString event = (family == Family::Onboarding ? QStringLiteral("onboarding_") : QStringLiteral("tutorial_")) + step;
    // Does not hop threads itself; the macro-generated callers hop before reaching it, and no
    // caller properties are merged.
    properties.insert(QStringLiteral("timestamp"), timestamp());
    // user_email is added only when an email is given.
    if (email)
        properties.insert(QStringLiteral("user_email"), *email);
    send(event, properties, {});
    // The log line is the family word plus the caller's text, e.g. "Tutorial step back tracked -
    // step: 3 (Intro)".
    Log::line(kTag + (family == Family::Onboarding ? QStringLiteral("Onboarding ") : QStringLiteral("Tutorial ")) + line);
}

namespace {
QString stepText(int number, const QString &name)
{
    // Step number and name for log lines; e.g. 3 and Intro give "3 (Intro)".
    return QString::number(number) + QStringLiteral(" (") + name + u')';
}
}

// Defines six trackers for one family: started, step entered, step completed, step back, completed
// and abandoned. Each hops threads, then passes trackStepFamily the step suffix, its properties
// and its log text.
#define TAVO_STEP_FAMILY(Prefix, FamilyValue)                                                                   \
    void AnalyticsService::track##Prefix##Started(std::optional<QString> email)                                  \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##Started(email); }))                                       \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("started"), {},                                              \
                        QStringLiteral("started tracked") + (email ? QStringLiteral(" - email: ") + *email : QString()), \
                        email);                                                                                  \
    }                                                                                                            \
    void AnalyticsService::track##Prefix##StepEntered(int stepNumber, const QString &stepName, std::optional<QString> email) \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##StepEntered(stepNumber, stepName, email); }))             \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("step_entered"),                                             \
                        {{QStringLiteral("step_number"), stepNumber}, {QStringLiteral("step_name"), stepName}},  \
                        QStringLiteral("step entered tracked - step: ") + stepText(stepNumber, stepName), email); \
    }                                                                                                            \
    void AnalyticsService::track##Prefix##StepCompleted(int stepNumber, const QString &stepName, double duration, \
                                                        std::optional<QString> email)                            \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##StepCompleted(stepNumber, stepName, duration, email); })) \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("step_completed"),                                           \
                        {{QStringLiteral("step_number"), stepNumber},                                            \
                         {QStringLiteral("step_name"), stepName},                                                \
                         {QStringLiteral("duration_seconds"), duration}},                                        \
                        QStringLiteral("step completed tracked - step: ") + stepText(stepNumber, stepName)       \
                            + QStringLiteral(" - duration: ") + seconds(duration),                               \
                        email);                                                                                  \
    }                                                                                                            \
    void AnalyticsService::track##Prefix##StepBack(int stepNumber, const QString &stepName, std::optional<QString> email) \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##StepBack(stepNumber, stepName, email); }))                \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("step_back"),                                                \
                        {{QStringLiteral("step_number"), stepNumber}, {QStringLiteral("step_name"), stepName}},  \
                        QStringLiteral("step back tracked - step: ") + stepText(stepNumber, stepName), email);   \
    }                                                                                                            \
    void AnalyticsService::track##Prefix##Completed(int totalSteps, double totalDuration, std::optional<QString> email) \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##Completed(totalSteps, totalDuration, email); }))          \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("completed"),                                                \
                        {{QStringLiteral("total_duration_seconds"), totalDuration},                              \
                         {QStringLiteral("total_steps"), totalSteps}},                                           \
                        QStringLiteral("completed tracked - duration: ") + seconds(totalDuration)                \
                            + QStringLiteral(" - steps: ") + QString::number(totalSteps),                        \
                        email);                                                                                  \
    }                                                                                                            \
    void AnalyticsService::track##Prefix##Abandoned(int stepNumber, const QString &stepName, double totalDuration, \
                                                    std::optional<QString> email)                                \
    {                                                                                                            \
        if (hopToMainThread([=, this] { track##Prefix##Abandoned(stepNumber, stepName, totalDuration, email); })) \
            return;                                                                                              \
        trackStepFamily(FamilyValue, QStringLiteral("abandoned"),                                                \
                        {{QStringLiteral("abandoned_at_step"), stepNumber},                                      \
                         {QStringLiteral("abandoned_at_step_name"), stepName},                                   \
                         {QStringLiteral("total_duration_seconds"), totalDuration}},                             \
                        QStringLiteral("abandoned tracked - step: ") + stepText(stepNumber, stepName)            \
                            + QStringLiteral(" - duration: ") + seconds(totalDuration),                          \
                        email);                                                                                  \
    }

// The two expansions give the trackOnboarding and trackTutorial method sets, which differ only in
// their event and log prefixes.
TAVO_STEP_FAMILY(Onboarding, Family::Onboarding)
TAVO_STEP_FAMILY(Tutorial, Family::Tutorial)

#undef TAVO_STEP_FAMILY

void AnalyticsService::trackOnboardingValidationError(int stepNumber, const QString &stepName,
                                                      const QString &errorMessage, std::optional<QString> email)
{
    if (hopToMainThread([=, this] { trackOnboardingValidationError(stepNumber, stepName, errorMessage, email); }))
        return;
    // Onboarding only; built here rather than through trackStepFamily, with the same timestamp and
    // optional user_email keys.
    QVariantMap properties{{QStringLiteral("step_number"), stepNumber},
                           {QStringLiteral("step_name"), stepName},
                           {QStringLiteral("error_message"), errorMessage},
                           {QStringLiteral("timestamp"), timestamp()}};
    if (email)
        properties.insert(QStringLiteral("user_email"), *email);
    // No caller properties are merged for this event.
    send(QStringLiteral("onboarding_step_validation_error"), properties, {});
    Log::line(kTag + QStringLiteral("Onboarding validation error tracked - step: ") + stepText(stepNumber, stepName)
              + QStringLiteral(" - error: ") + errorMessage);
}

// ---- Generic event, identity and reset -----------------------------------------------------

void AnalyticsService::trackEvent(const QString &eventName, const QVariantMap &properties)
{
    if (hopToMainThread([=, this] { trackEvent(eventName, properties); }))
        return;
    // Bypasses send: the timestamp is inserted after the copy, so it replaces any caller
    // timestamp, the reverse of send's rule.
    QVariantMap merged = properties;
    merged.insert(QStringLiteral("timestamp"), timestamp());
    m_client->capture(eventName, merged);
    // The log line shows the properties as given, without the added timestamp.
    Log::line(kTag + QStringLiteral("Event tracked: ") + eventName + QStringLiteral(" - properties: ") + describe(properties));
}

void AnalyticsService::identifyUser(const QString &distinctId)
{
    if (hopToMainThread([=, this] { identifyUser(distinctId); }))
        return;
    // The distinct id goes straight to the current client.
    m_client->identify(distinctId);
    Log::line(kTag + QStringLiteral("User identified: ") + distinctId);
}

void AnalyticsService::reset()
{
    if (hopToMainThread([this] { reset(); }))
        return;
    // Clears the client's state and both window flags, so the next login or invitation window
    // opening is sent again; the session start time is kept.
    m_client->reset();
    m_hasTrackedLoginWindow = false;
    m_hasTrackedInvitationWindow = false;
    Log::line(kTag + QStringLiteral("Analytics reset completed"));
}
