/*
 * Test doubles for the coordinator's window ports. FakeWindowFactory hands out fakes that share
 * one FakeWindowLog and keeps a pointer to each, so a test can read the order of calls and set the
 * flags the coordinator reads back. FakeWindow holds the calls common to every port, and each
 * subclass adds its own port's calls, logging the actions and storing what the setters are given.
 */
#pragma once
#include "shell/CoordinatorWindows.h"

#include <QStringList>

// Window managers that only record what the coordinator asks of them, in one shared log
// ("panel.show", "flower.baseHide", ...), and keep a visible flag, a window and a hiding flag
// the test can set.
struct FakeWindowLog {
    QStringList calls;
    // Entries read who.what, for example panel.show or factory.canvas.
    void add(const QString &who, const QString &what) { calls << who + QLatin1Char('.') + what; }
};

// Port is the window interface being faked and must declare each method overridden below.
template<class Port>
class FakeWindow : public Port {
public:
    FakeWindow(FakeWindowLog *log, QString name) : m_log(log), m_name(std::move(name)) {}
    bool visible = false;
    QWidget *widget = nullptr;
    bool hiding = false;
    // The getters only answer the public fields, so a test sets directly the state it wants the
    // coordinator to see.
    bool isWindowVisible() const override { return visible; }
    QWidget *window() const override { return widget; }
    bool isHiding() const override { return hiding; }
    void show() override { m_log->add(m_name, "show"); visible = true; }
    void hide() override { m_log->add(m_name, "hide"); visible = false; }
    // baseHide and cleanup log under their own names but clear visible just as hide does.
    void baseHide() override { m_log->add(m_name, "baseHide"); visible = false; }
    void cleanup() override { m_log->add(m_name, "cleanup"); visible = false; }

protected:
    FakeWindowLog *m_log;
    QString m_name;
};

class FakePanel : public FakeWindow<PanelWindowPort> {
public:
    using FakeWindow::FakeWindow;
    MainViewModel *mainViewModel = nullptr;
    // Setters store their value without logging, so only actions appear in the log.
    void setMainViewModel(MainViewModel *m) override { mainViewModel = m; }
    void releaseContent() override { m_log->add(m_name, "releaseContent"); }
};

class FakeFlower : public FakeWindow<FlowerWindowPort> {
public:
    using FakeWindow::FakeWindow;
    // flagVisible is kept apart from visible: setIsVisible changes only flagVisible, while
    // showFlowerWindow sets both.
    bool flagVisible = false;
    bool recording = false;
    bool isVisible() const override { return flagVisible; }
    void setIsVisible(bool v) override { flagVisible = v; }
    bool isRecording() const override { return recording; }
    void showFlowerWindow() override { m_log->add(m_name, "showFlowerWindow"); flagVisible = true; visible = true; }
    // In this class only stopRecording changes recording, and only to false.
    void stopRecording() override { m_log->add(m_name, "stopRecording"); recording = false; }
};

class FakeCanvas : public FakeWindow<CanvasWindowPort> {
public:
    using FakeWindow::FakeWindow;
    bool inFront = false;
    MainViewModel *mainViewModel = nullptr;
    // createWindow only logs and leaves visible unchanged.
    void createWindow() override { m_log->add(m_name, "createWindow"); }
    void setMainViewModel(MainViewModel *m) override { mainViewModel = m; }
    bool isInFront() const override { return inFront; }
    QMenuBar *menuBar = nullptr;
    void setMenuBar(QMenuBar *m) override { menuBar = m; }
};

class FakeStore : public FakeWindow<StoreWindowPort> {
public:
    using FakeWindow::FakeWindow;
    void createWindow() override { m_log->add(m_name, "createWindow"); }
};

class FakeWindowFactory : public CoordinatorWindowFactory {
public:
    // One log for the factory and every window it makes, so their entries interleave in call
    // order.
    FakeWindowLog log;
    FakePanel *panel = nullptr;
    FakeFlower *flower = nullptr;
    FakeCanvas *canvas = nullptr;
    FakeStore *store = nullptr;
    FakeWindow<WindowPort> *transcript = nullptr;

    // Each make logs factory and its kind first, then hands ownership to the caller and keeps a
    // raw pointer to the newest fake, which dangles once the caller drops it. The arguments are
    // ignored.
    std::unique_ptr<PanelWindowPort> makePanel(ModelContainer *) override
    {
        log.add("factory", "panel");
        auto p = std::make_unique<FakePanel>(&log, "panel");
        panel = p.get();
        return p;
    }
    std::unique_ptr<FlowerWindowPort> makeFlower(AudioManagerService *) override
    {
        log.add("factory", "flower");
        auto p = std::make_unique<FakeFlower>(&log, "flower");
        flower = p.get();
        return p;
    }
    std::unique_ptr<CanvasWindowPort> makeCanvas(ModelContainer *) override
    {
        log.add("factory", "canvas");
        auto p = std::make_unique<FakeCanvas>(&log, "canvas");
        canvas = p.get();
        return p;
    }
    std::unique_ptr<StoreWindowPort> makeStore(ModelContainer *) override
    {
        log.add("factory", "store");
        auto p = std::make_unique<FakeStore>(&log, "store");
        store = p.get();
        return p;
    }
    // The transcript is a plain FakeWindow over WindowPort, with only the common calls.
    std::unique_ptr<WindowPort> makeTranscript(MainViewModel *, AudioManagerService *, ModelContainer *) override
    {
        log.add("factory", "transcript");
        auto p = std::make_unique<FakeWindow<WindowPort>>(&log, "transcript");
        transcript = p.get();
        return p;
    }
};
