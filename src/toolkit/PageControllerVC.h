#pragma once

#include "platform/ui/PageViewController.h"

namespace zorvane {

// A page view controller for interface files and hosts that want one by this name; it adds nothing to the
// platform's paging, which its data source and delegate drive.
class PageControllerVC : public PageViewController {
    ZORVANE_OBJECT(PageControllerVC)
  public:
    PageControllerVC() = default;
    PageControllerVC(TransitionStyle style, NavigationOrientation orientation, Options options = {})
        : PageViewController(style, orientation, std::move(options)) {}

    void viewDidLoad() override;
};

} // namespace zorvane
