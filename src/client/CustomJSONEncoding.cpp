#include "client/CustomJSONEncoding.h"

#include "platform/json/Json.h"

namespace zorvane {

Result<URLRequest> CustomJSONEncoding::encode(URLRequest request, const std::optional<Parameters>& parameters) const {
    if (auto valid = request.checkURL(); !valid) return Result<URLRequest>(valid.error());
    if (!parameters) return request;
    boost::json::object object;
    for (const auto& [name, value] : *parameters) object[name] = value;
    const std::string text = json::prettyPrint(object);
    request.body = Bytes(text.begin(), text.end());
    if (!request.value("Content-Type")) request.setValue("application/json", "Content-Type");
    return request;
}

CustomJSONEncoding::operator ParameterEncoder() const {
    return [encoding = *this](URLRequest request, const std::optional<Parameters>& parameters) {
        return encoding.encode(std::move(request), parameters);
    };
}

} // namespace zorvane
