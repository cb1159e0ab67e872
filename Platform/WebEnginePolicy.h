#pragma once
#include <QString>

class QProcessEnvironment;

// Whether and how the web engine may run in this process, from the effective user and the
// environment. Web pages and generated documents are untrusted (an answer that prompt injection
// shaped among them), and the engine's sandbox cannot run for the root user: as root, a renderer
// bug would run code as root with nothing to escape. So as root no web engine starts unless the
// user chose to run it without its sandbox, with Qt's own switch: QTWEBENGINE_DISABLE_SANDBOX=1,
// or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS. Whoever switches the sandbox off also gets
// JavaScript without its JIT (--js-flags=--jitless), which removes most renderer bugs that matter.
//
// Qt switches the sandbox off whenever QTWEBENGINE_DISABLE_SANDBOX is set, whatever its value;
// only "1" counts as the choice here, and any other value leaves the environment.
struct WebEnginePolicy {
    enum class Engine {
        Sandboxed,   // the engine runs with its sandbox
        Unsandboxed, // the user switched the sandbox off: it runs without, JavaScript without JIT
        Off,         // no web engine process starts; web content is shown as text
    };
    Engine engine = Engine::Sandboxed;
    // QTWEBENGINE_DISABLE_SANDBOX holds something other than "1" and must leave the environment.
    bool dropSandboxSwitch = false;
    // The QTWEBENGINE_CHROMIUM_FLAGS the engine must see; null: leave the variable as it is.
    QString chromiumFlags;

    bool webContentAllowed() const { return engine != Engine::Off; }

    // Pure: the same answer for the same effective user and environment. Deciding again over an
    // environment changed as asked gives the same engine and asks for no further change.
    static WebEnginePolicy decide(unsigned effectiveUserId, const QProcessEnvironment &environment);
    // decide() for this process as it is now.
    static WebEnginePolicy ofThisProcess();
};
