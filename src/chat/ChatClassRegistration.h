#pragma once

namespace zorvane {

// Makes the chat screens' classes known to interface files by their class names: `ChatViewController`, `RateUsVC` and
// `TopicsCollectionViewCell`. Called by the chat layer's loaders before they read an interface file, so no
// static initialiser is needed (a static library would drop it). Safe to call more than once.
void registerChatClasses();

} // namespace zorvane
