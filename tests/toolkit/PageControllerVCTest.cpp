#include "toolkit/PageControllerVC.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/View.h"
#include "support/TestEnvironment.h"
#include "toolkit/ToolkitClassRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zorvane {
namespace {

// Three pages in a row, and what the delegate heard.
struct Pages : PageViewControllerDataSource, PageViewControllerDelegate {
    Pages() {
        for (int i = 0; i < 3; ++i)
            pages.push_back(std::make_shared<ViewController>());
    }
    std::shared_ptr<ViewController> at(const ViewController& page, int step) {
        auto it = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.get() == &page; });
        auto index = (it - pages.begin()) + step;
        return index < 0 || index >= static_cast<long>(pages.size()) ? nullptr : pages[static_cast<std::size_t>(index)];
    }
    std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController& current) override {
        return at(current, -1);
    }
    std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& current) override {
        return at(current, 1);
    }
    void didFinishAnimating(PageViewController&, bool, const std::vector<std::shared_ptr<ViewController>>&,
                            bool completed) override {
        turns += completed ? 1 : 0;
    }
    std::vector<std::shared_ptr<ViewController>> pages;
    int turns = 0;
};

TEST(PageControllerVCTest, PagesThroughItsDataSource) {
    testing::TestEnvironment loop;
    auto controller = std::make_shared<PageControllerVC>(PageViewController::TransitionStyle::scroll,
                                                         PageViewController::NavigationOrientation::horizontal);
    auto pages = std::make_shared<Pages>();
    controller->setDataSource(pages);
    controller->setDelegate(pages);
    bool done = false;
    controller->setViewControllers({pages->pages[0]}, PageViewController::NavigationDirection::forward, true,
                                   [&](bool finished) { done = finished; });
    loop.advance(ViewController::transitionDuration);
    EXPECT_TRUE(done);
    EXPECT_EQ(controller->viewControllers().front(), pages->pages[0]);

    EXPECT_TRUE(controller->userSwipes(PageViewController::NavigationDirection::forward));
    EXPECT_TRUE(controller->userSwipes(PageViewController::NavigationDirection::forward));
    EXPECT_EQ(controller->viewControllers().front(), pages->pages[2]);
    EXPECT_FALSE(controller->userSwipes(PageViewController::NavigationDirection::forward)); // no fourth page
    EXPECT_TRUE(controller->userSwipes(PageViewController::NavigationDirection::reverse));
    EXPECT_EQ(controller->viewControllers().front(), pages->pages[1]);
    EXPECT_EQ(pages->turns, 3);
    EXPECT_EQ(pages->pages[1]->view()->superview(), controller->view());
}

TEST(PageControllerVCTest, KeepsWhatItWasMadeWith) {
    testing::TestEnvironment loop;
    PageViewController::Options options{{PageViewController::interPageSpacingKey, 8.0}};
    auto controller = std::make_shared<PageControllerVC>(PageViewController::TransitionStyle::pageCurl,
                                                         PageViewController::NavigationOrientation::vertical, options);
    EXPECT_EQ(controller->transitionStyle(), PageViewController::TransitionStyle::pageCurl);
    EXPECT_EQ(controller->navigationOrientation(), PageViewController::NavigationOrientation::vertical);
    EXPECT_EQ(std::any_cast<double>(controller->options().at(PageViewController::interPageSpacingKey)), 8.0);
    EXPECT_TRUE(controller->view()); // viewDidLoad runs as the base's
    EXPECT_TRUE(std::make_shared<PageControllerVC>()->options().empty());
}

TEST(PageControllerVCTest, InterfaceFilesCanMakeIt) {
    testing::TestEnvironment loop;
    registerToolkitClasses();
    EXPECT_TRUE(std::dynamic_pointer_cast<PageControllerVC>(ClassRegistry::make("PageControllerVC")));
}

} // namespace
} // namespace zorvane
