/*
 * Declares a Control subclass that keeps its title, title colour, image and background image per
 * control-state key and resolves them through lookup(). A key that combines several state bits
 * falls back to the single bits and then to normal. Changing enabled, selected or highlighted
 * refreshes the displayed content. The content insets shape both the intrinsic size and the
 * layout.
 */
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/EdgeInsets.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zorvane {

class Image;
class ImageView;
class Label;

// A tappable control with a title and an image per state. A state without its own value shows normal's.
// The title label and image view are subviews made on first use.
class Button : public Control {
    ZORVANE_OBJECT(Button)
  public:
    enum class ButtonType { custom, system, detailDisclosure, infoLight, infoDark, contactAdd, close };

    // Defaults to a custom button, whose unset title colour is white rather than the tint colour.
    explicit Button(ButtonType type = ButtonType::custom);

    ButtonType buttonType() const { return type_; }

    // `state` is a set of control-state bits; a combined value falls back through its single bits
    // to normal.
    std::optional<std::string> title(unsigned state) const;
    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<Color> titleColor(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::shared_ptr<const Image> image(unsigned state) const;
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> backgroundImage(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);

    // For the state the button is in now.
    std::optional<std::string> currentTitle() const { return title(state()); }
    std::shared_ptr<const Image> currentImage() const { return image(state()); }

    Label& titleLabel();
    ImageView& imageView();

    EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    // Title and image insets take effect at the next layout; setting them neither invalidates the
    // intrinsic size nor requests layout.
    void setTitleEdgeInsets(EdgeInsets insets) { titleEdgeInsets_ = insets; }
    EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(EdgeInsets insets) { imageEdgeInsets_ = insets; }

    // Each override updates the base control's state and then refreshes the title, colour and
    // image for the new state.
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

  private:
    template <class T> static T lookup(const std::map<unsigned, T>& values, unsigned state);
    void updateContent();

    ButtonType type_;
    // Keys are the exact state values passed to the setters. An entry may hold an empty value,
    // which lookup skips unless the key is normal.
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<Color>> titleColors_;
    std::map<unsigned, std::shared_ptr<const Image>> images_;
    std::map<unsigned, std::shared_ptr<const Image>> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentEdgeInsets_;
    EdgeInsets titleEdgeInsets_;
    EdgeInsets imageEdgeInsets_;
};

} // namespace zorvane
