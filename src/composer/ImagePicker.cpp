#include "composer/ImagePicker.h"

#include "client/Cache.h"
#include "composer/MultiImageCVCell.h"
#include "composer/PhotoAttachment.h"
#include "entry/CustomerSession.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "platform/runloop/DispatchGroup.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/Device.h"

#include <mutex>

namespace zorvane {

struct ImagePicker::Loaded {
    // At the size the preview shows it: the whole picture is held only while its turn to decode lasts.
    std::shared_ptr<const Image> image;
    // None: the photo did not load or encode, and is left out.
    std::optional<PickedFile> file;
};

ImagePicker::ImagePicker(std::weak_ptr<ViewController> presentationController,
                         std::weak_ptr<ImagePickerDelegate> delegate, IdGenerator makeId)
    : presentationController_(std::move(presentationController)), delegate_(std::move(delegate)),
      makeId_(makeId ? std::move(makeId) : IdGenerator([] { return UUID::make().uuidString(); })) {}

void ImagePicker::presentImagePicker(const std::string& conversationUuID) {
    conversationUUID_ = conversationUuID;
    auto presenter = presentationController_.lock();
    if (!presenter) return;
    std::shared_ptr<ViewController> shown;
    if (Device::current().isSystemVersionAtLeast(14)) {
        auto photos = std::make_shared<PhotoPickerViewController>(
            PhotoPickerConfiguration{.filter = PhotoPickerConfiguration::Filter::images, .selectionLimit = selectionLimit});
        photos->setDelegate(weak_from_this());
        shown = photos;
    } else {
        auto library = std::make_shared<ImagePickerController>();
        library->setDelegate(weak_from_this());
        library->setSourceType(ImagePickerController::SourceType::photoLibrary);
        library->setAllowsEditing(false);
        library->setMediaTypes({"public.image"});
        shown = library;
    }
    presenter->present(shown, true);
}

void ImagePicker::picker(PhotoPickerViewController& picker, std::vector<PhotoPickerResult> results) {
    // Loads finish in any order; each writes only its own slot, so the hand-over keeps the selection order.
    struct Pick {
        std::mutex mutex;
        std::vector<Loaded> slots;
        DispatchGroup group;
    };
    auto pick = std::make_shared<Pick>();
    // The hand-over also waits for the picker to be gone, so that the delegate can present at once.
    if (picker.presentingViewController()) {
        pick->group.enter();
        picker.dismiss(true, [pick] { pick->group.leave(); });
    }
    pick->slots.resize(results.size());
    // Each photo is a file until its turn in the decode budget comes: its load decodes it then, one photo
    // after another as memory allows.
    auto wanted = pickWanted();
    const auto shown = MultiImageCVCell::shownPixels();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < results.size(); ++i) {
        ids.push_back(makeId_());
        const auto& provider = results[i].itemProvider;
        if (!provider || !provider->canLoadImage()) {
            Log::print("Error loading image: the item holds no image");
            continue;
        }
        const std::string ownName = provider->suggestedName().value_or(makeId_());
        pick->group.enter();
        provider->loadImage(
            [pick, i, ownName, shown](std::shared_ptr<const Image> image, std::optional<Error> error) {
                // Still in the photo's turn: its JPEG is made from the whole picture, then only the copy the
                // preview shows is kept.
                Loaded loaded;
                if (image) {
                    loaded.file = encodePickedPhoto(*image, photoQuality, ownName);
                    loaded.image = Cache::downscaledToCover(image, shown);
                    image.reset();
                }
                if (!loaded.image)
                    Log::print("Error loading image: " + (error ? error->description() : std::string("nil")));
                else if (!loaded.file)
                    Log::print("Error loading image: the photo has no JPEG form");
                {
                    std::lock_guard lock(pick->mutex);
                    pick->slots[i] = std::move(loaded);
                }
                pick->group.leave();
            },
            wanted);
    }
    pick->group.notify(DispatchQueue::main(), [self = shared_from_this(), pick, ids] {
        std::vector<Loaded> slots;
        {
            std::lock_guard lock(pick->mutex);
            slots = std::move(pick->slots);
        }
        self->handOver(slots, ids);
    });
}

void ImagePicker::imagePickerController(ImagePickerController& picker, const ImagePickerInfo& info) {
    std::function<void()> afterDismissal = [] {};
    if (info.originalImage) {
        // The library's name for the photo is looked up here; the encoding runs on a worker once the picker
        // is gone.
        afterDismissal = [self = shared_from_this(), image = info.originalImage,
                          ownName = UtilsClassChat::sheard().getFileName(info), id = makeId_(),
                          wanted = pickWanted()]() mutable {
            encodeImagePickerPhotoInTurn(
                std::move(image), ownName, MultiImageCVCell::shownPixels(), wanted,
                [self, id](std::optional<PickedFile> file, std::shared_ptr<const Image> shown) {
                    self->handOver({Loaded{std::move(shown), std::move(file)}}, {id});
                });
        };
    }
    if (picker.presentingViewController())
        picker.dismiss(true, std::move(afterDismissal));
    else
        afterDismissal();
}

std::function<bool()> ImagePicker::pickWanted() const {
    return [session = CustomerSession::current(), delegate = delegate_] {
        return !session->hasEnded() && !delegate.expired();
    };
}

void ImagePicker::imagePickerControllerDidCancel(ImagePickerController& picker) {
    if (picker.presentingViewController()) picker.dismiss(true);
}

void ImagePicker::handOver(const std::vector<Loaded>& photos, const std::vector<std::string>& ids) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    std::vector<std::shared_ptr<const Image>> images;
    std::vector<FileDataClass> entries;
    std::vector<UploadFilesDataModel> items;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (!photos[i].file) continue;
        auto pending = makePendingAttachment(*photos[i].file, ids[i], conversationUUID_.value_or(""));
        images.push_back(photos[i].image);
        entries.push_back(std::move(pending.entry));
        items.push_back(std::move(pending.item));
    }
    delegate->didSelectImages(images, entries, items);
}

} // namespace zorvane
