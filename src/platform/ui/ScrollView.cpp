/*
 * Keeps the content offset as the bounds origin and reports offset changes to a weakly held
 * delegate. The constructor registers each setting by key, so interface files can set them.
 * userScrolls wraps a single offset change in the begin-dragging and end-dragging callbacks.
 */
#include "platform/ui/ScrollView.h"

#include "platform/runloop/MainLoop.h"

namespace zorvane {

ScrollView::ScrollView() {
    registerProperty<Point>("contentOffset", [this] { return contentOffset(); }, [this](Point v) { setContentOffset(v); });
    registerProperty<Size>("contentSize", [this] { return contentSize(); }, [this](Size v) { setContentSize(v); });
    registerProperty<EdgeInsets>("contentInset", [this] { return contentInset(); },
                                 [this](EdgeInsets v) { setContentInset(v); });
    registerProperty<bool>("isScrollEnabled", [this] { return isScrollEnabled(); }, [this](bool v) { setScrollEnabled(v); });
    registerProperty<bool>("isPagingEnabled", [this] { return isPagingEnabled(); }, [this](bool v) { setPagingEnabled(v); });
    registerProperty<bool>("bounces", [this] { return bounces(); }, [this](bool v) { setBounces(v); });
    registerProperty<bool>("showsVerticalScrollIndicator", [this] { return showsVerticalScrollIndicator(); },
                           [this](bool v) { setShowsVerticalScrollIndicator(v); });
    registerProperty<bool>("showsHorizontalScrollIndicator", [this] { return showsHorizontalScrollIndicator(); },
                           [this](bool v) { setShowsHorizontalScrollIndicator(v); });
    setClipsToBounds(true);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    Rect b = bounds();
    bool moved = b.origin != offset;
    b.origin = offset;
    setBounds(b);
    // Setting the same offset again gives no scroll callback, but an animated call still posts the
    // end-of-animation callback.
    if (moved)
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    if (animated) {
        // Held weakly, so a view destroyed before the delay gets no callback and is not kept alive
        // by the posted task.
        std::weak_ptr<View> weakSelf = weak_from_this();
        MainLoop::shared().postAfter(scrollAnimationDuration, [weakSelf] {
            auto self = std::static_pointer_cast<ScrollView>(weakSelf.lock());
            if (!self) return;
            if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets insets) {
    contentInset_ = insets;
    setNeedsLayout();
}

void ScrollView::userScrolls(Point offset) {
    // With scrolling disabled a drag is ignored entirely, while setContentOffset from code still
    // moves the content.
    if (!scrollEnabled_) return;
    // isDragging is true during willBeginDragging and scrollViewDidScroll and false by
    // didEndDragging. willDecelerate is false because a drag here has no momentum.
    dragging_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(offset);
    dragging_ = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
}

} // namespace zorvane
