/*
 * Keeps the chat widget's settings in one process-wide object, reached through sheard (which makes
 * it on first use) or replaced whole through install. It also offers helpers that turn those
 * settings and the clock into addresses, labels and dates. Every field is read through read and
 * written through assign, one value at a time, so a caller wanting two related values (a host and
 * its address) gets them in two separate calls. The chat server's root is the only value checked
 * when it is set, and chatServerUrl builds every server address on it. The time helpers use the
 * device's zone and calendar for labels and day numbers, and UTC for timestamps.
 */
#include "entry/UtilsClassChat.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/URL.h"

#include <mutex>
#include <utility>

namespace zorvane {

namespace {

// In this file, only sheard and install take this lock, and it guards the pointer that names the
// settings, not the settings' fields.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until the first sheard or install. Being a function-local static, it exists before any
// caller reaches it, whatever order statics are set up in.
std::shared_ptr<UtilsClassChat>& sharedSettings() {
    static std::shared_ptr<UtilsClassChat> settings;
    return settings;
}

} // namespace

// Makes the settings under the lock, so two threads calling first both get the same object. The
// reference names the object installed at the time of the call, and a later install does not
// redirect it.
UtilsClassChat& UtilsClassChat::sheard() {
    std::lock_guard lock(sharedMutex());
    auto& settings = sharedSettings();
    if (!settings) settings = std::make_shared<UtilsClassChat>();
    return *settings;
}

// Puts `settings` in place for every later sheard and returns the object it replaces, which is
// empty if none was made yet. Passing an empty pointer makes the next sheard build the default
// settings again.
std::shared_ptr<UtilsClassChat> UtilsClassChat::install(std::shared_ptr<UtilsClassChat> settings) {
    std::lock_guard lock(sharedMutex());
    return std::exchange(sharedSettings(), std::move(settings));
}

// Placeholders use the reserved ".invalid" domain, a documentation address (192.0.2.0/24) and all-zero
// identifiers, so that nothing reaches a real service until the host sets its own values.
UtilsClassChat::UtilsClassChat()
    : baseUrlForWebView_("https://qa.example.invalid/dashboard/auth/iOS;user="),
      host_("qa.example.invalid"),
      baseUrlForWebViewLive_("https://dashboard.example.invalid/auth/iOS;user="),
      hostLive_("dashboard.example.invalid"),
      domainLive_("https://dashboard.example.invalid"),
      domainQA_("https://qa.example.invalid/dashboard"),
      APPID_("00000000-0000-0000-0000-000000000000"),
      APPKEY_("00000000-0000-0000-0000-000000000000"),
      DOMAIN_("mobile.chat-service.example.invalid"),
      GOOGLE_CLIENT_ID_("000000000000-00000000000000000000000000000000.apps.googleusercontent.com"),
      phoneNumber_("+000000000000"),
      fromEmail_("support@example.invalid"),
      forgetPassUrlLive_("https://www.example.invalid/dashboard/auth/confirm-password"),
      forgetPassUrlQA_("http://192.0.2.1/dashboard/auth/confirm-password"),
      appStoreUrl_("https://apps.example.invalid/app/id0000000000"),
      urlFBR_("https://tax-authority.example.invalid/valuation-of-immovable-properties/51147/131220"),
      // The local chat server of development and of the demo.
      baseUrlChat_("http://127.0.0.1:5003/"),
      types_{
          "public.composite-content",
          "public.image",
          "public.jpeg",
          "public.png",
          "public.camera-raw-image",
          "com.apple.pict",
          "com.apple.macpaint-image",
          "public.xbitmap-image",
          "com.apple.quicktime-image",
          "public.directory",
          "public.folder",
          "com.pkware.zip-archive",
          "public.filename-extension",
          "public.mime-type",
          "com.adobe.pdf",
          "com.compuserve.gif",
          "com.microsoft.word.doc",
          "com.microsoft.excel.xls",
          "com.microsoft.powerpoint.ppt",
          "org.openxmlformats.wordprocessingml.document",
          "org.openxmlformats.presentationml.presentation",
          "org.openxmlformats.spreadsheetml.sheet",
      } {}

// Every getter below returns its value by copy through read, and every setter replaces it whole
// through assign. A string a caller got earlier is not changed by a later setter.
std::string UtilsClassChat::baseUrlForWebView() const { return read(baseUrlForWebView_); }
void UtilsClassChat::setBaseUrlForWebView(std::string value) { assign(baseUrlForWebView_, std::move(value)); }
std::string UtilsClassChat::host() const { return read(host_); }
void UtilsClassChat::setHost(std::string value) { assign(host_, std::move(value)); }
std::string UtilsClassChat::baseUrlForWebViewLive() const { return read(baseUrlForWebViewLive_); }
void UtilsClassChat::setBaseUrlForWebViewLive(std::string value) { assign(baseUrlForWebViewLive_, std::move(value)); }
std::string UtilsClassChat::hostLive() const { return read(hostLive_); }
void UtilsClassChat::setHostLive(std::string value) { assign(hostLive_, std::move(value)); }
std::string UtilsClassChat::domainLive() const { return read(domainLive_); }
void UtilsClassChat::setDomainLive(std::string value) { assign(domainLive_, std::move(value)); }
std::string UtilsClassChat::domainQA() const { return read(domainQA_); }
void UtilsClassChat::setDomainQA(std::string value) { assign(domainQA_, std::move(value)); }
std::string UtilsClassChat::APPID() const { return read(APPID_); }
void UtilsClassChat::setAPPID(std::string value) { assign(APPID_, std::move(value)); }
std::string UtilsClassChat::APPKEY() const { return read(APPKEY_); }
void UtilsClassChat::setAPPKEY(std::string value) { assign(APPKEY_, std::move(value)); }
std::string UtilsClassChat::DOMAIN() const { return read(DOMAIN_); }
void UtilsClassChat::setDOMAIN(std::string value) { assign(DOMAIN_, std::move(value)); }
bool UtilsClassChat::isLive() const { return read(isLive_); }
void UtilsClassChat::setIsLive(bool value) { assign(isLive_, value); }
bool UtilsClassChat::isForeeProduction() const { return read(isForeeProduction_); }
void UtilsClassChat::setIsForeeProduction(bool value) { assign(isForeeProduction_, value); }
std::string UtilsClassChat::GOOGLE_CLIENT_ID() const { return read(GOOGLE_CLIENT_ID_); }
void UtilsClassChat::setGOOGLE_CLIENT_ID(std::string value) { assign(GOOGLE_CLIENT_ID_, std::move(value)); }
std::string UtilsClassChat::fromEmail() const { return read(fromEmail_); }
void UtilsClassChat::setFromEmail(std::string value) { assign(fromEmail_, std::move(value)); }
std::int64_t UtilsClassChat::deviceId() const { return read(deviceId_); }
void UtilsClassChat::setDeviceId(std::int64_t value) { assign(deviceId_, value); }
std::int64_t UtilsClassChat::deviceIdStatus() const { return read(deviceIdStatus_); }
void UtilsClassChat::setDeviceIdStatus(std::int64_t value) { assign(deviceIdStatus_, value); }
std::string UtilsClassChat::forgetPassUrlLive() const { return read(forgetPassUrlLive_); }
void UtilsClassChat::setForgetPassUrlLive(std::string value) { assign(forgetPassUrlLive_, std::move(value)); }
std::string UtilsClassChat::forgetPassUrlQA() const { return read(forgetPassUrlQA_); }
void UtilsClassChat::setForgetPassUrlQA(std::string value) { assign(forgetPassUrlQA_, std::move(value)); }
std::int64_t UtilsClassChat::callerAppType() const { return read(callerAppType_); }
void UtilsClassChat::setCallerAppType(std::int64_t value) { assign(callerAppType_, value); }
std::string UtilsClassChat::appStoreUrl() const { return read(appStoreUrl_); }
void UtilsClassChat::setAppStoreUrl(std::string value) { assign(appStoreUrl_, std::move(value)); }
std::string UtilsClassChat::urlFBR() const { return read(urlFBR_); }
void UtilsClassChat::setUrlFBR(std::string value) { assign(urlFBR_, std::move(value)); }
std::string UtilsClassChat::baseUrlChat() const { return read(baseUrlChat_); }
void UtilsClassChat::setBaseUrlChat(std::string value) {
    // A root that fails the check is still stored and only reported on the console, so a wrong
    // setting shows up in the log instead of being dropped silently.
    if (const auto problem = chatRootProblem(value))
        Log::print("The chat server's address is wrong: " + *problem);
    assign(baseUrlChat_, std::move(value));
}

std::string UtilsClassChat::chatServerUrl(std::string_view word) const {
    std::string url = baseUrlChat();
    while (url.ends_with('/'))
        url.pop_back();
    return url + "/" + std::string(word);
}

// Static, so it judges the text alone. It returns nothing for an http or https address with a
// host, and otherwise returns a message that quotes the text as given.
std::optional<std::string> UtilsClassChat::chatRootProblem(std::string_view root) {
    const auto url = URL::make(root);
    // A text that does not parse gets an empty scheme, so the next line reaches url->host only
    // when url holds a parsed address.
    const auto scheme = url ? url->scheme() : std::string();
    if ((scheme == "http" || scheme == "https") && !url->host().empty()) return std::nullopt;
    return "\"" + std::string(root) + "\" is not an http or https address";
}

// Builds a label from the zone's standard name and its abbreviation at this moment. For example, a
// name "Central European Standard Time" with abbreviation "CET" gives "Central European Standard
// Time-(CET)". The label is printed as well as returned.
std::string UtilsClassChat::getCurrentLocalTimeZone() const {
    const TimeZone zone = TimeZone::current();
    // A zone the device's language has no standard name for is still named, by its identifier.
    const std::string name =
        zone.localizedName(TimeZone::NameStyle::standard, Locale::current()).value_or(zone.identifier());
    // With no abbreviation the brackets stay, empty: "-()".
    const std::string label = name + "-(" + zone.abbreviation(Date::now()).value_or("") + ")";
    Log::print(label);
    return label;
}

// The current instant in UTC, whatever zone the device is in, with a space between date and time
// and no zone mark. convertTimeStampToDate does not read this form, because it expects a T there.
std::string UtilsClassChat::getUTCTime() const {
    return DateFormatter::machine("yyyy-MM-dd HH:mm:ss", TimeZone::utc()).string(Date::now());
}

// filterDayIndex moves the calendar's weekday numbers 1 to 7 down by one.
std::int64_t UtilsClassChat::getDayIndex(Date from) const {
    // The business-hours check counts Sunday 0 ... Saturday 6.
    return filterDayIndex(Calendar::current().weekday(from));
}

// Only 1 to 7 move: 1 gives 0 and 7 gives 6. Any other value, such as 0, 8 or a negative one,
// comes back unchanged.
std::int64_t UtilsClassChat::filterDayIndex(std::int64_t index) const {
    if (index >= 1 && index <= 7) return index - 1;
    return index;
}

// Reads a text of the form yyyy-MM-dd'T'HH:mm:ss as a UTC time; the result is empty when the
// formatter reads no date from the text.
std::optional<Date> UtilsClassChat::convertTimeStampToDate(std::string_view text) const {
    // Every stored message passes through here, and building an ICU formatter costs far more than
    // parsing with one: each thread keeps its own (a formatter is used by one thread at a time).
    thread_local DateFormatter formatter = DateFormatter::machine("yyyy-MM-dd'T'HH:mm:ss", TimeZone::utc());
    return formatter.date(text);
}

} // namespace zorvane
