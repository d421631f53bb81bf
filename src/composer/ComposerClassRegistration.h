#pragma once

namespace zorvane {

// Makes the composer's screen and cells known to interface files by their class names:
// `SelectedFilePreview`, `MultiImageCVCell`, `MultiFilesCVCell` and `MultiPDFCVCell`. Called by the loaders
// before they read an interface file, so no static initialiser is needed (a static library would drop it).
// Safe to call more than once.
void registerComposerClasses();

} // namespace zorvane
