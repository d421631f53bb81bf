#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zorvane {

class Image;

// Hands over one picked item when asked. `loadImage` completes exactly once on a worker thread (never on
// the main loop and never inline), with an image or the error that prevented one; loads of several
// providers complete in any order.
class ItemProvider {
  public:
    using ImageCompletion = std::function<void(std::shared_ptr<const Image> image, std::optional<Error> error)>;

    virtual ~ItemProvider() = default;

    virtual bool canLoadImage() const = 0;
    virtual void loadImage(ImageCompletion completion) = 0;
    // As `loadImage`; a load that waits for its turn to decode is given up once `wanted` says no, and
    // completes with a `cancelled` error.
    virtual void loadImage(ImageCompletion completion, std::function<bool()> wanted) {
        (void)wanted;
        loadImage(std::move(completion));
    }
    // The item's name without its folder, when it has one.
    virtual std::optional<std::string> suggestedName() const { return std::nullopt; }
};

// An image file, held as its path until its turn comes: its header is read on a worker, then the file is read
// and decoded on a decode thread in its turn of the decode budget (`DecodeTurns`). The completion runs in
// that turn, so that what it makes of the whole picture is made before the next picture decodes.
class FileItemProvider final : public ItemProvider {
  public:
    // Files larger than this are not read.
    static constexpr std::uintmax_t maximumFileSize = 50ull * 1024 * 1024;
    // The most of a file read to find the picture's size: past any metadata a photo carries before it.
    static constexpr std::size_t headerBytes = 256 * 1024;

    explicit FileItemProvider(std::filesystem::path path) : path_(std::move(path)) {}

    bool canLoadImage() const override { return true; }
    void loadImage(ImageCompletion completion) override;
    void loadImage(ImageCompletion completion, std::function<bool()> wanted) override;
    std::optional<std::string> suggestedName() const override { return path_.filename().string(); }

  private:
    std::filesystem::path path_;
};

// A provider whose answer and moment the test chooses: `loadImage` only records the request, and
// `complete()` sends the answer from a worker (the worker queue: a ManualExecutor in tests, drained in the
// order the test completes the providers).
class FakeItemProvider final : public ItemProvider {
  public:
    // An image to hand over, or (null) the error to report.
    explicit FakeItemProvider(std::shared_ptr<const Image> image, Error error = Error{ErrorKind::io, "no image"})
        : image_(std::move(image)), error_(std::move(error)) {}

    bool canLoadImage() const override { return true; }
    using ItemProvider::loadImage;
    void loadImage(ImageCompletion completion) override;

    bool isLoadRequested() const;
    // Answers the pending load on a worker; returns false when nothing was asked yet or it was answered.
    bool complete();

  private:
    std::shared_ptr<const Image> image_;
    Error error_;
    mutable std::mutex mutex_;
    ImageCompletion pending_;
};

} // namespace zorvane
