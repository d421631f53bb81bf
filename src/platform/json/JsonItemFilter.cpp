#include "platform/json/JsonItemFilter.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/system/errc.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace zorvane::json {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// The length of `text` once escaped as the writer escapes it.
std::size_t escapedSize(string_view text) {
    std::size_t size = text.size();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) size += 5;
        else if (c == '"' || c == '\\') size += 1;
    }
    return size;
}

// The handler writes the text back as it is read, compact. Each item is written apart from the rest; the
// rest (the envelope) keeps a mark where each item and each element of its arrays stands, so that an item
// left out later takes its separating comma with it. What an item costs besides its text (its entry, its
// mark, its place among the largest) is held to a budget of its own, as large as the limit: a text of very
// many tiny items holds no more than one of a few large ones.
class Rewriter {
  public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    Rewriter(std::size_t limit, std::string passThrough)
        : limit_(limit), bookkeepingLimit_(std::max(limit, itemBookkeeping)), passThrough_(std::move(passThrough)) {}

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }

    bool on_object_begin(error_code& ec) {
        beginValue();
        const bool item = !inItem_ && !stack_.empty() && stack_.back().array && !stack_.back().passThrough;
        if (item) {
            // Its element's mark becomes the item's.
            marks_.back().kind = Mark::Kind::item;
            inItem_ = true;
            itemFrame_ = stack_.size();
            itemBytes_ = 0;
            itemId_.reset();
        }
        stack_.push_back(Frame{});
        return put("{", ec);
    }
    bool on_object_end(std::size_t, error_code& ec) {
        stack_.pop_back();
        if (!put("}", ec)) return false;
        if (inItem_ && stack_.size() == itemFrame_) endItem();
        return endValue();
    }

    bool on_array_begin(error_code& ec) {
        beginValue();
        const bool passThrough = !passThrough_.empty() && stack_.size() == 1 && !stack_.back().array &&
                                 key_ == passThrough_;
        stack_.push_back(Frame{.array = true, .passThrough = passThrough, .marked = !inItem_});
        if (inItem_) return put("[", ec);
        return mark(Mark::Kind::open, ec);
    }
    bool on_array_end(std::size_t, error_code& ec) {
        const bool marked = stack_.back().marked;
        stack_.pop_back();
        if (!(marked ? mark(Mark::Kind::close, ec) : put("]", ec))) return false;
        return endValue();
    }

    bool on_key_part(string_view text, std::size_t, error_code& ec) { return keyPart(text, ec); }
    bool on_key(string_view text, std::size_t, error_code& ec) {
        if (!keyPart(text, ec)) return false;
        inKey_ = false;
        idFollows_ = inItem_ && stack_.size() == itemFrame_ + 1 && itemKey_ == "id";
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
    bool on_int64(std::int64_t value, string_view text, error_code& ec) { return number(text, value, ec); }
    bool on_uint64(std::uint64_t value, string_view text, error_code& ec) {
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return number(text, static_cast<std::int64_t>(value), ec);
        return number(text, std::nullopt, ec);
    }
    bool on_double(double, string_view text, error_code& ec) { return number(text, std::nullopt, ec); }
    bool on_bool(bool value, error_code& ec) { return scalar(value ? "true" : "false", ec); }
    bool on_null(error_code& ec) { return scalar("null", ec); }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

    // The text kept: the envelope with its kept items in place. Each item's text is let go once copied.
    std::string take() {
        std::string out;
        std::vector<bool> written; // per open array: whether an element has been written
        std::size_t from = 0;      // the envelope's text written so far
        std::size_t next = 0;      // the next item's entry
        for (const auto& mark : marks_) {
            out.append(envelope_, from, mark.at - from);
            from = mark.at;
            switch (mark.kind) {
            case Mark::Kind::open:
                out += '[';
                written.push_back(false);
                break;
            case Mark::Kind::close:
                out += ']';
                written.pop_back();
                break;
            case Mark::Kind::element:
            case Mark::Kind::item: {
                Kept* item = mark.kind == Mark::Kind::item ? &items_[next++] : nullptr;
                if (item && item->leftOut) break;
                if (written.back()) out += ',';
                written.back() = true;
                if (item) {
                    out += item->text;
                    std::string().swap(item->text);
                }
                break;
            }
            }
        }
        out.append(envelope_, from);
        return out;
    }
    const std::vector<JsonItemFilter::LeftOut>& leftOut() const { return leftOut_; }
    const JsonItemFilter::LeftOutBeyond& leftOutBeyond() const { return beyond_; }
    std::uint64_t itemsRead() const { return itemsRead_; }
    bool overLimit() const { return overLimit_; }
    std::size_t heldBytes() const {
        std::size_t held = envelope_.capacity() + item_.capacity() + key_.capacity() + itemKey_.capacity() +
                           marks_.capacity() * sizeof(Mark) + items_.capacity() * sizeof(Kept) +
                           largest_.capacity() * sizeof(Entry) + leftOut_.capacity() * sizeof(JsonItemFilter::LeftOut) +
                           stack_.capacity() * sizeof(Frame);
        for (const auto& item : items_) held += item.text.capacity();
        return held;
    }

  private:
    struct Frame {
        bool array = false;
        bool passThrough = false;
        // An array of the envelope: its elements are marked, not separated by commas.
        bool marked = false;
        std::size_t count = 0;
    };
    // Where an array opens or closes in the envelope's text, or one of its elements stands.
    struct Mark {
        std::size_t at;
        enum class Kind : unsigned char { open, close, element, item } kind;
    };
    struct Kept {
        std::string text;
        std::int64_t id = 0;
        bool hasId = false;
        bool leftOut = false;
    };
    // An item kept, by its length and its entry.
    using Entry = std::pair<std::size_t, std::size_t>;
    // What an item kept holds besides its text.
    static constexpr std::size_t itemBookkeeping = sizeof(Kept) + sizeof(Mark) + sizeof(Entry);
    // The items left out that are listed one by one; the rest are summed up.
    static constexpr std::size_t listedLeftOut = 100;

    // A value begins: its separator, in the array it stands in.
    void beginValue() {
        idPending_ = std::exchange(idFollows_, false);
        if (stack_.empty() || !stack_.back().array) return;
        auto& frame = stack_.back();
        if (frame.marked) {
            marks_.push_back(Mark{envelope_.size(), Mark::Kind::element});
            ++envelopeBytes_;
        } else if (frame.count > 0) {
            write(",");
        }
        ++frame.count;
    }
    bool endValue() {
        idPending_ = false;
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
    bool number(string_view text, std::optional<std::int64_t> value, error_code& ec) {
        if (!numberPart(text, ec)) return false;
        inNumber_ = false;
        if (idPending_ && value) itemId_ = value;
        return endValue();
    }
    bool keyPart(string_view text, error_code& ec) {
        if (!std::exchange(inKey_, true)) {
            key_.clear();
            itemKey_.clear();
            if (stack_.back().count++ > 0 && !put(",", ec)) return false;
            if (!put("\"", ec)) return false;
        }
        // Only the top level's keys and an item's own keys are compared, and only with a short name.
        if (stack_.size() == 1 && key_.size() <= passThrough_.size()) key_.append(text.data(), text.size());
        if (inItem_ && itemKey_.size() <= 2) itemKey_.append(text.data(), text.size());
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
        if (dropping_) {
            itemBytes_ += escapedSize(text);
            return true;
        }
        // Escaping only lengthens a text: one that alone passes what is left is not copied at all.
        if (!room(text.size(), ec)) {
            if (overLimit_) return false;
            itemBytes_ += escapedSize(text);
            return true;
        }
        std::string& out = target();
        const std::size_t before = out.size();
        std::size_t plain = 0; // the start of the run of characters copied as they are
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const auto byte = static_cast<unsigned char>(c);
            if (c != '"' && c != '\\' && byte >= 0x20) continue;
            out.append(text.data() + plain, i - plain);
            plain = i + 1;
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out.append(escaped);
            } else {
                out.push_back('\\');
                out.push_back(c);
            }
        }
        out.append(text.data() + plain, text.size() - plain);
        return grew(out.size() - before, ec);
    }
    bool put(std::string_view text, error_code& ec) {
        if (dropping_) {
            itemBytes_ += text.size();
            return true;
        }
        if (!room(text.size(), ec)) {
            if (overLimit_) return false;
            itemBytes_ += text.size();
            return true;
        }
        target().append(text);
        return grew(text.size(), ec);
    }
    // A separator written where no limit can be passed by it alone.
    void write(std::string_view text) {
        error_code ignored;
        (void)put(text, ignored);
    }
    bool mark(Mark::Kind kind, error_code& ec) {
        if (!room(1, ec)) return false;
        marks_.push_back(Mark{envelope_.size(), kind});
        ++envelopeBytes_;
        return true;
    }

    // Where the text goes: the item being read, or the envelope.
    std::string& target() { return inItem_ ? item_ : envelope_; }

    // Whether `more` bytes still fit. An item that would pass the limit alone is let go at once, and the rest
    // of it only counted; anywhere else passing the limit fails the text.
    bool room(std::size_t more, error_code& ec) {
        if (inItem_) {
            if (itemBytes_ + more <= limit_) return true;
            std::string().swap(item_);
            dropping_ = true;
            return false;
        }
        if (envelopeBytes_ + more <= limit_) return true;
        overLimit_ = true;
        ec = boost::system::errc::make_error_code(boost::system::errc::file_too_large);
        return false;
    }
    // Escaping may have taken a text past the limit after all.
    bool grew(std::size_t bytes, error_code& ec) {
        if (inItem_) itemBytes_ += bytes;
        else envelopeBytes_ += bytes;
        return room(0, ec) || !overLimit_;
    }

    // The item just read is kept, or counted as left out; then the largest items kept go until what is
    // kept fits, their text and what they cost besides.
    void endItem() {
        inItem_ = false;
        ++itemsRead_;
        if (std::exchange(dropping_, false)) {
            record(itemBytes_, itemId_);
            // Its mark goes: nothing stands there.
            marks_.pop_back();
            --envelopeBytes_;
            return;
        }
        items_.push_back(Kept{std::exchange(item_, std::string()), itemId_.value_or(0), itemId_.has_value()});
        largest_.emplace_back(itemBytes_, items_.size() - 1);
        std::push_heap(largest_.begin(), largest_.end());
        kept_ += itemBytes_;
        while (kept_ > limit_ || largest_.size() * itemBookkeeping > bookkeepingLimit_) {
            std::pop_heap(largest_.begin(), largest_.end());
            const auto [bytes, at] = largest_.back();
            largest_.pop_back();
            auto& gone = items_[at];
            gone.leftOut = true;
            std::string().swap(gone.text);
            record(bytes, gone.hasId ? std::optional(gone.id) : std::nullopt);
            kept_ -= bytes;
            // Its separator goes with it.
            --envelopeBytes_;
            ++leftOutHeld_;
        }
        if (leftOutHeld_ > listedLeftOut && 2 * leftOutHeld_ > marks_.size()) dropLeftOut();
    }
    void record(std::size_t bytes, std::optional<std::int64_t> id) {
        if (leftOut_.size() < listedLeftOut) {
            leftOut_.push_back({bytes, id});
            return;
        }
        ++beyond_.count;
        beyond_.bytes += bytes;
        if (id && (!beyond_.largestId || *id > *beyond_.largestId)) beyond_.largestId = id;
    }
    // The entries and marks of the items left out go, once they are as many as the rest: what they held
    // stays in proportion to what is kept.
    void dropLeftOut() {
        std::size_t next = 0, kept = 0, marks = 0;
        for (const auto& mark : marks_) {
            if (mark.kind == Mark::Kind::item) {
                auto& item = items_[next++];
                if (item.leftOut) continue;
                if (&item != &items_[kept]) items_[kept] = std::move(item);
                ++kept;
            }
            marks_[marks++] = mark;
        }
        marks_.resize(marks);
        items_.resize(kept);
        largest_.clear();
        for (std::size_t at = 0; at < items_.size(); ++at) largest_.emplace_back(items_[at].text.size(), at);
        std::make_heap(largest_.begin(), largest_.end());
        leftOutHeld_ = 0;
    }

    std::size_t limit_;
    std::size_t bookkeepingLimit_;
    std::string passThrough_;
    std::string envelope_;
    std::vector<Mark> marks_;
    std::size_t envelopeBytes_ = 0;
    // The items read whole, in their order, kept or left out since the last dropLeftOut.
    std::vector<Kept> items_;
    std::size_t leftOutHeld_ = 0;
    // A heap of the items kept, largest first; of two alike, the later first.
    std::vector<Entry> largest_;
    std::size_t kept_ = 0;
    std::vector<JsonItemFilter::LeftOut> leftOut_;
    JsonItemFilter::LeftOutBeyond beyond_;
    std::uint64_t itemsRead_ = 0;
    std::vector<Frame> stack_;
    std::string key_;
    std::string itemKey_;
    std::string item_;
    std::size_t itemBytes_ = 0;
    std::optional<std::int64_t> itemId_;
    bool idFollows_ = false;
    bool idPending_ = false;
    bool inKey_ = false;
    bool inString_ = false;
    bool inNumber_ = false;
    bool inItem_ = false;
    bool dropping_ = false;
    bool overLimit_ = false;
    std::size_t itemFrame_ = 0;
};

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
};

