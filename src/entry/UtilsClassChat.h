#pragma once

#include "platform/foundation/Date.h"
#include "platform/media/ImagePickerInfo.h"

#include <functional>
#include <memory>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Image;
class ViewController;

// The widget's settings and its time functions. Every setting has its default from the moment the
// object exists; the widget itself reads only baseUrlChat, callerAppType and types, the rest are the
// host application's. Host names, links, contact data and outside-service identifiers default to
// neutral placeholders: a host sets its own before use.
//
// Texts exchanged with the server are written and read in the POSIX locale and the Gregorian calendar,
// so a device set to Thai or Arabic still sends Western digits and Gregorian years.
class UtilsClassChat {
  public:
    static UtilsClassChat& sheard();
    // Replaces the shared settings and returns the previous ones (tests); null makes fresh defaults at the
    // next access.
    static std::shared_ptr<UtilsClassChat> install(std::shared_ptr<UtilsClassChat> settings);

    UtilsClassChat();
    UtilsClassChat(const UtilsClassChat&) = delete;
    UtilsClassChat& operator=(const UtilsClassChat&) = delete;

    std::string baseUrlForWebView() const;
    void setBaseUrlForWebView(std::string value);
    std::string host() const;
    void setHost(std::string value);
    std::string baseUrlForWebViewLive() const;
    void setBaseUrlForWebViewLive(std::string value);
    std::string hostLive() const;
    void setHostLive(std::string value);
    std::string domainLive() const;
    void setDomainLive(std::string value);
    std::string domainQA() const;
    void setDomainQA(std::string value);
    std::string APPID() const;
    void setAPPID(std::string value);
    std::string APPKEY() const;
    void setAPPKEY(std::string value);
    std::string DOMAIN() const;
    void setDOMAIN(std::string value);
    bool isLive() const;
    void setIsLive(bool value);
    bool isForeeProduction() const;
    void setIsForeeProduction(bool value);
    std::string GOOGLE_CLIENT_ID() const;
    void setGOOGLE_CLIENT_ID(std::string value);
    const std::string& phoneNumber() const { return phoneNumber_; }
    std::string fromEmail() const;
    void setFromEmail(std::string value);
    std::int64_t deviceId() const;
    void setDeviceId(std::int64_t value);
    std::int64_t deviceIdStatus() const;
    void setDeviceIdStatus(std::int64_t value);
    std::string forgetPassUrlLive() const;
    void setForgetPassUrlLive(std::string value);
    std::string forgetPassUrlQA() const;
    void setForgetPassUrlQA(std::string value);
    std::int64_t callerAppType() const;
    void setCallerAppType(std::int64_t value);
    std::string appStoreUrl() const;
    void setAppStoreUrl(std::string value);
    std::string urlFBR() const;
    void setUrlFBR(std::string value);
    // The chat server's root, as the host set it ("http://host:port/"). Its readers take it through
    // chatServerUrl, so a root with or without its final "/" reaches the same routes.
    std::string baseUrlChat() const;
    // A root that is not an http or https address is said on the console: the chat could never reach it.
    void setBaseUrlChat(std::string value);
    // The chat server's root with `word` ("api", "chatHub") after it and exactly one "/" between them.
    std::string chatServerUrl(std::string_view word) const;
    // Why `root` cannot be the chat server's root ("ftp://host/ is not an http or https address"); none when
    // it can.
    static std::optional<std::string> chatRootProblem(std::string_view root);
    // The document types the document picker offers.
    const std::vector<std::string>& types() const { return types_; }

    // "<standard name of the device's zone in its language>-(<abbreviation now>)"; also printed.
    std::string getCurrentLocalTimeZone() const;
    // The main loop's current time in UTC as "yyyy-MM-dd HH:mm:ss".
    std::string getUTCTime() const;
    // The business-hours day index of a moment in the device's zone: Sunday 0 ... Saturday 6.
    std::int64_t getDayIndex(Date from) const;
    // A weekday counted from Sunday = 1 becomes an index counted from Sunday = 0; other values pass.
    std::int64_t filterDayIndex(std::int64_t index) const;
    // A server timestamp "yyyy-MM-dd'T'HH:mm:ss" in UTC; none for any other text.
    std::optional<Date> convertTimeStampToDate(std::string_view text) const;

    // Image and file functions of the composer and the message cells.
    // Base64 of the image as JPEG at quality 0.1; the empty text when it cannot be encoded.
    std::string convertImageToBase64String(const Image& img) const;
    // The image through JPEG at quality 0.0 and then 0.025 (photos travel small).
    std::shared_ptr<const Image> compressImageFromUIImage(const Image& img) const;
    // Strict base64 of image bytes back to an image; the empty image when either step fails.
    std::shared_ptr<const Image> convertBase64StringToImage(std::string_view imageBase64String) const;
    // "JPEG", "JPG", "PNG", "GIF" or "Unknown" from the picked file's extension; "" without a file.
    std::string getImageType(const ImagePickerInfo& info) const;
    std::string getImageType(std::string_view exten) const;
    // True for a picked image whose best-quality JPEG fits in 1 MiB.
    bool imageSizeCheck(const ImagePickerInfo& info) const;
    // The picked asset's original file name, else a unique name.
    std::string getFileName(const ImagePickerInfo& info) const;
    // How a photo-library reference becomes the asset's original file name (the photo library's own).
    void setOriginalFilenameLookup(std::function<std::optional<std::string>(const URL&)> lookup);
    std::string uniqueFileNameWithExtention() const;
    // "12 bytes", "1.5 KB", "2.0 MB", "1.0 GB"; none when the item cannot be read.
    std::optional<std::string> fileSize(const std::string& fromPath) const;
    // The asset name of a MIME type's icon; "" for images and unknown types.
    std::string getFileTypeIcon(std::string_view fileType) const;
    // A message shown as a button-less alert over the controller, dismissed after `seconds`.
    void showToast(const std::shared_ptr<ViewController>& controller, const std::string& message, double seconds) const;

  private:
    template <class T> T read(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <class T> void assign(T& field, T value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    // Settings may be changed by the host while other threads read them.
    mutable std::mutex mutex_;
    std::string baseUrlForWebView_;
    std::string host_;
    std::string baseUrlForWebViewLive_;
    std::string hostLive_;
    std::string domainLive_;
    std::string domainQA_;
    std::string APPID_;
    std::string APPKEY_;
    std::string DOMAIN_;
    bool isLive_ = true;
    bool isForeeProduction_ = true;
    std::string GOOGLE_CLIENT_ID_;
    const std::string phoneNumber_;
    std::string fromEmail_;
    std::int64_t deviceId_ = 4;
    std::int64_t deviceIdStatus_ = 3;
    std::string forgetPassUrlLive_;
    std::string forgetPassUrlQA_;
    std::int64_t callerAppType_ = 5;
    std::string appStoreUrl_;
    std::string urlFBR_;
    std::string baseUrlChat_;
    const std::vector<std::string> types_;
    std::function<std::optional<std::string>(const URL&)> originalFilenameLookup_;
};

} // namespace zorvane
