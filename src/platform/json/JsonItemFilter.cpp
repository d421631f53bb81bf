#include "platform/json/JsonItemFilter.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/system/errc.hpp>

#include <cstdio>
#include <utility>
#include <vector>

namespace zorvane::json {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// The handler writes the text back as it is read, compact; an item's text is cut away again when the item
// passes the limit, and nothing more of it is written.
class Rewriter {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    Rewriter(std::size_t limit, std::string passThrough) : limit_(limit), passThrough_(std::move(passThrough)) {}

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }

    bool on_object_begin(error_code& ec) {
        beginValue();
        const bool item = !inItem_ && !stack_.empty() && stack_.back().array && !stack_.back().passThrough;
        if (item) {
            inItem_ = true;
            itemFrame_ = stack_.size();
            itemStart_ = itemValueStart_;
        }
        stack_.push_back(Frame{.array = false});
        return put("{", ec);
    }
    bool on_object_end(std::size_t, error_code& ec) {
        const bool itemEnds = inItem_ && stack_.size() - 1 == itemFrame_;
        stack_.pop_back();
        if (itemEnds) {
            inItem_ = false;
            if (std::exchange(dropping_, false)) {
                ++dropped_;
                return true; // the array counts it as never written
            }
        }
        if (!put("}", ec)) return false;
        return endValue();
    }

    bool on_array_begin(error_code& ec) {
        beginValue();
        const bool passThrough = !passThrough_.empty() && stack_.size() == 1 && !stack_.back().array &&
                                 key_ == passThrough_;
        stack_.push_back(Frame{.array = true, .passThrough = passThrough});
        return put("[", ec);
    }
    bool on_array_end(std::size_t, error_code& ec) {
        stack_.pop_back();
        if (!put("]", ec)) return false;
        return endValue();
    }

    bool on_key_part(string_view text, std::size_t, error_code& ec) { return keyPart(text, ec); }
    bool on_key(string_view text, std::size_t, error_code& ec) {
        if (!keyPart(text, ec)) return false;
        inKey_ = false;
        return put("\":", ec);
    }

    bool on_string_part(string_view text, std::size_t, error_code& ec) { return stringPart(text, ec); }
    bool on_string(string_view text, std::size_t, error_code& ec) {
        if (!stringPart(text, ec)) return false;
        inString_ = false;
        if (!put("\"", ec)) return false;
        return endValue();
    }

    bool on_number_part(string_view text, error_code& ec) { return numberPart(text, ec); }
    bool on_int64(std::int64_t, string_view text, error_code& ec) { return number(text, ec); }
    bool on_uint64(std::uint64_t, string_view text, error_code& ec) { return number(text, ec); }
    bool on_double(double, string_view text, error_code& ec) { return number(text, ec); }
    bool on_bool(bool value, error_code& ec) { return scalar(value ? "true" : "false", ec); }
    bool on_null(error_code& ec) { return scalar("null", ec); }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

    std::string take() { return std::move(out_); }
    std::size_t dropped() const { return dropped_; }
    bool overLimit() const { return overLimit_; }

  private:
    struct Frame {
        bool array = false;
        bool passThrough = false;
        std::size_t kept = 0;
    };

    // Where the value starting now begins in the text (before its separating comma), and the comma.
    void beginValue() {
        itemValueStart_ = out_.size();
        if (!stack_.empty() && stack_.back().array && stack_.back().kept > 0 && !dropping_) out_.push_back(',');
    }
    bool endValue() {
        if (!stack_.empty() && stack_.back().array && !dropping_) ++stack_.back().kept;
        return true;
    }

    bool scalar(std::string_view text, error_code& ec) {
        beginValue();
        if (!put(text, ec)) return false;
        return endValue();
    }
    bool numberPart(string_view text, error_code& ec) {
        if (!std::exchange(inNumber_, true)) beginValue();
        return put(text, ec);
    }
    bool number(string_view text, error_code& ec) {
        if (!numberPart(text, ec)) return false;
        inNumber_ = false;
        return endValue();
    }
    bool keyPart(string_view text, error_code& ec) {
        if (!std::exchange(inKey_, true)) {
            key_.clear();
            if (!dropping_ && stack_.back().kept++ > 0) out_.push_back(',');
            if (!put("\"", ec)) return false;
        }
        // Only the top level's keys are compared, and only with a short name.
        if (stack_.size() == 1 && key_.size() <= passThrough_.size()) key_.append(text.data(), text.size());
        return putEscaped(text, ec);
    }
    bool stringPart(string_view text, error_code& ec) {
        if (!std::exchange(inString_, true)) {
            beginValue();
            if (!put("\"", ec)) return false;
        }
        return putEscaped(text, ec);
    }

