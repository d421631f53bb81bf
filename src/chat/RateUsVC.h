#pragma once

#include "chat/SendFeedbackProtocol.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zorvane {

class Button;
class StarRatingView;
class TextField;
class View;

// The modal card on which the customer rates a resolved conversation: stars, a feedback field, Skip and
// Submit. It only collects the answer: it dismisses itself and, once the dismissal has finished, hands the
// whole number of stars, the feedback text and the choice to its delegate. Made from the scene "RateUsVC" of
// the storyboard "MainChat", which lays it out and connects the outlets and both actions.
class RateUsVC : public ViewController {
    ZORVANE_OBJECT(RateUsVC)
  public:
    static constexpr std::string_view sceneIdentifier = "RateUsVC";

    RateUsVC();

    // Held weakly: the presenting chat screen owns this one while it is shown, not the other way round.
    std::weak_ptr<SendFeedbackProtocol> delegate;
    // Takes the answer when the delegate has gone meanwhile, so that it is kept all the same.
    std::function<void(int rating, const std::string& feedback, bool isSkipped)> keepAnswer;

    std::weak_ptr<Button> buttonSubmit;
    std::weak_ptr<Button> buttonSkip;
    std::weak_ptr<TextField> txtFieldFeedback;
    std::weak_ptr<StarRatingView> ratingView;
    std::weak_ptr<View> viewRateUS;

    void viewDidLoad() override;

    // Dismisses, then answers with isSkipped true; the rating is not checked.
    void actionSkipTapped(UIObject& sender);
    // Without a star chosen: the toast "Please rate before submit" and the screen stays. Otherwise dismisses,
    // then answers with isSkipped false.
    void actionSubmitTapped(UIObject& sender);

    void showToast(const std::string& strMessage);

  private:
    double currentRating() const;
    void dismissThenAnswer(bool isSkipped);
    void sendAnswer(bool isSkipped);

    bool answered_ = false;
};

} // namespace zorvane
