#pragma once

#include "platform/ui/ModalPresentationStyle.h"
#include "platform/ui/UIObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

class Storyboard;
class View;
class Window;

// Owns a screen's view and takes it through its life: the view is made on first access (`loadView`, or the
// one its storyboard scene built) and `viewDidLoad` runs once; the appearance callbacks come as it is shown
// and hidden by a window, a presentation or a parent.
//
// Presentation: `present` shows a controller over this one; it is refused (logged, recorded, no completion)
// while this one already presents another or has no view in a window. Completions run after the transition:
// `transitionDuration` on the main loop's clock when animated, else on the loop's next turn. Every request is
// in `PresentationLog`.
class ViewController : public UIObject, public std::enable_shared_from_this<ViewController> {
    ZORVANE_OBJECT(ViewController)
  public:
    static constexpr double transitionDuration = 0.3;

    ViewController();
    ~ViewController() override;

    // Made (and `viewDidLoad` run) on first access.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return viewLoaded_; }
    // The view to use instead of `loadView`'s (interface files); after loading it replaces the view.
    void setView(std::shared_ptr<View> view);

    // Life cycle, for subclasses.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void didReceiveMemoryWarning() {}
    // Once, after an interface file made and connected this controller.
    virtual void awakeFromNib() {}

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    // The storyboard this controller came from, and its scene.
    std::shared_ptr<Storyboard> storyboard() const { return storyboard_; }
    const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard, std::string identifier);

    ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }

    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Returns whether the presentation was accepted.
    bool present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    // Why presenting `controller` would be refused ("which is already presenting ..."): now, or, with
    // `onceDismissed`, once the controller this one presents has been dismissed. None when it would be
    // accepted.
    std::optional<std::string> presentationRefusal(const ViewController& controller,
                                                   bool onceDismissed = false) const;
    // Dismisses the controller this one presents, or else this one from its presenter. Nothing to dismiss:
    // logged, no completion.
    void dismiss(bool animated, std::function<void()> completion = {});

    // Children (page controllers keep their pages as children).
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
    void addChild(std::shared_ptr<ViewController> child);
    void removeFromParent();

    // The window showing this controller's view, if any.
    std::shared_ptr<Window> window() const;

  private:
    void registerControllerProperties();
    void finishDismissal(std::shared_ptr<ViewController> presented, bool animated, std::function<void()> completion);

    std::shared_ptr<View> view_;
    bool viewLoaded_ = false;
    std::optional<std::string> title_;
    std::shared_ptr<Storyboard> storyboard_;
    std::string storyboardIdentifier_;
    ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::fullScreen;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<ViewController> presented_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::weak_ptr<ViewController> parent_;
};

} // namespace zorvane
