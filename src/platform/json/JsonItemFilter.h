#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zorvane::json {

// Reads a JSON text in pieces, as it arrives, and keeps it as compact JSON text, leaving out each item that
// alone passes the size limit: one oversized item then costs its reader that item, not the whole text, and
// its bytes are never held. An item is an object standing as an element of an array, the outermost such
// object: a message in a page's or a reply's list, with its attachments inside it. The elements of the
// top-level object's array named `passThroughArray` (a hub message's "arguments") are not items themselves;
// the items are the objects in the arrays inside them.
//
// What is kept, items included, may not pass the limit either: past it outside an item, or in total once an
// item ends, the text fails as a whole, as it would have without the filter. The text read, items left out
// included, may be at most four times the limit (as a hub frame may), so that an item without end fails the
// text too.
class JsonItemFilter {
  public:
    explicit JsonItemFilter(std::size_t maximumBytes, std::string passThroughArray = {});
    ~JsonItemFilter();
    JsonItemFilter(const JsonItemFilter&) = delete;
    JsonItemFilter& operator=(const JsonItemFilter&) = delete;

    // Reads the next piece; false once the text has failed (its error comes from finish()).
    bool write(std::string_view bytes);
    // Ends the text: what it keeps, or why it cannot be kept (not JSON, or over the limit as a whole).
    Result<std::string> finish();
    // Whether what it keeps has passed the limit: the text then fails whatever follows.
    bool passedLimit() const;
    // The items left out so far.
    std::size_t droppedItems() const;
    std::size_t maximumBytes() const;

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

} // namespace zorvane::json
