#include "cells/MessagePicture.h"

#include "client/ImageViewLoading.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/ImageView.h"
#include "records/FileDataModel.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace zorvane {
namespace {

// Enough for the pictures of a screenful and its neighbours; the oldest goes first.
constexpr std::size_t keptPictures = 64;

struct KeptPicture {
    std::size_t textHash = 0;
    std::shared_ptr<const Image> image;
};

} // namespace

std::shared_ptr<const Image> localMessagePicture(const std::string& messageKey, std::string_view base64) {
    // Main thread only, like the cells that ask.
    static std::map<std::string, KeptPicture> kept;
    static std::deque<std::string> order;
    const std::size_t textHash = std::hash<std::string_view>{}(base64);
    if (auto found = kept.find(messageKey); found != kept.end() && found->second.textHash == textHash)
        return found->second.image;
    std::shared_ptr<const Image> image;
    if (auto bytes = Base64::decode(base64)) image = Image::decode(*bytes);
    if (!kept.count(messageKey)) {
        order.push_back(messageKey);
        if (order.size() > keptPictures) {
            kept.erase(order.front());
            order.pop_front();
        }
    }
    kept[messageKey] = {textHash, image};
    return image;
}

void MessagePictureCell::showPicture(const std::weak_ptr<ImageView>& imageView, std::string messageKey,
                                     const FileDataModel* file) {
    shownMessageKey_ = messageKey;
    // Also supersedes a remote load still running for the row shown before.
    if (auto view = imageView.lock()) setImage(*view, std::nullopt, nullptr);
    if (!file) return;
    const bool local = file->isLocalFile.value_or(false);
    std::string url = file->url.value_or(std::string());
    auto self = std::static_pointer_cast<MessagePictureCell>(shared_from_this());
    DispatchQueue::main().async([weakSelf = std::weak_ptr(self), imageView, messageKey = std::move(messageKey), local,
                                 url = std::move(url)] {
        auto cell = weakSelf.lock();
        auto view = imageView.lock();
        if (!cell || !view || cell->shownMessageKey() != messageKey) return;
        if (local) {
            if (!url.empty()) setImage(*view, std::nullopt, localMessagePicture(messageKey, url));
        } else {
            setImage(*view, url, nullptr);
        }
    });
}

} // namespace zorvane
