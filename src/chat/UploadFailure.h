#pragma once

#include <string>

namespace zorvane {

// Why the last upload of a failed attachment row failed, for a host that shows it beside the row: the row
// itself only offers to send it again.
struct UploadFailure {
    // "status 507: The customer's upload quota is full", or what kept the request from an answer.
    std::string cause;
    // The server answered and refused the files; otherwise no answer came (the server was away).
    bool refused = false;
    // Sent again as it is, the file meets the same refusal: the customer's quota is full (507) or the file is
    // over the server's limit (413).
    bool sendingAgainCannotHelp = false;
};

} // namespace zorvane
