#pragma once

#include <string_view>

namespace zorvane {

// The root of the host application's own REST service on its test server: https, port 8443, path
// "/dravell_services_dev", no trailing slash. The host name is a reserved placeholder.
struct APIUrl {
    static constexpr std::string_view baseurl = "https://host.example.invalid:8443/dravell_services_dev";
};

} // namespace zorvane
