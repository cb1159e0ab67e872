#pragma once

class Auth0Manager;
class PipedreamConnectService;
class ProfileService;
class RemoteImageLoader;
class WebViewManager;

// The process-wide services the canvas and what it shows use, handed in by whoever makes the
// canvas; they outlive it. One left out leaves its part of the canvas without it: no profile
// or pictures on the welcome screen, no store from the canvas, no web pages on it.
struct CanvasServices {
    Auth0Manager *identity = nullptr;
    ProfileService *profiles = nullptr;
    PipedreamConnectService *connect = nullptr;
    RemoteImageLoader *images = nullptr;
    WebViewManager *webViews = nullptr;
};
