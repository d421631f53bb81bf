/*
 * Forwards view loading to the platform page view controller and adds nothing of its own.
 */
#include "toolkit/PageControllerVC.h"

namespace zorvane {

void PageControllerVC::viewDidLoad() { PageViewController::viewDidLoad(); }

} // namespace zorvane
