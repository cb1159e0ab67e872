/*
 * Checks a JSON update feed over HTTP and reports what it found to the log, to listeners and to
 * the user. checkForUpdates and checkForUpdatesInBackground both go through startCheck, which lets
 * only one check run at a time. check fetches the feed within size and time limits, and evaluate
 * turns the reply body into a Result. report logs that Result, emits checkFinished and, when the
 * check was asked for or an update exists, shows a prompt whose Download button opens the feed's
 * link.
 */
#include "Platform/Updater/SoftwareUpdater.h"
#include "Platform/AppInfo.h"
#include "Platform/Log.h"
#include "Platform/ModalPrompt.h"
#include "Platform/Settings.h"
#include "Platform/UrlOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "Platform/HttpExchange.h"
#include "Platform/OutsideAddress.h"
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QVersionNumber>

namespace {
// Limits handed to HttpExchange for the feed: 64 × 1024 = 65536 reply bytes, and 30000 ms for the
// whole exchange.
constexpr qint64 kMaxFeedBytes = 64 * 1024;
constexpr int kTimeoutMs = 30000;
}

SoftwareUpdater::SoftwareUpdater(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this)) {}

SoftwareUpdater::~SoftwareUpdater() = default;

void SoftwareUpdater::start()
{
    m_started = true;
}

bool SoftwareUpdater::automaticallyChecksForUpdates() const
{
    // Off unless it was turned on; the value lives in Settings under automaticChecksKey().
    return Settings::instance().boolValue(automaticChecksKey(), false);
}

void SoftwareUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    Settings::instance().setValue(automaticChecksKey(), on);
}

QUrl SoftwareUpdater::feedUrl() const
{
    return QUrl(AppInfo::instance().configured(QStringLiteral("TavoUpdateFeedURL"), "TAVO_UPDATE_FEED_URL"));
}

// A JSON error, a document that is not an object, or a version that is not purely numeric fails
// the whole feed. A missing or refused "url" only leaves downloadUrl invalid. Example: feed
// version "1.10" against a current "1.9" compares segment by segment, 10 > 9, and gives
// UpdateAvailable.
SoftwareUpdater::Result SoftwareUpdater::evaluate(const QByteArray &body, const QString &currentVersion)
{
    Result result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    const QString version = doc.object().value(QStringLiteral("version")).toString();
    // Purely numeric ("1.2.3"): the version is shown to the user, and fromString alone would
    // accept "1.2<anything>".
    static const QRegularExpression numeric(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,5}$"));
    // "1.2.3" matches the pattern; "v1.2" or "1.2.3-beta" does not, which leaves latest null and
    // makes the feed count as unreadable. The pattern allows one to six parts of at most nine
    // digits each.
    const QVersionNumber latest = numeric.match(version).hasMatch() ? QVersionNumber::fromString(version) : QVersionNumber();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() || latest.isNull()) {
        result.outcome = Outcome::Failed;
        result.error = QStringLiteral("The update feed could not be read.");
        return result;
    }
    result.latestVersion = version;
    const QUrl url(doc.object().value(QStringLiteral("url")).toString());
    if (OutsideAddress::check(url, QStringLiteral("update download")))
        result.downloadUrl = url;
    result.outcome = QVersionNumber::compare(latest, QVersionNumber::fromString(currentVersion)) > 0 ? Outcome::UpdateAvailable
                                                                                                   : Outcome::UpToDate;
    return result;
}

