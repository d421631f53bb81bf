/*
 * Records a hub connection's settings into one HubConnectionConfiguration through chained setters
 * that each return the builder. build() passes those settings by value to HubConnection::make, so
 * later builder changes do not reach a built connection; the factory overload hands them to the
 * factory instead.
 */
#include "platform/hub/HubConnectionBuilder.h"

namespace zorvane {

HubConnectionBuilder::HubConnectionBuilder(const URL& url) {
    configuration_.url = url.absoluteString();
}

HubConnectionBuilder& HubConnectionBuilder::withLogging(HubLogLevel minimumLevel) {
    configuration_.minimumLogLevel = minimumLevel;
    return *this;
}

// Replaces any earlier delays; an empty list makes a lost connection give up at once.
HubConnectionBuilder& HubConnectionBuilder::withAutoReconnect(std::vector<double> delays) {
    configuration_.reconnectDelays = std::move(delays);
    return *this;
}

HubConnectionBuilder&
HubConnectionBuilder::withHttpConnectionOptions(const std::function<void(HttpConnectionOptions&)>& configure) {
    // configure edits the options in place, so repeated calls build on one another; an empty
    // function changes nothing.
    if (configure) configure(configuration_.httpOptions);
    return *this;
}

HubConnectionBuilder& HubConnectionBuilder::withDelegate(std::weak_ptr<HubConnectionDelegate> delegate) {
    configuration_.delegate = std::move(delegate);
    return *this;
}

HubConnectionBuilder& HubConnectionBuilder::withMaximumMessageSize(std::size_t bytes) {
    configuration_.maximumMessageSize = bytes;
    return *this;
}

std::shared_ptr<HubConnection> HubConnectionBuilder::build() const {
    return HubConnection::make(configuration_);
}

std::shared_ptr<HubConnectionInterface> HubConnectionBuilder::build(const HubConnectionFactory& factory) const {
    // An empty factory falls back to the real client.
    if (!factory) return build();
    return factory(configuration_);
}

} // namespace zorvane
