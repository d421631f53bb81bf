#pragma once

namespace zorvane {

class ViewController;

// The name of the action a tap sends to dismiss the keyboard.
inline constexpr const char* dismissKeyboardAction = "dismissKeyboard";

// Adds one tap recognizer to the screen's root view (one more on every call) whose target is the screen with
// the action "dismissKeyboard". A screen class that registers no such action of its own gets the tap routed
// straight to `dismissKeyboard` instead, through a handler that holds the screen weakly.
void hideKeyboardWhenTappedAround(ViewController& controller);

// Ends editing in the screen's root view, forced: whatever field is being edited gives up the keyboard.
void dismissKeyboard(ViewController& controller);

} // namespace zorvane
