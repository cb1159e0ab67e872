/*
 * Decides from the effective user and the environment whether the web engine runs sandboxed, runs
 * unsandboxed or stays off, and which environment changes that needs. ofThisProcess passes the
 * real process values to decide.
 */
#include "Platform/WebEnginePolicy.h"

#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <unistd.h>

namespace {
const QString kSandboxSwitch = QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX");
const QString kChromiumFlags = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
const QString kJitless = QStringLiteral("--js-flags=--jitless");

// The engine's own switch, as its command line takes it: one or two dashes, any value.
bool isNoSandbox(const QString &flag)
{
    // Example: "--no-sandbox=1" gives the name "no-sandbox" and matches. "no-sandbox" with no dash
    // does not match, and neither does "---no-sandbox", which leaves "-no-sandbox" after two
    // dashes are removed.
    QString name = flag.section(QLatin1Char('='), 0, 0);
    if (name.startsWith(QLatin1String("--")))
        name.remove(0, 2);
    else if (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    else
        return false;
    return name == QLatin1String("no-sandbox");
}
}

WebEnginePolicy WebEnginePolicy::decide(unsigned effectiveUserId, const QProcessEnvironment &environment)
{
    WebEnginePolicy policy;
    const bool switchSet = environment.contains(kSandboxSwitch);
    const bool switchChosen = switchSet && environment.value(kSandboxSwitch) == QLatin1String("1");
    policy.dropSandboxSwitch = switchSet && !switchChosen;
    const QString flags = environment.value(kChromiumFlags);
    const QStringList words = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool flagChosen = std::any_of(words.cbegin(), words.cend(), isNoSandbox);

    // Example: flags "--foo" become "--foo --js-flags=--jitless". When the flags already end in
    // that word, chromiumFlags stays null, so deciding again asks for no change.
    if (switchChosen || flagChosen) {
        policy.engine = Engine::Unsandboxed;
        // Last of its kind on the engine's command line, so it wins over an earlier --js-flags.
        if (words.isEmpty() || words.last() != kJitless)
            policy.chromiumFlags = flags.isEmpty() ? kJitless : flags + QLatin1Char(' ') + kJitless;
    } else if (effectiveUserId == 0) {
        policy.engine = Engine::Off;
    }
    return policy;
}

WebEnginePolicy WebEnginePolicy::ofThisProcess()
{
    return decide(::geteuid(), QProcessEnvironment::systemEnvironment());
}
