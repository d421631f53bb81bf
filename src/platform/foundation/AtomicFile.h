#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace zorvane {

// Replaces a file's contents all at once: the bytes go to a temporary file beside it, which is flushed
// and renamed over the target. A reader sees either the old file or the new one, never a torn write, and a
// failed write leaves the old file as it was.
class AtomicFile {
  public:
    static Result<void> write(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);
};

} // namespace zorvane
