#include "platform/media/ItemProvider.h"

#include "platform/foundation/FileManager.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"

namespace zorvane {

void FileItemProvider::loadImage(ImageCompletion completion) {
    DispatchQueue::global(DispatchQueue::Qos::userInitiated).async([path = path_, completion = std::move(completion)] {
        auto& files = FileManager::defaultManager();
        auto attributes = files.attributesOfItem(path);
        if (!attributes || !attributes->size || *attributes->size > maximumFileSize)
            return completion(nullptr, Error{ErrorKind::io, "not a readable image file: " + path.filename().string()});
        auto bytes = files.contents(path);
        auto image = bytes ? Image::decode(*bytes) : nullptr;
        if (!image) return completion(nullptr, Error{ErrorKind::dataCorrupted, "not an image: " + path.filename().string()});
        completion(std::move(image), std::nullopt);
    });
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
