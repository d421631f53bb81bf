#pragma once

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// A multipart/form-data body built in memory, for attachment uploads.
class MultipartFormData {
  public:
    // Bodies are built in memory, so they are capped.
    static constexpr std::size_t maximumBodySize = 10'000'000;

    struct Part {
        std::string name;
        std::optional<std::string> fileName;
        std::optional<std::string> mimeType;
        Bytes data;
    };

    // A fresh random boundary, so part contents cannot end the body early by chance.
    MultipartFormData();
    explicit MultipartFormData(std::string boundary) : boundary_(std::move(boundary)) {}

    void append(Bytes data, std::string name, std::optional<std::string> fileName = std::nullopt,
                std::optional<std::string> mimeType = std::nullopt);
    void append(const std::string& value, std::string name);

    const std::string& boundary() const { return boundary_; }
    const std::vector<Part>& parts() const { return parts_; }
    // "multipart/form-data; boundary=..."
    std::string contentType() const;
    // The whole body; fails when it would pass `maximumBodySize`.
    Result<Bytes> encode() const;

  private:
    std::string boundary_;
    std::vector<Part> parts_;
};

} // namespace zorvane
