#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string_view>

namespace zorvane {

class ActivityIndicator;

// A loading row holding one spinner, styled and animated by its nib.
class ActivityLoaderCell : public TableViewCell {
    ZORVANE_OBJECT(ActivityLoaderCell)
  public:
    static constexpr std::string_view nibName = "ActivityLoaderCell";
    static constexpr std::string_view reuseIdentifier = "ActivityLoaderCell";

    ActivityLoaderCell();

    std::weak_ptr<ActivityIndicator> activityIndicator;
};

} // namespace zorvane
