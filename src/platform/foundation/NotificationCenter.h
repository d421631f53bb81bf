#pragma once

#include "platform/foundation/Notification.h"
#include "platform/foundation/ObserverToken.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// Broadcasts named notifications inside the widget. Delivery is synchronous on the posting thread, in
// registration order, to the observers registered when the post began; an observer removed meanwhile (by
// itself or another) is skipped, and an owner that has gone away is never called. Handlers run without
// the center's lock, so they may post, add and remove freely.
//
// An empty name observes every notification; a null object filter accepts every sender, otherwise the
// sender's identity (see NotificationObject) must be that address.
class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;
    using Owner = std::weak_ptr<const void>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();
    // Removes every observer of the default center (tests start from a clean center).
    static void resetDefaultCenter();

    // Registers for as long as the owner lives or until it is removed.
    void addObserver(Owner owner, std::string name, const void* object, Handler handler);
    // Registers for as long as the token lives.
    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Handler handler);

    // Every registration of the owner, whatever its name.
    void removeObserver(const Owner& owner);
    // The owner's registrations for that name (empty: any) and sender (null: any).
    void removeObserver(const Owner& owner, std::string_view name, const void* object);
    void removeObserver(ObserverToken& token) { token.reset(); }
    void removeAllObservers();

    void post(const Notification& notification);
    void post(std::string name, NotificationObject object = {}, std::optional<UserInfo> userInfo = std::nullopt);

  private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

} // namespace zorvane