JsonItemFilter::JsonItemFilter(std::size_t maximumBytes, std::string passThroughArray)
    : parser_(std::make_unique<Parser>(maximumBytes, std::move(passThroughArray))) {}

JsonItemFilter::~JsonItemFilter() = default;

bool JsonItemFilter::write(std::string_view bytes) {
    auto& p = *parser_;
    if (p.error || p.trailing) return false;
    if (bytes.empty()) return true;
    const std::size_t used = p.parser.write_some(true, bytes.data(), bytes.size(), p.error);
    if (!p.error && used < bytes.size()) p.trailing = true;
    return !p.error && !p.trailing;
}

Result<std::string> JsonItemFilter::finish() {
    auto& p = *parser_;
    if (!p.error && !p.trailing) p.parser.write_some(false, nullptr, 0, p.error);
    if (passedLimit())
        return Error{ErrorKind::dataCorrupted, "The reply passes the size limit of " + std::to_string(p.maximum) +
                                                   " bytes."};
    if (p.error) return Error{ErrorKind::dataCorrupted, "The reply is not JSON: " + p.error.message() + "."};
    if (p.trailing || !p.parser.done()) return Error{ErrorKind::dataCorrupted, "The reply is not one JSON text."};
    return p.parser.handler().take();
}

bool JsonItemFilter::passedLimit() const { return parser_->parser.handler().overLimit(); }

