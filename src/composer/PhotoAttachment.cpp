#include "composer/PhotoAttachment.h"

#include "composer/AttachmentContent.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/Base64.h"
#include "platform/media/Image.h"

#include <algorithm>
#include <cctype>

namespace zorvane {

std::string photoAttachmentName(std::string_view ownName) {
    std::string name = safeAttachmentName(ownName);
    const auto dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "jpg" || extension == "jpeg") return name;
    // A leading dot ("..jpg" style names) is part of the name, not an extension.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name + ".jpg";
}

std::optional<PickedFile> encodePickedPhoto(const Image& image, double quality, std::string_view ownName) {
    auto jpeg = image.jpegData(quality);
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

} // namespace zorvane