    bool putEscaped(string_view text, error_code& ec) {
        if (dropping_) return true;
        // Escaping only lengthens a text: one that alone passes what is left is not copied at all.
        if (!fits(text.size(), ec)) return !overLimit_;
        std::size_t plain = 0; // the start of the run of characters copied as they are
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto byte = static_cast<unsigned char>(c);
            if (c != '"' && c != '\\' && byte >= 0x20) continue;
            out_.append(text.data() + plain, i - plain);
            plain = i + 1;
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out_.append(escaped);
            } else {
                out_.push_back('\\');
                out_.push_back(c);
            }
        }
        out_.append(text.data() + plain, text.size() - plain);
        return fits(0, ec) || !overLimit_;
    }
    bool put(std::string_view text, error_code& ec) {
        if (dropping_) return true;
        if (!fits(text.size(), ec)) return !overLimit_;
        out_.append(text);
        return fits(0, ec) || !overLimit_;
    }

    // Whether `more` bytes still fit. Inside an item that would pass the limit alone, the item is cut away
    // and left out; anywhere else passing the limit fails the text. An item is held to the limit alone while
    // it is read, and the whole text once it ends: what it keeps then counts (so at most twice the limit is
    // ever held).
    bool fits(std::size_t more, error_code& ec) {
        if (inItem_) {
            if (out_.size() + more - itemStart_ <= limit_) return true;
            out_.resize(itemStart_);
            dropping_ = true;
            return false;
        }
        if (out_.size() + more > limit_) {
            overLimit_ = true;
            ec = boost::system::errc::make_error_code(boost::system::errc::file_too_large);
            return false;
        }
        return true;
    }

    std::size_t limit_;
    std::string passThrough_;
    std::string out_;
    std::vector<Frame> stack_;
    std::string key_;
    bool inKey_ = false;
    bool inString_ = false;
    bool inNumber_ = false;
    bool inItem_ = false;
    bool dropping_ = false;
    bool overLimit_ = false;
    std::size_t itemFrame_ = 0;
    std::size_t itemStart_ = 0;
    std::size_t itemValueStart_ = 0;
    std::size_t dropped_ = 0;
};

// The text read, items left out included, may be this many times the limit: an item that never ends cannot
// hold its reader for ever.
constexpr std::size_t readsPerLimit = 4;

} // namespace

struct JsonItemFilter::Parser {
    Parser(std::size_t limit, std::string passThrough)
        : maximum(limit), parser(options(), limit, std::move(passThrough)) {}

    // The parser recurses on the thread's stack with each level of a text it has whole: a depth past what
    // any reply of the chat server has fails the text.
    static boost::json::parse_options options() {
        boost::json::parse_options options;
        options.max_depth = 64;
        return options;
    }

    std::size_t maximum;
    boost::json::basic_parser<Rewriter> parser;
    error_code error;
    bool trailing = false;
    std::size_t read = 0;
    bool readTooMuch = false;
};

JsonItemFilter::JsonItemFilter(std::size_t maximumBytes, std::string passThroughArray)
    : parser_(std::make_unique<Parser>(maximumBytes, std::move(passThroughArray))) {}

JsonItemFilter::~JsonItemFilter() = default;

bool JsonItemFilter::write(std::string_view bytes) {
    auto& p = *parser_;
    if (p.error || p.trailing || p.readTooMuch) return false;
    if (bytes.empty()) return true;
    p.read += bytes.size();
    if (p.read / readsPerLimit > p.maximum) {
        p.readTooMuch = true;
        return false;
    }
    const std::size_t used = p.parser.write_some(true, bytes.data(), bytes.size(), p.error);
    if (!p.error && used < bytes.size()) p.trailing = true;
    return !p.error && !p.trailing;
}

Result<std::string> JsonItemFilter::finish() {
    auto& p = *parser_;
    if (!p.error && !p.trailing && !p.readTooMuch) p.parser.write_some(false, nullptr, 0, p.error);
    if (passedLimit())
        return Error{ErrorKind::dataCorrupted, "The reply passes the size limit of " + std::to_string(p.maximum) +
                                                   " bytes."};
    if (p.error) return Error{ErrorKind::dataCorrupted, "The reply is not JSON: " + p.error.message() + "."};
    if (p.trailing || !p.parser.done()) return Error{ErrorKind::dataCorrupted, "The reply is not one JSON text."};
    return p.parser.handler().take();
}

bool JsonItemFilter::passedLimit() const { return parser_->readTooMuch || parser_->parser.handler().overLimit(); }

std::size_t JsonItemFilter::droppedItems() const { return parser_->parser.handler().dropped(); }

std::size_t JsonItemFilter::maximumBytes() const { return parser_->maximum; }

} // namespace zorvane::json
