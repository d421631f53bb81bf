#pragma once

#include "platform/foundation/SharedText.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zorvane {

class Executor;
class Image;

// Remote images kept in memory, decoded. Bounded by the bytes of their pixels, least recently used first
// out; safe from any thread.
class Cache {
  public:
    static constexpr std::size_t defaultCapacityBytes = 64u * 1024u * 1024u;

    static Cache& shared();
    explicit Cache(std::size_t capacityBytes = defaultCapacityBytes);

    std::shared_ptr<const Image> object(const std::string& key);
    void setObject(std::shared_ptr<const Image> image, const std::string& key);
    // On the shared cache, the downscaled copies go as well.
    void removeAllObjects();
    std::size_t totalBytes() const;

    // The image for a URL text, from the cache or downloaded (http and https only). The completion runs
    // exactly once, on the main loop: with the image, or with none when the text is absent, not a URL, or
    // the download brings no image.
    static void image(std::optional<std::string> forUrl, std::function<void(std::shared_ptr<const Image>)> completion);

    // Downloads the picture at a web address (main loop only). One download per address runs at a time and
    // tells everyone who asked meanwhile; an address that brought no picture, or whose picture fresh from the
    // server does not decode, is remembered for as long as the customer's session lasts, logged once and
    // never fetched nor decoded again. Kept bytes that decoded before, or that an earlier run kept, and do not
    // decode now went bad: they go, and the picture is fetched once more. A download whose file could not be
    // written on its way in (a full disk) goes on in memory and is held there like bytes without a usable
    // folder; one too large for that answers with none and is not remembered. The completion runs later, on
    // the main loop. Log-out empties what memory holds of the customer's pictures and cancels their
    // downloads; decodes still under way then keep nothing, and those who still want them are answered with
    // none.
    //
    // The downloaded bytes are kept on disk (`pictureFilesCapacityBytes`; in memory, within a bound of their
    // own, when no folder can keep them, and written to the folder once it takes a picture again; a folder
    // that cannot be written is still read), and the picture is decoded from
    // them off the main loop, in its turn (`DecodeBudget`): a header that cannot be read counts as the
    // largest picture there is. Asked whole (a host's image view), it is kept in the cache, or, when it
    // decodes larger than the cache can hold, downscaled to cover `shownPixels` (the picture cell's when
    // none is given) in a store of such copies of its own. Asked at its shown size (a cell), it is kept at
    // `shownPixels` in that store, made while decoding or from the whole picture already kept. A size asked
    // for while its decode runs is made afterwards, in a turn of its own, from the same bytes. Once none of
    // those who asked for an address wants it (`wanted`, asked before the decode starts), its decode gives
    // up its turn and nobody is told; its bytes stay. A decode cut short (its job dropped unrun, or too
    // little memory for it) answers with none and is not remembered. Either way, asked again, the picture is
    // decoded again from its kept bytes: fetched once while they are kept, however the caches evict.
    struct PixelSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        friend bool operator==(const PixelSize&, const PixelSize&) = default;
    };
    struct Request {
        std::optional<PixelSize> shownPixels;
        bool atShownSize = false;
        std::function<bool()> wanted;
    };
    static void fetch(const std::string& address,
                      std::function<void(std::shared_ptr<const Image>)> completion, Request request);
    static void fetch(const std::string& address,
                      std::function<void(std::shared_ptr<const Image>)> completion);
    // The picture kept for an address: from the cache, else its downscaled copy; none when neither holds it.
    static std::shared_ptr<const Image> picture(const std::string& address);
    // The copy of an address's picture kept at a shown size; none when there is none.
    static std::shared_ptr<const Image> picture(const std::string& address, PixelSize shown);
    // The picture a message holds as base64 text, kept at `shown` under `key` (with the text's digest, so
    // that a changed text is decoded again): decoded in its turn on a worker, like the downloaded ones. The
    // text is shared, never copied, and what is read from it (its digest, its header) is worked out once for
    // as long as it is held, so that redrawing a cell costs nothing of its size (main loop only).
    static std::shared_ptr<const Image> localPicture(const std::string& key, const SharedText& base64,
                                                     PixelSize shown);
    static void decodeLocalPicture(const std::string& key, SharedText base64, PixelSize shown,
                                   std::function<void(std::shared_ptr<const Image>)> completion,
                                   std::function<bool()> wanted);
    // Pictures that have their bytes and wait for their turn to decode (main loop only).
    static std::size_t picturesAwaitingDecode();
    // Pictures, downloaded or the customer's own, being fetched, waiting to decode or decoding (main loop
    // only).
    static std::size_t picturesLoading();
    // Where downloads' bytes are flushed and kept, or read, in the order they came: a thread of the cache's
    // own, never the main loop. Tests install an executor instead (none: that thread) and get back the one
    // in use before, that thread when none was installed.
    static std::shared_ptr<Executor> installKeeping(std::shared_ptr<Executor> executor);
    // What a picture cell shows, in pixels of the main screen.
    static PixelSize cellPixels();
    // A copy of `image` just large enough to cover `size` (aspect kept, each side at least as large as
    // asked, neither larger than the original): each pixel the average of the pixels it stands for. The
    // image itself when it is no larger.
    static std::shared_ptr<const Image> downscaledToCover(const std::shared_ptr<const Image>& image, PixelSize size);
    // The bytes of the downscaled copies kept (a setting of their own, 64 MiB).
    static constexpr std::size_t downscaledCapacityBytes = 64u * 1024u * 1024u;
    std::size_t capacityBytes() const { return capacity_; }
    static bool hasFailed(const std::string& address);
    // The most bytes one picture's download may bring (a setting; 20 MiB unless the host sets another).
    static std::uint64_t maximumPictureBytes();
    static void setMaximumPictureBytes(std::uint64_t bytes);
    // The most bytes of downloaded pictures kept on disk, in the widget's caches folder, the least recently
    // used going first (a setting; 256 MiB unless the host sets another). They go at log-out, and so do
    // those held in memory without a usable folder.
    static std::uint64_t pictureFilesCapacityBytes();
    static void setPictureFilesCapacityBytes(std::uint64_t bytes);

  private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Image> image;
        std::size_t bytes = 0;
    };
    void evict();

    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::size_t total_ = 0;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

} // namespace zorvane
