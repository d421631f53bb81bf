/*
 * Decides whether the machine is online by reading the routing table text, picking the interfaces
 * of up default routes, and asking the injected test whether any of them is up. The file is read
 * afresh on each call, so the answer follows the current table.
 */
#include "platform/net/LinuxReachabilityProvider.h"

#include "platform/net/NetworkReachability.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace zorvane {

namespace {

constexpr unsigned long routeUp = 0x0001; // RTF_UP

bool parseHex(const std::string& text, unsigned long& value) {
    // At most 16 hex digits, and the whole text must parse, so a field such as "00G0" is rejected
    // rather than read as 0.
    if (text.empty() || text.size() > 16) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return end && *end == '\0';
}

} // namespace

LinuxReachabilityProvider::LinuxReachabilityProvider(std::filesystem::path routeTable, InterfaceIsUp interfaceIsUp)
    : routeTable_(std::move(routeTable)), interfaceIsUp_(std::move(interfaceIsUp)) {}

std::vector<std::string> LinuxReachabilityProvider::defaultRouteInterfaces(std::string_view table) {
    std::vector<std::string> interfaces;
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line); // the column titles
    while (std::getline(lines, line)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refCount, use, metric, mask;
        // A line with fewer than eight fields is skipped rather than failing the whole table.
        if (!(fields >> interface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        unsigned long destinationValue = 0, flagsValue = 0, maskValue = 0;
        if (!parseHex(destination, destinationValue) || !parseHex(flags, flagsValue) || !parseHex(mask, maskValue))
            continue;
        // For example, destination 00000000, mask 00000000 and flags 0003 has the up bit set, so
        // its interface is kept; a zero destination with a nonzero mask is not a default route.
        if (destinationValue == 0 && maskValue == 0 && (flagsValue & routeUp)) interfaces.push_back(interface);
    }
    return interfaces;
}

bool LinuxReachabilityProvider::isInterfaceUp(const std::string& interface) {
    // A name must be shorter than IFNAMSIZ so the zeroed ifreq keeps a terminating NUL after the
    // copy.
    if (interface.empty() || interface.size() >= IFNAMSIZ) return false;
    // The socket serves only as a handle for the ioctl and is closed before returning.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::memcpy(request.ifr_name, interface.c_str(), interface.size());
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP);
    ::close(fd);
    return up;
}

std::optional<std::uint32_t> LinuxReachabilityProvider::flags() {
    std::ifstream file(routeTable_);
    // An unreadable table yields no value, which differs from 0 (table read, no usable default
    // route).
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    for (const auto& interface : defaultRouteInterfaces(text.str()))
        if (interfaceIsUp_(interface)) return NetworkReachability::reachable;
    return 0u;
}

} // namespace zorvane
