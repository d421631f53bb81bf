/*
 * Keeps at most one page controller as a child and swaps it in `show`, which detaches every old
 * page other than the new one before adding the new page's view to fill the container.
 * `setViewControllers` shows only the first controller it is given. `userSwipes` asks the data
 * source for a neighbour and tells the delegate before and after the swap.
 */
#include "platform/ui/PageViewController.h"

#include "platform/runloop/MainLoop.h"
#include "platform/ui/View.h"

namespace zorvane {

PageViewController::PageViewController() = default;

PageViewController::PageViewController(TransitionStyle style, NavigationOrientation orientation, Options options)
    : style_(style), orientation_(orientation), options_(std::move(options)) {}

void PageViewController::show(std::shared_ptr<ViewController> page) {
    for (const auto& old : pages_)
        if (old != page) {
            if (old->isViewLoaded()) old->view()->removeFromSuperview();
            old->removeFromParent();
        }
    pages_.clear();
    // A null page leaves the controller with no page.
    if (!page) return;
    addChild(page);
    auto pageView = page->view();
    auto container = view();
    pageView->setFrame(container->bounds());
    // Flexible width and height keep the page filling the container when the container resizes.
    pageView->setAutoresizingMask(View::flexibleWidth | View::flexibleHeight);
    container->addSubview(pageView);
    pages_.push_back(std::move(page));
}

void PageViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                            NavigationDirection, bool animated, std::function<void(bool)> completion) {
    // The direction is not used; an empty list clears the page.
    show(controllers.empty() ? nullptr : controllers.front());
    if (!completion) return;
    // The completion is always called later from the main loop, after `transitionDuration` when
    // animated.
    if (animated)
        MainLoop::shared().postAfter(transitionDuration, [completion] { completion(true); });
    else
        MainLoop::shared().post([completion] { completion(true); });
}

bool PageViewController::userSwipes(NavigationDirection direction) {
    auto source = dataSource();
    if (!source || pages_.empty()) return false;
    auto current = pages_.front();
    auto next = direction == NavigationDirection::forward ? source->viewControllerAfter(*this, *current)
                                                          : source->viewControllerBefore(*this, *current);
    if (!next) return false;
    auto d = delegate();
    if (d) d->willTransitionTo(*this, {next});
    // Copied before `show` clears the list, so the delegate can be told which pages were left.
    std::vector<std::shared_ptr<ViewController>> previous = pages_;
    show(next);
    if (d) d->didFinishAnimating(*this, true, previous, true);
    return true;
}

} // namespace zorvane
