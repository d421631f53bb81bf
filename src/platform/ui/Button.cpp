/*
 * Setters store a value under a control-state key, and updateContent() resolves the current
 * state's title, colour and image. It pushes them into the title label and image view, creates
 * either subview once there is content for it, and invalidates size and layout. Changes of
 * enabled, selected and highlighted rerun the same refresh. Layout puts the image on the left of
 * the inset content rect and gives the title the remaining width.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainThread.h"

#include <algorithm>

namespace zorvane {

Button::Button(ButtonType type) : type_(type) {
    // These named properties read and write only the normal state's values.
    registerProperty<std::optional<std::string>>(
        "title", [this] { return title(normal); }, [this](std::optional<std::string> v) { setTitle(std::move(v), normal); });
    registerProperty<std::optional<Color>>("titleColor", [this] { return titleColor(normal); },
                                           [this](std::optional<Color> v) { setTitleColor(v, normal); });
    registerProperty<std::shared_ptr<const Image>>("image", [this] { return image(normal); },
                                                   [this](std::shared_ptr<const Image> v) { setImage(std::move(v), normal); });
    registerProperty<EdgeInsets>("contentEdgeInsets", [this] { return contentEdgeInsets(); },
                                 [this](EdgeInsets v) { setContentEdgeInsets(v); });
}

// Tries the exact state first, then disabled, selected and highlighted in that order, then normal.
// An entry holding an empty value counts as absent, except normal's. Example: with state
// disabled|selected and only a selected title set, the selected title is returned.
template <class T> T Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
    if (auto it = values.find(state); it != values.end() && it->second) return it->second;
    // A combined state falls back to its parts, then to normal.
    for (unsigned part : {static_cast<unsigned>(disabled), static_cast<unsigned>(selected),
                          static_cast<unsigned>(highlighted)})
        if (state & part)
            if (auto it = values.find(part); it != values.end() && it->second) return it->second;
    // Normal's entry is returned even when it is empty; with no entry at all the result is a
    // default T.
    if (auto it = values.find(normal); it != values.end()) return it->second;
    return T{};
}

std::optional<std::string> Button::title(unsigned state) const { return lookup(titles_, state); }

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    assertMainThread();
    titles_[state] = std::move(title);
    updateContent();
}

std::optional<Color> Button::titleColor(unsigned state) const {
    if (auto color = lookup(titleColors_, state)) return color;
    // If neither the state nor normal has a colour, system buttons use the tint colour and every
    // other type uses white.
    return type_ == ButtonType::system ? std::optional<Color>(tintColor()) : std::optional<Color>(Color::white());
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    assertMainThread();
    titleColors_[state] = color;
    updateContent();
}

std::shared_ptr<const Image> Button::image(unsigned state) const { return lookup(images_, state); }

void Button::setImage(std::shared_ptr<const Image> image, unsigned state) {
    assertMainThread();
    images_[state] = std::move(image);
    updateContent();
}

std::shared_ptr<const Image> Button::backgroundImage(unsigned state) const { return lookup(backgroundImages_, state); }

void Button::setBackgroundImage(std::shared_ptr<const Image> image, unsigned state) {
    assertMainThread();
    backgroundImages_[state] = std::move(image);
    // Background images need only a redraw; they change neither the subviews nor the intrinsic
    // size.
    setNeedsDisplay();
}

Label& Button::titleLabel() {
    // Created on first access. The nested updateContent() then fills the new label with the
    // current title and colour.
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::system(15));
        titleLabel_->setTextAlignment(TextAlignment::center);
        addSubview(titleLabel_);
        updateContent();
    }
    return *titleLabel_;
}

ImageView& Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::scaleAspectFit);
        addSubview(imageView_);
        updateContent();
    }
    return *imageView_;
}

void Button::updateContent() {
    // Existing subviews are refreshed first. A missing subview is then created only if the current
    // state has content for it, and creating it reruns this method.
    if (titleLabel_) {
        titleLabel_->setText(currentTitle());
        if (auto color = titleColor(state())) titleLabel_->setTextColor(*color);
    }
    if (imageView_) imageView_->setImage(currentImage());
    if (!titleLabel_ && currentTitle()) titleLabel();
    if (!imageView_ && currentImage()) imageView();
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    contentEdgeInsets_ = insets;
    invalidateIntrinsicContentSize();
}

void Button::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    updateContent();
}

void Button::setSelected(bool selected) {
    Control::setSelected(selected);
    updateContent();
}

void Button::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    updateContent();
}

Size Button::intrinsicContentSize() const {
    // Width is the title plus the image plus the horizontal insets. Height is the taller of the
    // two plus the vertical insets. A negative image dimension counts as zero.
    Size title = titleLabel_ ? titleLabel_->intrinsicContentSize() : Size{};
    Size image = imageView_ ? imageView_->intrinsicContentSize() : Size{};
    double imageWidth = std::max(0.0, image.width), imageHeight = std::max(0.0, image.height);
    return {title.width + imageWidth + contentEdgeInsets_.horizontal(),
            std::max(title.height, imageHeight) + contentEdgeInsets_.vertical()};
}

// The offered size is ignored.
Size Button::sizeThatFits(Size) const { return intrinsicContentSize(); }

void Button::layoutSubviews() {
    Rect content = bounds().inset(contentEdgeInsets_);
    double imageWidth = 0;
    if (imageView_) {
        Size natural = imageView_->intrinsicContentSize();
        // An image with no natural width fills the content only when there is no title. Example:
        // bounds 100x40 with 5-point insets give content 90x30; a 20-wide image spans x 5 to 25,
        // and the title starts at x 25 with width 70.
        imageWidth = natural.width > 0 ? std::min(natural.width, content.width()) : (titleLabel_ ? 0 : content.width());
        imageView_->setFrame(Rect{content.minX(), content.minY(), imageWidth, content.height()}.inset(imageEdgeInsets_));
    }
    if (titleLabel_)
        titleLabel_->setFrame(
            Rect{content.minX() + imageWidth, content.minY(), content.width() - imageWidth, content.height()}.inset(
                titleEdgeInsets_));
}

} // namespace zorvane
