#pragma once

#include "records/WebResponnse.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane {

// The organisation whose agents answer the chat.
struct OrganizationData {
    std::optional<std::int64_t> id;
    std::optional<std::string> orgName;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    // The name shown in the chat header.
    std::optional<std::string> displayname;
    std::optional<std::string> timezone;
    std::optional<std::int64_t> errorCode;
};

BOOST_DESCRIBE_STRUCT(OrganizationData, (), (id, orgName, email, phone, address, displayname, timezone, errorCode))

// The server's verdict on the organisation's business hours at a moment.
struct BusinessHourModel {
    // The welcome message for outside business hours; an empty one adds none.
    std::optional<std::string> message;
    std::optional<bool> isOnline;
};

BOOST_DESCRIBE_STRUCT(BusinessHourModel, (), (message, isOnline))

// The reply of GET "/Organization/GetOrganization".
using WebResponseForOrganization = WebResponseEnvelope<OrganizationData>;

// The reply of GET "/BusinessHours/IsValidBusinessHour".
using WebResponseBusinessHours = WebResponseEnvelope<BusinessHourModel>;

} // namespace zorvane
