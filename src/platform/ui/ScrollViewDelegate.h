/*
 * Callbacks a scroll view sends to its delegate. Each one does nothing by default, so a delegate
 * overrides only those it needs.
 */
#pragma once

namespace zorvane {

class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // ScrollView::userScrolls passes false, since its drags end without momentum.
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

} // namespace zorvane
