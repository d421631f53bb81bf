#pragma once

#include "platform/foundation/Result.h"
#include "platform/hub/HubListenerHandle.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

class HubLog;

// What became of a hub message addressed to the client's listeners.
enum class HubDelivery {
    delivered,          // every listener of the method ran (or a handler stopped the delivery)
    noListener,         // nothing listens to the method
    wrongArgumentCount, // listeners take exactly one argument
    undecodable,        // the argument does not decode as the listeners' type
};

// The listeners of one hub connection by method name (matched regardless of case), and their delivery:
// shared by the real connection and test doubles so both drop and log a bad message the same way.
// Main loop only. Always owned by a shared_ptr, which the handles it gives out watch.
class HubListeners : public std::enable_shared_from_this<HubListeners> {
  public:
    // Decodes the argument and runs the handler; fails when the argument does not decode.
    using Listener = std::function<Result<void>(const boost::json::value&)>;

    static std::shared_ptr<HubListeners> make() { return std::shared_ptr<HubListeners>(new HubListeners()); }

    HubListenerHandle add(const std::string& method, Listener listener);
    void remove(std::uint64_t id);
    bool contains(std::uint64_t id) const;

    // Runs the listeners of `method` in registration order with the single argument. Listeners added
    // meanwhile wait for the next message; listeners removed meanwhile are skipped. `keepGoing` is asked
    // after each handler: false (the handler stopped or restarted the connection) ends the delivery.
    // Failures are logged by method name and error path, never with the argument itself.
    HubDelivery deliver(const std::string& method, const boost::json::array& arguments, const HubLog& log,
                        const std::function<bool()>& keepGoing = {});

  private:
    struct Entry {
        std::uint64_t id;
        Listener listener;
        bool removed = false;
    };

    HubListeners() = default;

    std::map<std::string, std::vector<std::shared_ptr<Entry>>> byMethod_;
    std::uint64_t nextId_ = 1;
};

} // namespace zorvane
