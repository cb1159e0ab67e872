// Round-trip time of tools/call "echo" against the reference "everything" MCP server over
// standard input/output: our client, then the reference TypeScript SDK client against the
// same server in the same run. Prints both medians and 95th percentiles and their ratio.
#include "Platform/ManagedProcess.h"
#include "Controller/mcp/McpClient.h"
#include "Controller/mcp/StdioTransport.h"
#include "Platform/ProcessServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace {
// Number of timed samples per client. main rejects any run whose sample count differs, so a client
// that stops early gives no figures at all.
constexpr int kCalls = 2000;
// Untimed calls made first by both clients; the reference script gets this count and kCalls as
// arguments so both runs match.
constexpr int kWarmup = 100;

// Nearest-rank percentile over a sorted copy: index = round(p × (n − 1)). With 2000 samples, p =
// 0.5 gives 999.5 + 0.5, which is index 1000, and p = 0.95 gives 1899.05 + 0.5, truncated to 1899.
// An empty list gives 0.
double percentile(QList<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    if (samples.isEmpty())
        return 0;
    const qsizetype index = std::min<qsizetype>(samples.size() - 1, qsizetype(p * double(samples.size() - 1) + 0.5));
    return samples[index];
}

// TAVO_NPM_DIR wins when it is set and non-empty; otherwise the npm folder beside the executable's
// folder is used, so an executable in /x/bin looks in /x/npm.
QString npmDir()
{
    const QString env = qEnvironmentVariable("TAVO_NPM_DIR");
    return env.isEmpty() ? QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../npm")) : env;
}

// Pumps the event loop in slices of at most 50 ms until done() holds. It returns false once more
// than timeoutMs has passed. The client's callbacks arrive through event processing, so without
// this loop they would never run.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Returns an empty list on any failure: the process does not start, the connect fails or is not
// answered in 30 s, or a call fails or is not answered. main reports that as a failed run.
QList<double> runOurs(const QString &node, const QString &server)
{
    ManagedProcess process;
    process.start(node, {server, QStringLiteral("stdio")});
    if (!process.waitForStarted())
        return {};
    McpClient client(QStringLiteral("bench"), QStringLiteral("1.0.0"));
    bool connected = false, failed = false;
    // The connect callback sets one of two flags, so the wait below ends on success or on failure,
    // whichever comes first.
    client.connectTransport(new StdioTransport(process.process()), [&](McpResult<QJsonObject> r) {
        connected = r.ok();
        failed = !r.ok();
    });
    if (!waitFor([&] { return connected || failed; }, 30000) || failed)
        return {};
    QList<double> samples;
    for (int i = 0; i < kWarmup + kCalls; ++i) {
        bool answered = false, ok = false;
        QElapsedTimer timer;
        // Each sample runs from just before callTool until waitFor sees the answer flag, so it
        // includes the event-loop wakeup as well as the stdio round trip.
        timer.start();
        // The message carries the call's index, so no two requests are the same.
        client.callTool(QStringLiteral("echo"), QJsonObject{{QStringLiteral("message"), QStringLiteral("ping %1").arg(i)}},
                         [&](McpResult<mcp::CallToolResult> r) {
                             answered = true;
                             ok = r.ok();
                         });
        if (!waitFor([&] { return answered; }, 30000) || !ok)
            return {};
        // Only calls after the warm-up are kept, so a complete run holds exactly kCalls samples.
        if (i >= kWarmup)
            samples << timer.nsecsElapsed() / 1e6;
    }
    // The client disconnects before the server process is stopped, with a 2000 ms limit for the
    // stop.
    client.disconnect();
    process.stopAndWait(2000);
    return samples;
}

// Runs the reference client script under node. It must exit with 0 and print one JSON object whose
// samplesMs array holds the timings. A timeout, a non-zero exit or unreadable JSON leaves an empty
// list.
QList<double> runReference(const QString &node, const QString &server)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // NODE_PATH lets the script resolve the SDK from the npm folder's node_modules.
    env.insert(QStringLiteral("NODE_PATH"), npmDir() + QStringLiteral("/node_modules"));
    process.setProcessEnvironment(env);
    // The script's stderr goes straight to ours, while stdout is kept whole for the JSON parse
    // below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(node, {QStringLiteral(TAVO_BENCH_SOURCE_DIR "/reference-client.cjs"), server,
                         QString::number(kCalls), QString::number(kWarmup)});
    // 600000 ms is a ten-minute limit for the whole reference run.
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return {};
    const QJsonArray array = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value(QLatin1String("samplesMs")).toArray();
    QList<double> samples;
    for (const QJsonValue &v : array)
        samples << v.toDouble();
    return samples;
}
}

int main(int argc, char **argv)
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    QCoreApplication app(argc, argv);
    // node is looked up on PATH; an empty result means it was not found.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString server = npmDir() + QStringLiteral("/node_modules/@modelcontextprotocol/server-everything/dist/index.js");
    if (node.isEmpty() || !QFileInfo::exists(server)) {
        std::fprintf(stderr, "needs node and the npm test programs in %s (run the test command first)\n", qPrintable(npmDir()));
        return 1;
    }
    const QList<double> ours = runOurs(node, server);
    const QList<double> reference = runReference(node, server);
    // Both runs must deliver exactly kCalls samples, or no ratio is printed.
    if (ours.size() != kCalls || reference.size() != kCalls) {
        std::fprintf(stderr, "a run failed (ours %lld samples, reference %lld)\n", qlonglong(ours.size()), qlonglong(reference.size()));
        return 1;
    }
    const double oursMedian = percentile(ours, 0.5), oursP95 = percentile(ours, 0.95);
    const double refMedian = percentile(reference, 0.5), refP95 = percentile(reference, 0.95);
    std::printf("tools/call echo over stdio, %d calls each (after %d warm-up calls)\n", kCalls, kWarmup);
    std::printf("ours:      median %.3f ms, p95 %.3f ms\n", oursMedian, oursP95);
    std::printf("reference: median %.3f ms, p95 %.3f ms (TypeScript SDK client)\n", refMedian, refP95);
    // A ratio above 1 means our client is slower than the reference at that percentile.
    std::printf("ratio ours/reference: median %.2f, p95 %.2f\n", oursMedian / refMedian, oursP95 / refP95);
    return 0;
}
