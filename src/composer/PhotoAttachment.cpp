/*
 * Turns a picked photo into an attachment: a name with a .jpg extension, JPEG content as base64,
 * and for the image picker a shrunken image first. The in-turn variant reserves decode-budget
 * memory, does the work on a decode thread and hands the file and an optional downscaled copy to
 * the main loop.
 */
#include "composer/PhotoAttachment.h"

#include "client/DecodeBudget.h"
#include "composer/AttachmentContent.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Executor.h"

#include <algorithm>
#include <cctype>

namespace zorvane {

std::string photoAttachmentName(std::string_view ownName) {
    std::string name = safeAttachmentName(ownName);
    const auto dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Examples: "IMG_1.HEIC" becomes "IMG_1.jpg", "scan" becomes "scan.jpg", and "Photo.JPEG" is
    // kept as it is.
    if (extension == "jpg" || extension == "jpeg") return name;
    // A leading dot ("..jpg" style names) is part of the name, not an extension.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    // For ".png" the dot is at 0, so nothing is erased and the result is ".png.jpg".
    return name + ".jpg";
}

std::optional<PickedFile> encodePickedPhoto(const Image& image, double quality, std::string_view ownName) {
    auto jpeg = image.jpegData(quality);
    // An empty encoding counts as no JPEG form, so no file is made with empty content.
    if (!jpeg || jpeg->empty()) return std::nullopt;
    PickedFile file;
    file.fileName = photoAttachmentName(ownName);
    file.mimeType = attachmentContentType(*jpeg, "jpg");
    file.base64 = Base64::encode(*jpeg);
    return file;
}

std::optional<PickedFile> encodeImagePickerPhoto(const Image& image, std::string_view ownName) {
    auto small = UtilsClassChat::sheard().compressImageFromUIImage(image);
    return small ? encodePickedPhoto(*small, 0.1, ownName) : std::nullopt;
}

void encodeImagePickerPhotoInTurn(
    std::shared_ptr<const Image> image, std::string ownName, std::optional<Cache::PixelSize> shown,
    std::function<bool()> wanted,
    std::function<void(std::optional<PickedFile> file, std::shared_ptr<const Image> shown)> completion) {
    // The photo is decoded already; the shrinking decodes a copy while holding the one before it, beside
    // the JPEG decoder's sample rows.
    const std::uint64_t width = image->pixelWidth(), pixels = width * image->pixelHeight();
    // Two copies at 4 bytes a pixel plus the sample rows: a 4000 by 3000 photo reserves 2 ×
    // 12,000,000 × 4 + 4000 × 192 = 96,000,000 + 768,000 = 96,768,000 bytes.
    const std::uint64_t bytes = 2 * pixels * 4 + width * 16 * 4 * 3;
    DecodeBudget::shared().enqueue(
        bytes,
        [image = std::move(image), ownName = std::move(ownName), shown,
         completion = std::move(completion)](std::shared_ptr<DecodeBudget::Turn> turn) mutable {
            // The turn is captured here, so it stays held until this closure is done with and
            // destroyed on the decode thread, after the encoding and the copy.
            Executor::decodes().execute(
                [image = std::move(image), ownName, shown, completion, turn]() mutable {
                    auto file = encodeImagePickerPhoto(*image, ownName);
                    auto copy = shown ? Cache::downscaledToCover(image, *shown) : nullptr;
                    // The whole photo goes with the turn, not with the answer.
                    image.reset();
                    DispatchQueue::main().async(
                        [completion, file = std::move(file), copy = std::move(copy)]() mutable {
                            completion(std::move(file), std::move(copy));
                        });
                });
        },
        std::move(wanted), [] {});
}

} // namespace zorvane
