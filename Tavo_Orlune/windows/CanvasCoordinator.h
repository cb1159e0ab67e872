#pragma once
#include <QObject>
#include <QString>

class AudioManagerService;
class ChatCoordinator;
class ProfileCoordinator;

// What the canvas content needs of the app-wide coordinator: the prompt bar submits a task
// through it and records on its recorder, the tutorial's first-run gate asks it whether any
// integration app is installed, a task's workspace chats through its chat port and the profile
// overlay signs out through its profile port. The coordinator hands the canvas window an object
// of its own that serves it; the canvas holds it weakly. Main thread only.
class CanvasCoordinator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CanvasCoordinator() override;

    // The one recorder every microphone shares.
    virtual AudioManagerService *audioService() const = 0;
    // Creates a task from the query in the category of that title and starts its answer.
    virtual void submitQuery(const QString &query, const QString &categoryTitle, bool miniAppEnabled) = 0;
    // Whether the store holds at least one installed integration app (a failed fetch: false).
    virtual bool hasInstalledApps() = 0;
    // The chat port of the same coordinator, for the chats the canvas shows; none: the canvas
    // shows no chat (an opened task keeps its placeholder).
    virtual ChatCoordinator *chatCoordinator() { return nullptr; }
    // The profile port of the same coordinator; none: the profile's Logout only logs.
    virtual ProfileCoordinator *profileCoordinator() { return nullptr; }
};
