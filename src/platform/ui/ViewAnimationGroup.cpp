/*
 * Runs one animation block and reports its end. `run` records the block in the animation log and
 * pushes a group onto a stack. While the block runs, the animatable setters call `touch` on
 * `current()`, which adds one property animation per layer and key path. The group is its own
 * delegate and counts the animations still pending. `complete` fires the completion once the count
 * reaches zero, or after delay plus duration when the block touched nothing. `runWithoutAnimation`
 * pushes null, which `isSuppressed` reports.
 */
#include "platform/ui/ViewAnimationGroup.h"

#include "platform/runloop/MainLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <vector>

namespace zorvane {
namespace {

// Blocks being run, innermost last; null marks `performWithoutAnimation`.
std::vector<ViewAnimationGroup*>& blocks() {
    static std::vector<ViewAnimationGroup*> stack;
    return stack;
}

// Pushes on construction and pops on destruction, so the stack stays balanced even if the block
// throws.
struct BlockScope {
    explicit BlockScope(ViewAnimationGroup* group) { blocks().push_back(group); }
    ~BlockScope() { blocks().pop_back(); }
};

} // namespace

ViewAnimationGroup* ViewAnimationGroup::current() { return blocks().empty() ? nullptr : blocks().back(); }

void ViewAnimationGroup::run(AnimationLog::Entry entry, const std::function<void()>& animations,
                             std::function<void(bool)> completion, View* transitionView) {
    auto& loop = MainLoop::shared();
    entry.startUptime = loop.clock().uptime();
    auto group = std::make_shared<ViewAnimationGroup>(entry.duration, entry.delay);
    group->completion_ = std::move(completion);
    AnimationLog::shared().record(std::move(entry));

    if (transitionView) group->touch(*transitionView, "transition");
    if (animations) {
        BlockScope scope(group.get());
        animations();
    }
    if (group->pending_ == 0) {
        // Nothing was touched, so a timer stands in for the animations, and the lambda's copy of
        // `group` keeps it alive until then.
        loop.postAfter(group->delay_ + group->duration_, [group] { group->complete(); });
    } else {
        // The layer animations hold the group only weakly, so this self-reference keeps it alive
        // until `complete` releases it.
        group->keepAlive_ = group;
    }
}

bool ViewAnimationGroup::isSuppressed() { return !blocks().empty() && blocks().back() == nullptr; }

void ViewAnimationGroup::runWithoutAnimation(const std::function<void()>& block) {
    BlockScope scope(nullptr);
    if (block) block();
}

void ViewAnimationGroup::touch(View& view, const char* keyPath) {
    Layer& layer = view.layer();
    // Duplicates are skipped, so setting the same property of one layer twice in a block adds one
    // animation and counts once in `pending_`.
    if (!touched_.emplace(&layer, keyPath).second) return;
    auto animation = std::make_shared<ViewPropertyAnimation>(keyPath);
    animation->setDuration(duration_);
    animation->setBeginOffset(delay_);
    animation->setDelegate(std::weak_ptr<AnimationDelegate>(shared_from_this()));
    ++pending_;
    layer.add(std::move(animation));
}

void ViewAnimationGroup::animationDidStop(Animation&, bool finished) {
    if (!finished) allFinished_ = false;
    if (--pending_ == 0) complete();
}

void ViewAnimationGroup::complete() {
    // Moving the self-reference into a local drops the cycle without destroying the group while
    // this call still uses its members.
    auto self = std::move(keepAlive_); // we live to the end of this call
    // Moving the completion out means a second call to `complete` finds it empty, so it runs at
    // most once.
    if (auto completion = std::move(completion_)) completion(allFinished_);
}

} // namespace zorvane
