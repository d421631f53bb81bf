#include "platform/ui/ImagePickerController.h"

#include "platform/media/Image.h"
#include "platform/media/ItemProvider.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/PickerBackend.h"

namespace zorvane {

bool ImagePickerController::isSourceTypeAvailable(SourceType sourceType) {
    return PickerBackend::shared()->isSourceTypeAvailable(sourceType);
}

std::vector<PhotoAsset> ImagePickerController::items() const {
    if (sourceType_ == SourceType::camera || !isSourceTypeAvailable(sourceType_)) return {};
    return PhotoLibrary::shared()->assets();
}

bool ImagePickerController::pick(std::size_t index) {
    assertMainThread();
    auto offered = items();
    if (finished_ || index >= offered.size()) return false;
    PhotoAsset asset = offered[index];
    // The photo is decoded on a worker in its turn of the decode budget, unless the picker has gone by then;
    // the pick ends on the main loop with it.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto provider = std::make_shared<FileItemProvider>(asset.fileURL.path());
    provider->loadImage(
        [weak, asset, provider](std::shared_ptr<const Image> image, std::optional<Error>) {
            MainLoop::shared().post([weak, asset, image = std::move(image)] {
                auto self = std::static_pointer_cast<ImagePickerController>(weak.lock());
                if (!self || !image) return;
                self->finish(
                    ImagePickerInfo{asset.fileURL, asset.referenceURL, std::string("public.image"), image});
            });
        },
        [weak] { return !weak.expired(); });
    return true;
}

bool ImagePickerController::finish(const ImagePickerInfo& info) {
    assertMainThread();
    if (std::exchange(finished_, true)) return false;
    // The delegate usually dismisses the picker; it stays alive until the call returns.
    auto self = shared_from_this();
    if (auto d = delegate()) d->imagePickerController(*this, info);
    return true;
}

void ImagePickerController::cancel() {
    assertMainThread();
    if (std::exchange(finished_, true)) return;
    auto self = shared_from_this();
    if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    PickerBackend::shared()->pickerDidAppear(*this);
}

} // namespace zorvane
