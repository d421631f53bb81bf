/*
 * Makes the composer's preview screen and cells known by class name, after the toolkit's own
 * classes.
 */
#include "composer/ComposerClassRegistration.h"

#include "composer/MultiFilesCVCell.h"
#include "composer/MultiImageCVCell.h"
#include "composer/MultiPDFCVCell.h"
#include "composer/SelectedFilePreview.h"
#include "platform/ui/ClassRegistry.h"
#include "toolkit/ToolkitClassRegistration.h"

#include <string>

namespace zorvane {
namespace {

// One ClassRegistry::add per type, in the order listed, each under the name its staticClassName
// gives.
template <class... T> void add() { (ClassRegistry::add<T>(std::string(T::staticClassName())), ...); }

} // namespace

void registerComposerClasses() {
    registerToolkitClasses();
    add<SelectedFilePreview, MultiImageCVCell, MultiFilesCVCell, MultiPDFCVCell>();
}

} // namespace zorvane
