/*
 * Builds a MainViewModel for tests from fakes and an in-memory store, capturing log lines and
 * analytics events while the fixture lives; vm stays empty until make() is called.
 */
#pragma once
#include "analytics/AnalyticsService.h"
#include "FakeAudioCaptureBackend.h"
#include "FakeToolRuntime.h"
#include "FakeWindows.h"
#include "Platform/Log.h"
#include "Platform/Store/ModelContainer.h"
#include "Platform/Store/ModelContext.h"
#include "RecordingAnalyticsClient.h"
#include "model/SharedModelContainer.h"
#include "shell/KeyboardEventMonitor.h"
#include "shell/ChatRoad.h"
#include "shell/MainViewModel.h"
#include "shell/WindowRouter.h"
#include "voice/AudioManagerService.h"
#include "voice/GroqService.h"

#include <QStringList>

// A coordinator over an in-memory store, the real recorder with a scripted backend, recorded
// analytics and recording window managers.
struct CoordinatorFixture {
    // A function-local static, so the log lines of every fixture go to one list, which each new
    // fixture clears.
    static QStringList &log()
    {
        static QStringList lines;
        return lines;
    }
    static void capture(const QString &line) { log().append(line); }

    RecordingAnalyticsClient analytics;
    ModelContainer container{ModelStore::schema(), ModelConfiguration{QString(), true}};
    AudioManagerService audio{std::make_unique<FakeAudioCaptureBackend>(),
                              std::make_unique<GroqService>(QStringLiteral("https://speech.invalid/openai/v1/audio/transcriptions"))};
    FakeToolRuntime tools;
    FakeWindowFactory windows;
    std::unique_ptr<MainViewModel> vm;

    CoordinatorFixture()
    {
        // The sink and the analytics client are global and point at this fixture until its
        // destructor unsets them.
        log().clear();
        Log::setSink(&capture);
        AnalyticsService::instance().setClient(&analytics);
    }
    ~CoordinatorFixture()
    {
        // The view model goes first, while the sink and the client are still set, so what it logs
        // or tracks while ending is still captured.
        vm.reset();
        AnalyticsService::instance().setClient(nullptr);
        Log::setSink(nullptr);
    }
    MainViewModel &make()
    {
        MainViewModel::Services s;
        s.audioService = &audio;
        s.toolRuntime = &tools;
        s.windows = &windows;
        s.makeKeyboardMonitor = [] { return new KeyboardEventMonitor(std::vector<ModifierEventSource *>{}, nullptr); };
        // A second make() replaces the earlier view model and destroys it.
        vm = std::make_unique<MainViewModel>(&container, s);
        return *vm;
    }
    ModelContext *context() { return container.mainContext(); }
};
