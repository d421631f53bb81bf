/*
 * Resolves each chat service either to the override set in Overrides or to the process-wide shared
 * object. The shared object is looked up again on every call rather than cached, and no accessor
 * stores its result.
 */
#include "chat/ChatServices.h"

#include "client/ApiClient.h"
#include "client/Network.h"
#include "platform/foundation/FileManager.h"
#include "platform/hub/HubConnectionBuilder.h"
#include "platform/media/AudioSession.h"
#include "platform/runloop/MainLoop.h"
#include "store/Singleton.h"

namespace zorvane {

std::shared_ptr<HubConnectionInterface>
ChatServices::makeHubConnection(const HubConnectionBuilder& builder) const {
    // The factory is passed even when empty; the builder then decides which connection to make.
    return builder.build(overrides_.hubConnectionFactory);
}

ApiClient& ChatServices::apiClient() const {
    // Returns a reference, so a set override must outlive every use of the result.
    return overrides_.apiClient ? *overrides_.apiClient : ApiClient::sheard();
}

std::shared_ptr<DatabaseChat> ChatServices::store() const {
    // Returns the store held by the shared instance at the time of this call.
    return overrides_.store ? overrides_.store : Singleton::sharedInstance().myLocalChatDB;
}

bool ChatServices::isConnectedToNetwork() const {
    return overrides_.isConnectedToNetwork ? overrides_.isConnectedToNetwork()
                                           : Network::isConnectedToNetwork();
}

MainLoop& ChatServices::mainLoop() const {
    return overrides_.mainLoop ? *overrides_.mainLoop : MainLoop::shared();
}

UUID ChatServices::makeUUID() const {
    return overrides_.uuidGenerator ? overrides_.uuidGenerator() : UUID::make();
}

FileManager& ChatServices::fileManager() const {
    return overrides_.fileManager ? *overrides_.fileManager : FileManager::defaultManager();
}

AudioSession& ChatServices::audioSession() const {
    return overrides_.audioSession ? *overrides_.audioSession : AudioSession::shared();
}

std::shared_ptr<CaptureSource> ChatServices::makeCaptureSource() const {
    return overrides_.captureSource ? overrides_.captureSource() : CaptureSource::make();
}

} // namespace zorvane
