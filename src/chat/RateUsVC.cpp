#include "chat/RateUsVC.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TextField.h"
#include "toolkit/Toast.h"
#include "toolkit/ViewOperations.h"

#include <cmath>
#include <limits>

namespace zorvane {

RateUsVC::RateUsVC() {
    registerOutlet("buttonSubmit", buttonSubmit);
    registerOutlet("buttonSkip", buttonSkip);
    registerOutlet("txtFieldFeedback", txtFieldFeedback);
    registerOutlet("ratingView", ratingView);
    registerOutlet("viewRateUS", viewRateUS);
    registerAction("actionSkipTapped", [this](UIObject& sender) { actionSkipTapped(sender); });
    registerAction("actionSubmitTapped", [this](UIObject& sender) { actionSubmitTapped(sender); });
}

void RateUsVC::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto card = viewRateUS.lock()) card->layer().setCornerRadius(20);
    // Whole stars only: the answer carries a whole number, so a half star would be shown but not sent.
    if (auto stars = ratingView.lock()) stars->setAllowsFractions(false);
    if (auto skip = buttonSkip.lock()) addCornerRadius(*skip);
    if (auto submit = buttonSubmit.lock()) addCornerRadius(*submit);
}

void RateUsVC::actionSkipTapped(UIObject&) { dismissThenAnswer(true); }

void RateUsVC::actionSubmitTapped(UIObject&) {
    if (currentRating() == 0) {
        showToast("Please rate before submit");
        return;
    }
    dismissThenAnswer(false);
}

void RateUsVC::showToast(const std::string& strMessage) { Toast::show(strMessage, *this); }

double RateUsVC::currentRating() const {
    auto stars = ratingView.lock();
    return stars ? stars->rating() : 0;
}

void RateUsVC::dismissThenAnswer(bool isSkipped) {
    // Shown by no one any more (the chat screen has gone): there is nothing to wait for, and the answer
    // is kept all the same.
    if (!presentingViewController()) {
        if (answered_) return;
        answered_ = true;
        return sendAnswer(isSkipped);
    }
    // The platform refuses a second dismissal while one runs, so a repeated tap answers only once.
    auto self = std::static_pointer_cast<RateUsVC>(shared_from_this());
    dismiss(true, [self, isSkipped] { self->sendAnswer(isSkipped); });
}

void RateUsVC::sendAnswer(bool isSkipped) {
    auto receiver = delegate.lock();
    if (!receiver && !keepAnswer) {
        Log::print("RateUsVC: no one to receive the rating");
        return;
    }
    const double stars = currentRating();
    const int rating = std::isfinite(stars) && stars >= 0 && stars < std::numeric_limits<int>::max()
                           ? static_cast<int>(stars) // the fraction is dropped: 2.7 stars are 2
                           : 0;
    auto field = txtFieldFeedback.lock();
    const std::string text = field ? field->text() : std::string();
    if (receiver) receiver->sendFeedbackData(rating, text, isSkipped);
    else keepAnswer(rating, text, isSkipped);
}

} // namespace zorvane
