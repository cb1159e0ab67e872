#pragma once

#include "integrations/StoreServices.h"

class Auth0Manager;
class Haptics;
class ProfileService;
class RemoteImageLoader;
class WebViewManager;

// The process-wide services the canvas and what it shows use, handed in by whoever makes the
// canvas; they outlive it. One left out leaves its part of the canvas without it: no profile
// or pictures on the welcome screen, no store from the canvas, no web pages on it.
struct CanvasServices {
    Auth0Manager *identity = nullptr;
    ProfileService *profiles = nullptr;
    // The store the canvas opens (none without its connect client).
    StoreServices store;
    RemoteImageLoader *images = nullptr;
    WebViewManager *webViews = nullptr;
    Haptics *haptics = nullptr;
};
