#pragma once

#include <string>

namespace zorvane {

// How the rating screen hands the customer's answer to whoever presented it: the number of whole stars, the
// feedback text ("" when none was typed) and whether the customer skipped instead of submitting.
class SendFeedbackProtocol {
  public:
    virtual ~SendFeedbackProtocol() = default;
    virtual void sendFeedbackData(int rating, const std::string& feedback, bool isSkipped) = 0;
};

} // namespace zorvane
