// The business-hours request that the first history page starts. Its verdict (online or off-hours, the
// welcome row) belongs to the screen's welcome side, which answers it.
#include "chat/ChatViewController.h"

#include "client/ApiClient.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/runloop/MainLoop.h"

namespace zorvane {

void ChatViewController::isBusinessHourValidation(const std::string& utcHours, std::int64_t dayIndex) {
    services_.apiClient().getIsValidateBusinessHourApi(
        utcHours, dayIndex, [](const WebResponseBusinessHours&) {},
        [](std::optional<std::string> text) { Log::print("Business hours request failed: " + text.value_or("nil")); });
}

void ChatViewController::validateBusinessHoursNow() {
    const auto& utils = UtilsClassChat::sheard();
    isBusinessHourValidation(utils.getUTCTime(), utils.getDayIndex(services_.mainLoop().clock().now()));
}

} // namespace zorvane
