#pragma once

#include "FileSource.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace zorvane::chatserver {

// A file of a state kept in memory only, shared with the state rather than copied.
class MemorySource : public FileSource {
  public:
    explicit MemorySource(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}

    std::size_t size() const override { return bytes_->size(); }
    Result<std::size_t> read(std::size_t offset, std::span<std::uint8_t> into) override {
        const auto n = offset < bytes_->size() ? std::min(into.size(), bytes_->size() - offset) : 0;
        std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
        return n;
    }

  private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

} // namespace zorvane::chatserver
