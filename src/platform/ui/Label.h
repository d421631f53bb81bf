#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/LineBreakMode.h"
#include "platform/ui/TextAlignment.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace zorvane {

// Read-only text. No text (none) and empty text ("") are different values and both are kept as set.
// Sizes come from `TextMeasurer::shared()`.
class Label : public View {
    ZORVANE_OBJECT(Label)
  public:
    Label();
    explicit Label(Rect frame) : Label() { setFrame(frame); }

    const std::optional<std::string>& text() const { return text_; }
    // Replaces any attributed text.
    void setText(std::optional<std::string> text);
    const std::optional<AttributedString>& attributedText() const { return attributedText_; }
    // Also sets `text` to its characters.
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 0 = as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // The width multi-line text wraps at for its natural size; 0 = the label's own width.
    double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(double width);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSizeToFitWidth_ = adjusts; }

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void draw(Rect rect) override;
    // Draws the text in `rect`; padded labels override it to inset the text.
    virtual void drawText(Rect rect);

  protected:
    Size measure(double maxWidth) const;

  private:
    void textDidChange();

    std::optional<std::string> text_;
    std::optional<AttributedString> attributedText_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment textAlignment_ = TextAlignment::left;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::byTruncatingTail;
    double preferredMaxLayoutWidth_ = 0;
    bool adjustsFontSizeToFitWidth_ = false;
};

} // namespace zorvane
