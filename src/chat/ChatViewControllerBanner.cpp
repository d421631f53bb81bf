// The reconnection banner: "Reconnecting.." while the hub connection is down, "Connected" for a moment
// when it is back.
#include "chat/ChatViewController.h"

#include "chat/ChatImages.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <span>

namespace zorvane {

void ChatViewController::hideAndShowReconnectionLayout(bool isHide) {
    // Whatever the banner shows now is the latest news: an earlier "Connected" must not hide it later.
    bannerHide_.cancel();
    auto text = lblReconnecting.lock();
    auto image = ivReconnectingImage.lock();
    auto banner = uiViewReconnection.lock();
    if (!isHide) {
        if (banner) banner->setHidden(false);
        if (text) text->setText("Reconnecting..");
        if (image) image->setImage(chatAnimatedGif("connecting"));
        return;
    }
    // A hidden banner stays hidden; a shown one says "Connected" until the hide.
    if (text) text->setText("Connected");
    if (image) image->setImage(chatImage("wifi_ic"));
    bannerHide_ = afterDelay(connectedBannerDelay, [](ChatViewController& screen) {
        if (auto shown = screen.uiViewReconnection.lock()) shown->setHidden(true);
    });
}

void ChatViewController::updateReconnection() {
    if (closed_ || loggedOut_) return;
    if (!services_.isConnectedToNetwork()) return hideAndShowReconnectionLayout(false);
    hideAndShowReconnectionLayout(true);
    reconnectServer();
}

std::shared_ptr<const Image> ChatViewController::loadImageFromPodBundle(const std::string& named,
                                                                        const std::string& ofType) {
    auto path = Bundle::library().path(named, ofType);
    if (!path) return nullptr;
    auto bytes = Bundle::library().contents(*path);
    if (!bytes) return nullptr;
    return Image::decode(std::span<const std::uint8_t>(*bytes));
}

} // namespace zorvane
