#pragma once

#include "platform/hub/HubConnectionDelegate.h"

#include <memory>

namespace zorvane {

class ChatViewController;

// Hands the hub connection's life-cycle events to the chat screen without keeping it alive: an event
// that arrives after the screen is gone, or closed, is dropped.
class ChatHubConnectionDelegate final : public HubConnectionDelegate {
  public:
    explicit ChatHubConnectionDelegate(std::weak_ptr<ChatViewController> controller)
        : controller(std::move(controller)) {}

    std::weak_ptr<ChatViewController> controller;

    // The screen's own connection events first, then the join announcement.
    void connectionDidOpen(HubConnectionInterface& hubConnection) override;
    void connectionDidFailToOpen(const Error& error) override;
    void connectionDidClose(const std::optional<Error>& error) override;
    void connectionWillReconnect(const Error& error) override;
    void connectionDidReconnect() override;
    void connectionDidSkipMessage(const Error& error) override;

  private:
    std::shared_ptr<ChatViewController> liveController() const;
};

} // namespace zorvane
