#pragma once

#include "platform/ui/PageViewControllerDataSource.h"
#include "platform/ui/PageViewControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

// Shows one page (a child controller whose view fills this one's) and turns to its neighbours. Turns take
// `transitionDuration` on the main loop's clock when animated; the completion gets finished = true.
class PageViewController : public ViewController {
    ZORVANE_OBJECT(PageViewController)
  public:
    enum class TransitionStyle { pageCurl, scroll };
    enum class NavigationOrientation { horizontal, vertical };
    enum class NavigationDirection { forward, reverse };
    using Options = std::map<std::string, std::any>;
    static constexpr const char* interPageSpacingKey = "UIPageViewControllerOptionInterPageSpacingKey";

    PageViewController();
    PageViewController(TransitionStyle style, NavigationOrientation orientation, Options options = {});

    TransitionStyle transitionStyle() const { return style_; }
    NavigationOrientation navigationOrientation() const { return orientation_; }
    const Options& options() const { return options_; }

    std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PageViewControllerDataSource> source) { dataSource_ = std::move(source); }
    std::shared_ptr<PageViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PageViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return pages_; }
    // Shows the first of `controllers` (the program's turn: the delegate hears nothing).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, NavigationDirection direction,
                            bool animated, std::function<void(bool finished)> completion = {});

    // A person swipes to the next (forward) or previous page: the data source names it, the delegate hears
    // of the turn before and after. False when there is no such page.
    bool userSwipes(NavigationDirection direction);

  private:
    void show(std::shared_ptr<ViewController> page);

    TransitionStyle style_ = TransitionStyle::scroll;
    NavigationOrientation orientation_ = NavigationOrientation::horizontal;
    Options options_;
    std::weak_ptr<PageViewControllerDataSource> dataSource_;
    std::weak_ptr<PageViewControllerDelegate> delegate_;
    std::vector<std::shared_ptr<ViewController>> pages_;
};

} // namespace zorvane
