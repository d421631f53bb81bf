#include "cells/MessagePicture.h"

#include "client/Cache.h"
#include "client/ImageViewLoading.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/ImageView.h"
#include "records/FileDataModel.h"

namespace zorvane {

void MessagePictureCell::showPicture(const std::weak_ptr<ImageView>& imageView, std::string messageKey,
                                     const FileDataModel* file) {
    shownMessageKey_ = messageKey;
    pictureView_ = imageView;
    // Also supersedes a load still running for the row shown before.
    if (auto view = imageView.lock()) setImage(*view, std::nullopt, nullptr);
    if (!file) return;
    const bool local = file->isLocalFile.value_or(false);
    // Shared with the row: a customer's own picture is its content, which neither the cell nor the picture
    // cache copies.
    SharedText url = file->url.value_or(SharedText());
    auto self = std::static_pointer_cast<MessagePictureCell>(shared_from_this());
    DispatchQueue::main().async([weakSelf = std::weak_ptr(self), imageView, messageKey = std::move(messageKey), local,
                                 url = std::move(url)] {
        auto cell = weakSelf.lock();
        auto view = imageView.lock();
        if (!cell || !view || cell->shownMessageKey() != messageKey) return;
        // Kept at the size the cell shows it, whoever sent it.
        const auto shown = Cache::cellPixels();
        if (!local) return setImage(*view, url.str(), nullptr, shown, cell->loadsWhile);
        if (url.empty()) return;
        if (auto kept = Cache::localPicture(messageKey, url, shown))
            return setImage(*view, std::nullopt, kept);
        auto current = beginImageLoad(*view, cell->loadsWhile);
        if (!current()) return stopActivity(*view);
        Cache::decodeLocalPicture(
            messageKey, url, shown,
            [imageView, current](std::shared_ptr<const Image> image) {
                auto view = imageView.lock();
                if (!view || !current()) return;
                stopActivity(*view);
                view->setImage(image);
            },
            current);
    });
}

void MessagePictureCell::stopPictureLoad() {
    if (auto view = pictureView_.lock()) stopImageLoad(*view);
}

} // namespace zorvane
