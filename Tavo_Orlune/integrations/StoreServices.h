#pragma once

class ApplicationActivation;
class MCPConfigManager;
class PipedreamConnectService;
class RemoteImageLoader;

// What a store surface uses, made by the composition root and handed down by whoever makes the
// surface: its view model (the connect client, the configuration writer, the activation relay
// for awaited connections) and its views (the image loader for the logos). Not owned; they
// outlive the surface. The view model needs the first three; views without an image loader
// show their placeholders.
struct StoreServices {
    PipedreamConnectService *connect = nullptr;
    MCPConfigManager *config = nullptr;
    ApplicationActivation *activation = nullptr;
    RemoteImageLoader *images = nullptr;
};
