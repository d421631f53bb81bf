#include "platform/media/ItemProvider.h"

#include "platform/foundation/FileManager.h"
#include "platform/media/DecodeTurns.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Executor.h"

#include <fstream>
#include <utility>

namespace zorvane {

namespace {

// Answers a load exactly once: with what its decode made, or, when its job is dropped unrun (the decode
// threads went with jobs pending) or it was given up, with the error that says so.
class LoadAnswer {
  public:
    explicit LoadAnswer(ItemProvider::ImageCompletion completion) : completion_(std::move(completion)) {}
    ~LoadAnswer() {
        if (completion_) completion_(nullptr, Error{ErrorKind::cancelled, "the photo was not loaded"});
    }
    LoadAnswer(const LoadAnswer&) = delete;
    LoadAnswer& operator=(const LoadAnswer&) = delete;

    void send(std::shared_ptr<const Image> image, std::optional<Error> error) {
        std::exchange(completion_, nullptr)(std::move(image), std::move(error));
    }

  private:
    ItemProvider::ImageCompletion completion_;
};

std::optional<Bytes> fileHeader(const std::filesystem::path& path, std::size_t most) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    Bytes bytes(most);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(most));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// On the main loop: the file is read and decoded on a decode thread once its turn comes; the completion runs
// in that turn.
void decodeInTurn(std::filesystem::path path, std::uint64_t needed, std::shared_ptr<LoadAnswer> answer,
                  std::function<bool()> wanted) {
    auto decode = [path, answer](DecodeTurns::Turn turn) {
        Executor::decodes().execute([path, answer, turn] {
            auto bytes = FileManager::defaultManager().contents(path);
            auto image = bytes ? Image::decode(*bytes) : nullptr;
            bytes.reset();
            if (!image)
                return answer->send(
                    nullptr, Error{ErrorKind::dataCorrupted, "not an image: " + path.filename().string()});
            answer->send(std::move(image), std::nullopt);
        });
    };
    // Answered off the main loop, like every load.
    auto givenUp = [answer] {
        DispatchQueue::global().async([answer] {
            answer->send(nullptr, Error{ErrorKind::cancelled, "the photo is not wanted any more"});
        });
    };
    DecodeTurns::take(needed, std::move(decode), std::move(wanted), std::move(givenUp));
}

} // namespace

void FileItemProvider::loadImage(ImageCompletion completion) {
    loadImage(std::move(completion), nullptr);
}

void FileItemProvider::loadImage(ImageCompletion completion, std::function<bool()> wanted) {
    auto answer = std::make_shared<LoadAnswer>(std::move(completion));
    auto readHeader = [path = path_, answer, wanted = std::move(wanted)] {
        auto attributes = FileManager::defaultManager().attributesOfItem(path);
        const auto head = attributes && attributes->size && *attributes->size <= maximumFileSize
                              ? fileHeader(path, headerBytes)
                              : std::nullopt;
        if (!head)
            return answer->send(
                nullptr, Error{ErrorKind::io, "not a readable image file: " + path.filename().string()});
        const auto needed = Image::decodeBytesNeeded(*head).value_or(Image::largestDecodeBytes);
        // Until its turn the photo is its path: neither its bytes nor its pixels are held.
        DispatchQueue::main().async(
            [path, needed, answer, wanted] { decodeInTurn(path, needed, answer, wanted); });
    };
    DispatchQueue::global(DispatchQueue::Qos::userInitiated).async(std::move(readHeader));
}

void FakeItemProvider::loadImage(ImageCompletion completion) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(completion);
}

bool FakeItemProvider::isLoadRequested() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(pending_);
}

bool FakeItemProvider::complete() {
    ImageCompletion completion;
    {
        std::lock_guard lock(mutex_);
        completion = std::exchange(pending_, nullptr);
    }
    if (!completion) return false;
    DispatchQueue::global().async([completion = std::move(completion), image = image_, error = error_] {
        if (image)
            completion(image, std::nullopt);
        else
            completion(nullptr, error);
    });
    return true;
}

} // namespace zorvane
