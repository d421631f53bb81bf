#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvane {

// Text that never changes once made, held once however often it is copied: a copy shares the same
// characters. An attachment's content (tens of megabytes of base64) goes from the pick to the preview, the
// pending lists, the provisional row and the upload this way, without being copied on the way.
//
// It reads as a std::string wherever one is expected, and compares with any text by its characters.
class SharedText {
  public:
    SharedText() = default;
    SharedText(std::string text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    SharedText(const char* text) : SharedText(std::string(text ? text : "")) {}
    explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }

    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    const char* data() const { return str().data(); }
    const char* c_str() const { return str().c_str(); }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    bool starts_with(std::string_view prefix) const { return str().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const { return str().ends_with(suffix); }

    // True when both hold the very same characters in memory (not merely equal ones).
    bool sharesWith(const SharedText& other) const { return text_ == other.text_; }
    // The characters held, followed without holding them: while it has not expired, a text whose `str()` is
    // at the same address shares them. What is worked out once from a text is remembered by this.
    std::weak_ptr<const std::string> watch() const { return text_; }

    // One overload per kind of text, so that no comparison has to choose between two conversions.
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(a.str()) == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

  private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> text_;
};

} // namespace zorvane
