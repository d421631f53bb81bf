#pragma once

#include "platform/foundation/UUID.h"
#include "platform/hub/HubConnectionFactory.h"
#include "platform/media/CaptureSource.h"

#include <functional>
#include <memory>
#include <utility>

namespace zorvane {

class ApiClient;
class AudioSession;
class DatabaseChat;
class FileManager;
class HubConnectionBuilder;
class HubConnectionInterface;
class MainLoop;

// What the chat screens reach outside themselves, handed to a screen when it is made. Every service
// defaults to the process's shared object, looked up each time it is asked for (so a shared object
// replaced meanwhile, as tests do, is the one used); a test overrides any of them, typically the hub
// connection with a recording double and the store with a fake, and drives time through a manual main
// loop.
//
// The store and the downloader find the documents directory through FileManager::defaultManager()
// themselves; `fileManager` is for what the screen does with files directly.
class ChatServices {
  public:
    // What replaces the shared objects; anything left empty is the shared one.
    struct Overrides {
        // Makes the hub connections the screen builds (the real client when empty).
        HubConnectionFactory hubConnectionFactory;
        std::shared_ptr<ApiClient> apiClient;
        std::shared_ptr<DatabaseChat> store;
        std::function<bool()> isConnectedToNetwork;
        std::shared_ptr<MainLoop> mainLoop;
        UUID::Generator uuidGenerator;
        std::shared_ptr<FileManager> fileManager;
        // The voice recorder's audio session and where its samples come from (a generated tone in tests).
        std::shared_ptr<AudioSession> audioSession;
        CaptureSource::Factory captureSource;
    };

    ChatServices() = default;
    explicit ChatServices(Overrides overrides) : overrides_(std::move(overrides)) {}

    // The connection the builder describes, made by the hub connection factory.
    std::shared_ptr<HubConnectionInterface> makeHubConnection(const HubConnectionBuilder& builder) const;
    // ApiClient::sheard() by default.
    ApiClient& apiClient() const;
    // Singleton::sharedInstance().myLocalChatDB by default.
    std::shared_ptr<DatabaseChat> store() const;
    // Network::isConnectedToNetwork() by default.
    bool isConnectedToNetwork() const;
    // MainLoop::shared() by default: its clock, timers (Timer::scheduled with this loop) and delays.
    MainLoop& mainLoop() const;
    // UUID::make() by default: a new identifier, e.g. for a provisional message id.
    UUID makeUUID() const;
    // FileManager::defaultManager() by default, with its documents directory.
    FileManager& fileManager() const;
    // AudioSession::shared() by default.
    AudioSession& audioSession() const;
    // A source for a new recording: CaptureSource::make() (the installed factory) by default.
    std::shared_ptr<CaptureSource> makeCaptureSource() const;

    const Overrides& overrides() const { return overrides_; }

  private:
    Overrides overrides_;
};

} // namespace zorvane
