#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::json {

// Reads a JSON text in pieces, as it arrives, and keeps it as compact JSON text with its items held to the
// size limit: the limit bounds what is kept, not what is read. An item is an object standing as an element
// of an array, the outermost such object: a message in a page's or a reply's list, with its attachments
// inside it. The elements of the top-level object's array named `passThroughArray` (a hub message's
// "arguments") are not items themselves; the items are the objects in the arrays inside them.
//
// Items are left out, largest first, until the items kept come to at most the limit; everything else is
// kept. An item as long as the limit is kept, one byte longer is left out wherever it stands, and its bytes
// are never held. What each item kept costs besides its text is held to a budget as large as the limit, so
// that very many tiny items are left out as large ones are. So what is held for the items while the text is
// read stays in proportion to the limit however many they are, and the rest of the text may come to the
// limit too: past it, there being nothing to leave out, the text fails as a whole.
class JsonItemFilter {
  public:
    // An item left out: the length of its text and its "id", when it has a whole number there.
    struct LeftOut {
        std::size_t bytes = 0;
        std::optional<std::int64_t> id;
    };
    // The items left out past those listed one by one.
    struct LeftOutBeyond {
        std::uint64_t count = 0;
        std::uint64_t bytes = 0;
        std::optional<std::int64_t> largestId;
    };

    explicit JsonItemFilter(std::size_t maximumBytes, std::string passThroughArray = {});
    ~JsonItemFilter();
    JsonItemFilter(const JsonItemFilter&) = delete;
    JsonItemFilter& operator=(const JsonItemFilter&) = delete;

    // Reads the next piece; false once the text has failed (its error comes from finish()).
    bool write(std::string_view bytes);
    // Ends the text: what it keeps, or why it cannot be kept (not JSON, or over the limit outside its items).
    Result<std::string> finish();
    // Whether the text outside its items has passed the limit: the text then fails whatever follows.
    bool passedLimit() const;
    // Whether the text has failed: what follows is not read.
    bool failed() const;
    // The items left out so far, in the order they were left out: the first hundred of them, one by one.
    const std::vector<LeftOut>& leftOut() const;
    // The items left out after those.
    const LeftOutBeyond& leftOutBeyond() const;
    // The "id"s of the items left out: of those listed, and the largest of the rest.
    std::vector<std::int64_t> leftOutIds() const;
    // The items read to their end so far, kept or not: how far a long text has come.
    std::uint64_t itemsRead() const;
    std::size_t maximumBytes() const;
    // The console line for an item left out of `what` ("a reply", "a hub message").
    std::string leftOutLine(const LeftOut& item, std::string_view what) const;
    // The console lines for all the items left out of `what`: one for each listed, one for the rest.
    std::vector<std::string> leftOutLines(std::string_view what) const;
    // The bytes held for the text so far: what is kept of it and the entries that say where.
    std::size_t heldBytes() const;

  private:
    // The end of a left-out line: what it was left out of, and why.
    std::string leftOutOf(std::string_view what) const;

    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace zorvane::json
