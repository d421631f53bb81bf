// The image and file functions of UtilsClassChat.

#include "entry/UtilsClassChat.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/Image.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace zorvane {

namespace {

// Lowers the text byte by byte; the cast to unsigned char keeps bytes above 127 inside the range
// that std::tolower accepts.
std::string lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// An extension (any letter case, with or without its dot) to the type text the uploads carry.
std::string imageTypeOf(std::string_view extension) {
    // Lowering first lets "JPG" and "jpg" reach the same branch: "PNG" becomes "png" and then
    // "PNG", while "tiff" falls through to "Unknown".
    const std::string ext = lowercase(extension);
    std::string type = ext == "jpeg" ? "JPEG" : ext == "jpg" ? "JPG" : ext == "png" ? "PNG" : ext == "gif" ? "GIF" : "Unknown";
    // Every call prints the type it found, including "Unknown".
    Log::print(type);
    return type;
}

// Longer output is cut to the 64-byte buffer; with formats such as "%.1f KB" and a value of 1.5,
// the result is "1.5 KB".
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// A missing or empty JPEG gives the empty text rather than the base64 of no bytes.
std::string UtilsClassChat::convertImageToBase64String(const Image& img) const {
    auto jpeg = img.jpegData(0.1);
    if (!jpeg || jpeg->empty()) return "";
    return Base64::encode(*jpeg);
}

std::shared_ptr<const Image> UtilsClassChat::compressImageFromUIImage(const Image& img) const {
    std::shared_ptr<const Image> current;
    const Image* source = &img;
    // The second pass encodes the image decoded by the first pass, not the original. If the first
    // pass fails, a copy of the original is returned; if the second fails, the first pass's image
    // is returned.
    for (double quality : {0.0, 0.025}) {
        auto jpeg = source->jpegData(quality);
        auto decoded = jpeg ? Image::decode(*jpeg) : nullptr;
        // An image that cannot go through JPEG is sent as it is rather than lost.
        if (!decoded) return current ? current : std::make_shared<const Image>(img);
        current = decoded;
        source = current.get();
    }
    return current;
}

// A failure at either step, whether the text is not base64 or the bytes are not an image, gives a
// default-constructed image, so callers always get a non-null pointer.
std::shared_ptr<const Image> UtilsClassChat::convertBase64StringToImage(std::string_view imageBase64String) const {
    auto bytes = Base64::decode(imageBase64String);
    if (auto image = bytes ? Image::decode(*bytes) : nullptr) return image;
    return std::make_shared<const Image>();
}

std::string UtilsClassChat::getImageType(const ImagePickerInfo& info) const {
    // Without a file address there is no extension to read, so the result is "" and nothing is
    // printed.
    if (!info.imageURL) return "";
    // The extension decides, whatever its letter case: ".png" and ".PNG" are the same kind of file.
    return imageTypeOf(info.imageURL->pathExtension());
}

std::string UtilsClassChat::getImageType(std::string_view exten) const {
    // An empty extension gives "" rather than "Unknown", and imageTypeOf is never called.
    if (exten.empty()) return "";
    return imageTypeOf(exten);
}

bool UtilsClassChat::imageSizeCheck(const ImagePickerInfo& info) const {
    // Any other media type, or a pick without its original image, fails the check.
    if (info.mediaType != "public.image" || !info.originalImage) return false;
    auto jpeg = info.originalImage->jpegData(1.0);
    if (!jpeg) return false;
    // The JPEG size in MiB is compared with 1: 1,048,576 bytes gives 1.0 and passes, while
    // 2,097,152 bytes gives 2.0 and fails.
    return static_cast<float>(static_cast<double>(jpeg->size()) / 1024.0 / 1024.0) <= 1.0f;
}

std::string UtilsClassChat::getFileName(const ImagePickerInfo& info) const {
    // The lookup is copied under the lock and called after the lock is released, so a lookup that
    // reads these settings does not block on the non-recursive mutex.
    const auto lookup = read(originalFilenameLookup_);
    if (info.referenceURL && lookup) {
        // When there is no reference address, or the lookup finds no name, the unique name is
        // used.
        if (auto name = lookup(*info.referenceURL)) return *name;
    }
    return uniqueFileNameWithExtention();
}

void UtilsClassChat::setOriginalFilenameLookup(std::function<std::optional<std::string>(const URL&)> lookup) {
    std::lock_guard lock(mutex_);
    originalFilenameLookup_ = std::move(lookup);
}

std::string UtilsClassChat::uniqueFileNameWithExtention() const {
    DateFormatter formatter;
    // The globally unique string comes first, so two calls within the same second still give
    // different names.
    formatter.setPattern("yyyyMMddhhmmsss");
    return ProcessInfo::globallyUniqueString() + "_" + formatter.string(Date::now());
}

std::optional<std::string> UtilsClassChat::fileSize(const std::string& fromPath) const {
    auto attributes = FileManager::defaultManager().attributesOfItem(fromPath);
    // An item that cannot be read, or whose attributes carry no size, gives none.
    if (!attributes || !attributes->size) return std::nullopt;
    const std::uint64_t bytes = *attributes->size;
    // Each unit starts where the one below reaches 1024 of it: 1023 bytes are "1023 bytes", not "0.0 KB",
    // and fractions of a KB are kept.
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    // For example, 1536 bytes gives "1.5 KB", and 5,242,880 bytes gives 5120 KB and then "5.0 MB".
    double value = static_cast<double>(bytes) / 1024.0;
    if (value < 1024.0) return formatted("%.1f KB", value);
    value /= 1024.0;
    if (value < 1024.0) return formatted("%.1f MB", value);
    // There is no unit above GB, so 2 TiB shows as "2048.0 GB".
    return formatted("%.1f GB", value / 1024.0);
}

std::string UtilsClassChat::getFileTypeIcon(std::string_view fileType) const {
    // MIME types are compared without regard to letter case; the real registered types of the document
    // kinds are known besides the short forms the server sends.
    struct Row {
        std::array<const char*, 6> types;
        const char* icon;
    };
    // Each row holds up to six types, and its unused slots are null, which the candidate check
    // skips. The image row answers "", the same as an unknown type.
    static const Row rows[] = {
        {{"image/jpeg", "image/png", "image/jpg", "image/gif"}, ""},
        {{"application/pdf"}, "pdf"},
        {{"application/doc", "application/docx", "application/msword",
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
         "doc"},
        {{"application/txt", "text/plain"}, "txt_ic"},
        {{"application/xls", "application/vnd.ms-excel"}, "xls"},
        {{"application/7z", "application/x-7z-compressed"}, "sevenz"},
        {{"application/zip", "application/x-zip-compressed"}, "zip"},
        {{"application/rar", "application/vnd.rar", "application/x-rar-compressed"}, "rar"},
        {{"application/xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, "xlsx"},
    };
    const std::string type = lowercase(fileType);
    // Rows are searched in order, and the first matching type decides the icon.
    for (const Row& row : rows) {
        for (const char* candidate : row.types) {
            if (candidate && type == candidate) return row.icon;
        }
    }
    return "";
}

void UtilsClassChat::showToast(const std::shared_ptr<ViewController>& controller, const std::string& message,
                               double seconds) const {
    // Without a controller, nothing is shown and no dismissal is scheduled.
    if (!controller) return;
    auto alert = std::make_shared<AlertController>(std::nullopt, message, AlertController::Style::alert);
    View& view = *alert->view();
    // The bundle's color components run from 0 to 255 and are scaled to 0–1. Without that color,
    // the alert keeps its own background.
    if (auto grey = Bundle::main().color("#A9A9A9")) {
        view.setBackgroundColor(Color(grey->red / 255.0, grey->green / 255.0, grey->blue / 255.0, grey->alpha / 255.0));
    }
    // The alpha applies to the whole view, so the message text is half transparent as well.
    view.setAlpha(0.5);
    view.layer().setCornerRadius(15);
    // The delay is counted from this call onward, not from the end of the presenting animation.
    controller->present(alert, true);
    // The alert keeps itself alive until its dismissal has run.
    DispatchQueue::main().asyncAfter(seconds, [alert] { alert->dismiss(true); });
}

} // namespace zorvane
