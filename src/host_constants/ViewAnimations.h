#pragma once

#include <memory>

namespace zorvane {

class AnimationDelegate;
class ImageView;
class Label;
class View;

// The host application's small view animations. Each starts its animation and returns at once; later steps
// run on the main loop's clock as the earlier ones complete, and the steps keep the view alive until then.

// Half a turn (0 to pi about "transform.rotation") over `duration` seconds, added to the image view's layer
// without a key. The delegate is held as the toolkit holds delegates: weakly, so the caller keeps it.
void rotate360Degrees(ImageView& imageView, double duration = 1.0,
                      const std::shared_ptr<AnimationDelegate>& completionDelegate = nullptr);

// A bounce of the label: four chained steps of 0.2 s to vertical offsets -30 (ease-in), 5, -2 and 0 (ease-out),
// each started in the previous one's completion. Without a label the four steps still run, changing nothing.
void animate(const std::shared_ptr<Label>& label);

// Slides the panel up by its bounds' height over 0.5 s (ease-in) and shows it at once, not at the end.
void cartViewAnimShow(View& subView);

// Slides the panel down by its bounds' height over 0.5 s (linear) and hides it when the animation completes.
void cartViewAnimHide(View& subView);

// A spring entrance (0.65 s, damping 0.85, velocity 0.8): the view starts tilted by -30 degrees about the axis
// (-50, 0, 1), shifted by (500, -20, -50) and at opacity 0.8, and springs to the identity at opacity 1.
// Without a view the spring still starts, changing nothing.
void animation(const std::shared_ptr<View>& fromLeft);

} // namespace zorvane
