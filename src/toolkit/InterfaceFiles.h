#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"

#include <memory>
#include <string_view>

namespace zorvane {

// How the widget loads interface files: the toolkit's classes (`registerToolkitClasses`) are known to the loader
// before the file is read, in every program, whatever else it has registered. The widget's screens and cells
// load their storyboard and nibs through these, from the library's bundle unless told otherwise.
Result<std::shared_ptr<const Nib>> loadNib(std::string_view name, const Bundle& bundle = Bundle::library());
Result<std::shared_ptr<Storyboard>> loadStoryboard(std::string_view name, const Bundle& bundle = Bundle::library());

} // namespace zorvane
