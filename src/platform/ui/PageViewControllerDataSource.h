#pragma once

#include <memory>

namespace zorvane {

class PageViewController;
class ViewController;

// The pages around the current one; null where there is none. Held weakly.
class PageViewControllerDataSource {
  public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController& current) = 0;
    virtual std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& current) = 0;
};

} // namespace zorvane