void SoftwareUpdater::check(std::function<void(const Result &)> done)
{
    const QUrl url = feedUrl();
    // A refused feed address ends the check with a default Result before any request is made; done
    // then runs before check() returns.
    if (!OutsideAddress::check(url, QStringLiteral("update feed"))) {
        done(Result{});
        return;
    }
    HttpExchange::Request request;
    request.method = "GET";
    request.url = url;
    request.maxReplyBytes = kMaxFeedBytes;
    request.totalTimeoutMs = kTimeoutMs;
    // The feed carries no credential and may move to a download host.
    request.redirectsAnywhere = true;
    HttpExchange::send(*m_network, request, this, [done](const HttpExchange::Outcome &outcome) {
        Result result;
        // Only a 2xx HTTP reply is evaluated. Any other status, a transport failure or a non-HTTP
        // outcome becomes Failed, with a text that says which of these it was.
        if (outcome.kind == HttpExchange::Outcome::Kind::Http && outcome.status >= 200 && outcome.status < 300) {
            result = evaluate(outcome.body, AppInfo::instance().version());
        } else {
            result.outcome = Outcome::Failed;
            result.error = outcome.kind == HttpExchange::Outcome::Kind::Http
                               ? QStringLiteral("The update feed answered with status %1.").arg(outcome.status)
                               : outcome.kind == HttpExchange::Outcome::Kind::Transport ? outcome.error
                                                                                        : QStringLiteral("The update feed did not answer over HTTP.");
        }
        done(result);
    });
}

void SoftwareUpdater::checkForUpdates()
{
    startCheck(true);
}

void SoftwareUpdater::checkForUpdatesInBackground()
{
    startCheck(false);
}

// One check at a time; a request while one runs is dropped.
void SoftwareUpdater::startCheck(bool userInitiated)
{
    // m_checking is cleared only when the check's callback runs; until then every new request is
    // dropped.
    if (m_checking)
        return;
    m_checking = true;
    // The reply can arrive after the updater is deleted; the guarded pointer makes the callback do
    // nothing in that case.
    QPointer<SoftwareUpdater> self(this);
    check([self, userInitiated](const Result &r) {
        if (!self)
            return;
        self->m_checking = false;
        self->report(r, userInitiated);
    });
}

void SoftwareUpdater::report(const Result &result, bool userInitiated)
{
    switch (result.outcome) {
    case Outcome::UpdateAvailable:
        Log::line(QStringLiteral("ℹ️ [Updater] Version ") + result.latestVersion + QStringLiteral(" is available"));
        break;
    case Outcome::UpToDate:
        Log::line(QStringLiteral("ℹ️ [Updater] Up to date"));
        break;
    case Outcome::Failed:
        Log::line(QStringLiteral("⚠️ [Updater] Update check failed: ") + result.error);
        break;
    case Outcome::NotConfigured:
        Log::line(QStringLiteral("ℹ️ [Updater] No update feed configured"));
        break;
    }
    Q_EMIT checkFinished(result, userInitiated);
    // A background check stays silent unless an update is available; a check the user started
    // always shows a prompt.
    if (!userInitiated && result.outcome != Outcome::UpdateAvailable)
        return;
    PromptRequest prompt;
    prompt.title = QStringLiteral("Software Update");
    switch (result.outcome) {
    case Outcome::UpdateAvailable:
        prompt.text = QStringLiteral("Tavo Orlune %1 is available. You have %2.").arg(result.latestVersion, AppInfo::instance().version());
        // Without a usable download link the prompt keeps the buttons PromptRequest starts with,
        // and the callback below opens nothing.
        if (result.downloadUrl.isValid()) {
            prompt.buttons = {QStringLiteral("Download"), QStringLiteral("Later")};
            prompt.cancelIndex = 1;
        }
        break;
    case Outcome::UpToDate:
        prompt.text = QStringLiteral("You're up to date. Tavo Orlune %1 is the newest version.").arg(AppInfo::instance().version());
        break;
    case Outcome::Failed:
        prompt.style = PromptRequest::Style::Warning;
        prompt.text = QStringLiteral("Checking for updates failed: %1").arg(result.error);
        break;
    case Outcome::NotConfigured:
        prompt.text = QStringLiteral("This build has no update feed to check.");
        break;
    }
    const QUrl download = result.downloadUrl;
    // Choice 0 is the Download button. The link is captured by value, so the answer does not read
    // the updater.
    ModalPrompt::askAsync(prompt, this, [download](int choice) {
        if (choice == 0 && download.isValid())
            UrlOpener::open(download);
    });
}
