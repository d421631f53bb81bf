/*
 * Answers reachability questions through one process-wide provider. The provider is built lazily
 * as the Linux provider under a mutex and can be swapped with install. flags() asks whichever
 * provider is installed at call time, and isConnectedToNetwork() reduces those flags to yes or no.
 */
#include "platform/net/NetworkReachability.h"

#include "platform/net/LinuxReachabilityProvider.h"

#include <mutex>
#include <utility>

namespace zorvane {

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ReachabilityProvider>& installedProvider() {
    static std::shared_ptr<ReachabilityProvider> provider;
    return provider;
}

// Creating the provider under the same lock as install keeps the two from racing; after
// install(nullptr) the next call builds a fresh Linux provider.
std::shared_ptr<ReachabilityProvider> currentProvider() {
    std::lock_guard lock(providerMutex());
    auto& provider = installedProvider();
    if (!provider) provider = std::make_shared<LinuxReachabilityProvider>();
    return provider;
}

} // namespace

std::optional<std::uint32_t> NetworkReachability::flags() {
    return currentProvider()->flags();
}

bool NetworkReachability::isConnected(std::optional<std::uint32_t> flags) {
    // Example: flags 2 give true, flags 6 (reachable but needing a connection first) give false,
    // and absent flags give false.
    return flags && (*flags & reachable) && !(*flags & connectionRequired);
}

bool NetworkReachability::isConnectedToNetwork() {
    return isConnected(flags());
}

std::shared_ptr<ReachabilityProvider> NetworkReachability::install(std::shared_ptr<ReachabilityProvider> provider) {
    std::lock_guard lock(providerMutex());
    return std::exchange(installedProvider(), std::move(provider));
}

} // namespace zorvane
