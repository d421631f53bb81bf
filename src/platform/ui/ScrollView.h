#pragma once

#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

#include <memory>

namespace zorvane {

// A view whose bounds origin is the content offset. Every change of the offset tells the delegate
// (held weakly) `scrollViewDidScroll`; an animated change ends with `scrollViewDidEndScrollingAnimation`
// after `scrollAnimationDuration` on the main loop's clock.
class ScrollView : public View {
    ZORVANE_OBJECT(ScrollView)
  public:
    static constexpr double scrollAnimationDuration = 0.3;

    ScrollView();
    explicit ScrollView(Rect frame) : ScrollView() { setFrame(frame); }

    Point contentOffset() const { return bounds().origin; }
    virtual void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool isDragging() const { return dragging_; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // A person drags the content to `offset` and lets go without momentum.
    void userScrolls(Point offset);

  private:
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool dragging_ = false;
    std::weak_ptr<ScrollViewDelegate> delegate_;
};

} // namespace zorvane
