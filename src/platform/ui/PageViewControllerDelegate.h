#pragma once

#include <memory>
#include <vector>

namespace zorvane {

class PageViewController;
class ViewController;

// Page turns made by a person (not those set by the program). Held weakly.
class PageViewControllerDelegate {
  public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void willTransitionTo(PageViewController&, const std::vector<std::shared_ptr<ViewController>>& pending) {
        (void)pending;
    }
    virtual void didFinishAnimating(PageViewController&, bool finished,
                                    const std::vector<std::shared_ptr<ViewController>>& previous, bool completed) {
        (void)finished, (void)previous, (void)completed;
    }
};

} // namespace zorvane