bool JsonItemFilter::failed() const { return parser_->error || parser_->trailing; }

const std::vector<JsonItemFilter::LeftOut>& JsonItemFilter::leftOut() const { return parser_->parser.handler().leftOut(); }

const JsonItemFilter::LeftOutBeyond& JsonItemFilter::leftOutBeyond() const {
    return parser_->parser.handler().leftOutBeyond();
}

std::vector<std::int64_t> JsonItemFilter::leftOutIds() const {
    std::vector<std::int64_t> ids;
    for (const auto& item : leftOut())
        if (item.id) ids.push_back(*item.id);
    if (const auto& largest = leftOutBeyond().largestId) ids.push_back(*largest);
    return ids;
}

std::size_t JsonItemFilter::heldBytes() const { return parser_->parser.handler().heldBytes(); }

std::uint64_t JsonItemFilter::itemsRead() const { return parser_->parser.handler().itemsRead(); }

std::size_t JsonItemFilter::maximumBytes() const { return parser_->maximum; }

std::string JsonItemFilter::leftOutLine(const LeftOut& item, std::string_view what) const {
    const std::string message = item.id ? "Message " + std::to_string(*item.id) : std::string("A message");
    return message + " of " + std::to_string(item.bytes) + " bytes" + leftOutOf(what);
}

std::vector<std::string> JsonItemFilter::leftOutLines(std::string_view what) const {
    std::vector<std::string> lines;
    for (const auto& item : leftOut()) lines.push_back(leftOutLine(item, what));
    if (const auto& rest = leftOutBeyond(); rest.count > 0)
        lines.push_back(std::to_string(rest.count) + (rest.count == 1 ? " more message of " : " more messages of ") +
                        std::to_string(rest.bytes) + " bytes in all" + leftOutOf(what));
    return lines;
}

std::string JsonItemFilter::leftOutOf(std::string_view what) const {
    return " left out of " + std::string(what) + ": the messages kept stay within the limit of " +
           std::to_string(parser_->maximum) + " bytes; the rest of it is read.";
}

} // namespace zorvane::json
