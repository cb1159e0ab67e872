#pragma once

// What the profile overlay needs of the app-wide coordinator: signing the user out (the usage
// event "logout_started", then the identity's logout, whose success posts "logoutCompleted").
// The coordinator implements it; the canvas reaches it through its own port's
// profileCoordinator(). Main thread only.
class ProfileCoordinator {
public:
    virtual ~ProfileCoordinator();

    virtual void signOut() = 0;
};
