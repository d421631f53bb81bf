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
// are never held. So at most twice the limit is held for the items while the text is read, and the rest of
// the text may come to the limit too: past it, there being nothing to leave out, the text fails as a whole.
class JsonItemFilter {
  public:
    // An item left out: the length of its text and its "id", when it has a whole number there.
    struct LeftOut {
        std::size_t bytes = 0;
        std::optional<std::int64_t> id;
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
    // The items left out so far, in the order they were left out.
    const std::vector<LeftOut>& leftOut() const;
    // The items read to their end so far, kept or not: how far a long text has come.
    std::uint64_t itemsRead() const;
    std::size_t maximumBytes() const;
    // The console line for an item left out of `what` ("a reply", "a hub message").
    std::string leftOutLine(const LeftOut& item, std::string_view what) const;

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace zorvane::json
