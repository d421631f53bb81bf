#pragma once

// The real hub client with a window on what the widget sends through it: each send and invocation is shown to
// an observer (its method and arguments, as they go on the wire) and then goes on unchanged. Header only, so
// that the crash tests' host programs, built on the library alone, can count what they send too.

#include "platform/hub/HubConnection.h"
#include "platform/hub/HubConnectionFactory.h"
#include "platform/runloop/MainLoop.h"

#include <boost/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::testing {

class ObservedHubConnection final : public HubConnectionInterface {
  public:
    using Observer = std::function<void(const std::string& method, const boost::json::array& arguments)>;

    // Makes every connection the widget builds a real one seen by `observe`.
    static HubConnectionFactory factory(Observer observe) {
        return [observe = std::move(observe)](HubConnectionConfiguration configuration) {
            return std::static_pointer_cast<HubConnectionInterface>(std::make_shared<ObservedHubConnection>(
                HubConnection::make(std::move(configuration)), observe));
        };
    }

    ObservedHubConnection(std::shared_ptr<HubConnection> inner, Observer observe)
        : inner_(std::move(inner)), observe_(std::move(observe)) {}

    void start() override { inner_->start(); }
    void stop() override { inner_->stop(); }
    HubConnectionState state() const override { return inner_->state(); }
    const std::optional<std::string>& connectionId() const override { return inner_->connectionId(); }
    std::weak_ptr<HubConnectionDelegate> delegate() const override { return inner_->delegate(); }
    Result<void> sendArguments(const std::string& method, boost::json::array arguments) override {
        // Only what the open connection takes goes out.
        if (inner_->state() == HubConnectionState::connected) observe_(method, arguments);
        return inner_->sendArguments(method, std::move(arguments));
    }
    void invokeArguments(const std::string& method, boost::json::array arguments,
                         InvocationCompletion completion) override {
        if (inner_->state() == HubConnectionState::connected) observe_(method, arguments);
        inner_->invokeArguments(method, std::move(arguments), std::move(completion));
    }
    HubListenerHandle addListener(const std::string& method, Listener listener) override {
        return inner_->addListener(method, std::move(listener));
    }
    std::vector<std::int64_t> leftOutIds() const override { return inner_->leftOutIds(); }
    void lossWasOwn() override { inner_->lossWasOwn(); }

  protected:
    void failInvocationSoon(InvocationCompletion completion, Error error) override {
        MainLoop::shared().post([completion = std::move(completion), error = std::move(error)] {
            if (completion) completion(Result<boost::json::value>(error));
        });
    }

  private:
    std::shared_ptr<HubConnection> inner_;
    Observer observe_;
};

// A customer's message as it went out in a "NewChat" or "BulkNewChat".
struct SentMessage {
    std::string text;
    std::string email;
    // The conversation and the customer it names (empty, and 0, when it names none).
    std::string conversationUid;
    std::int64_t customerId = 0;
    // Its provisional id and kind ("text", "file"); for a file, the name the server stored it under.
    std::string tempChatId;
    std::string type;
    std::string documentName;
};

// The messages a send or invocation of `method` carries; none for any other method.
inline std::vector<SentMessage> sentMessages(const std::string& method, const boost::json::array& arguments) {
    std::vector<SentMessage> messages;
    const auto add = [&](const boost::json::value& record) {
        const auto* object = record.if_object();
        if (!object) return;
        const auto text = [&](const char* key) {
            const auto* value = object->if_contains(key);
            return value && value->is_string() ? std::string(value->as_string()) : std::string();
        };
        const auto* customer = object->if_contains("customerId");
        messages.push_back({text("message"), text("emailaddress"), text("conversationUId"),
                            customer && customer->is_int64() ? customer->as_int64() : 0, text("tempChatId"),
                            text("type"), text("documentName")});
    };
    if (arguments.empty()) return messages;
    if (method == "NewChat") add(arguments[0]);
    if (method == "BulkNewChat")
        if (const auto* records = arguments[0].if_array())
            for (const auto& record : *records)
                add(record);
    return messages;
}

} // namespace zorvane::testing
