#include "platform/foundation/TimeZone.h"

#include <mutex>
#include <utility>

#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>

namespace zorvane {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<TimeZone>& currentOverride() {
    static std::optional<TimeZone> zone;
    return zone;
}

UDate toUDate(Date date) { return date.timeIntervalSince1970() * 1000.0; }

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The abbreviations the widget understands, each with the zone it stands for; the same short list
// that mobile platforms offer, so that a server or a setting naming "PKT" finds Karachi.
constexpr std::pair<std::string_view, std::string_view> abbreviations[] = {
    {"ADT", "America/Halifax"},       {"AKDT", "America/Juneau"},
    {"AKST", "America/Juneau"},       {"ART", "America/Argentina/Buenos_Aires"},
    {"AST", "America/Halifax"},       {"BDT", "Asia/Dhaka"},
    {"BRST", "America/Sao_Paulo"},    {"BRT", "America/Sao_Paulo"},
    {"BST", "Europe/London"},         {"CAT", "Africa/Harare"},
    {"CDT", "America/Chicago"},       {"CEST", "Europe/Paris"},
    {"CET", "Europe/Paris"},          {"CLST", "America/Santiago"},
    {"CLT", "America/Santiago"},      {"COT", "America/Bogota"},
    {"CST", "America/Chicago"},       {"EAT", "Africa/Addis_Ababa"},
    {"EDT", "America/New_York"},      {"EEST", "Europe/Athens"},
    {"EET", "Europe/Athens"},         {"EST", "America/New_York"},
    {"GMT", "GMT"},                   {"GST", "Asia/Dubai"},
    {"HKT", "Asia/Hong_Kong"},        {"HST", "Pacific/Honolulu"},
    {"ICT", "Asia/Bangkok"},          {"IRST", "Asia/Tehran"},
    {"IST", "Asia/Kolkata"},          {"JST", "Asia/Tokyo"},
    {"KST", "Asia/Seoul"},            {"MDT", "America/Denver"},
    {"MSD", "Europe/Moscow"},         {"MSK", "Europe/Moscow"},
    {"MST", "America/Phoenix"},       {"NZDT", "Pacific/Auckland"},
    {"NZST", "Pacific/Auckland"},     {"PDT", "America/Los_Angeles"},
    {"PET", "America/Lima"},          {"PHT", "Asia/Manila"},
    {"PKT", "Asia/Karachi"},          {"PST", "America/Los_Angeles"},
    {"SGT", "Asia/Singapore"},        {"UTC", "UTC"},
    {"WAT", "Africa/Lagos"},          {"WEST", "Europe/Lisbon"},
    {"WET", "Europe/Lisbon"},         {"WIT", "Asia/Jakarta"},
    {"AEST", "Australia/Sydney"},     {"AEDT", "Australia/Sydney"},
};

} // namespace

TimeZone TimeZone::current() {
    {
        std::lock_guard lock(overrideMutex());
        if (currentOverride()) return *currentOverride();
    }
    // Read once per process: ICU fills a process-wide buffer without a lock while it detects the host's zone,
    // and reads the system's zone file each time, and time labels ask on the main loop and the store's workers.
    static const TimeZone host = [] {
        std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString id;
        if (detected) detected->getID(id);
        if (auto zone = named(toUtf8(id))) return *zone;
        return utc();
    }();
    return host;
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
    std::lock_guard lock(overrideMutex());
    currentOverride() = std::move(zone);
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    const auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), int32_t(identifier.size())));
    // ICU falls back to "Etc/Unknown" or builds a custom zone for a text such as "GMT+5"; only
    // identifiers of the zone database are zones here.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(id, canonical, isSystemID, status);
    if (U_FAILURE(status) || !isSystemID) return std::nullopt;
    std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    if (!zone) return std::nullopt;
    icu::UnicodeString resolved;
    zone->getID(resolved);
    return TimeZone(toUtf8(resolved), std::move(zone));
}

std::optional<TimeZone> TimeZone::byAbbreviation(std::string_view abbreviation) {
    for (const auto& [abbr, identifier] : abbreviations) {
        if (abbr == abbreviation) return named(identifier);
    }
    return std::nullopt;
}

TimeZone TimeZone::utc() {
    static const TimeZone zone = *named("UTC");
    return zone;
}

std::optional<std::string> TimeZone::localizedName(NameStyle style, const Locale& locale) const {
    const icu::Locale icuLocale(locale.identifier().c_str());
    icu::UnicodeString name;
    if (style == NameStyle::generic || style == NameStyle::shortGeneric) {
        // A generic name may fall back to the zone's location ("Pakistan Time"), which still names it.
        zone_->getDisplayName(false, style == NameStyle::generic ? icu::TimeZone::LONG_GENERIC
                                                                 : icu::TimeZone::SHORT_GENERIC,
                              icuLocale, name);
        if (name.isBogus() || name.isEmpty()) return std::nullopt;
        return toUtf8(name);
    }
    // Specific names come straight from the locale's data, without ICU's fallback to an offset
    // ("GMT+05:00"), so that "no name" stays visible to the caller.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !names) return std::nullopt;
    UTimeZoneNameType type = UTZNM_LONG_STANDARD;
    switch (style) {
    case NameStyle::standard: type = UTZNM_LONG_STANDARD; break;
    case NameStyle::shortStandard: type = UTZNM_SHORT_STANDARD; break;
    case NameStyle::daylightSaving: type = UTZNM_LONG_DAYLIGHT; break;
    case NameStyle::shortDaylightSaving: type = UTZNM_SHORT_DAYLIGHT; break;
    default: break;
    }
    // Names are filed under the canonical identifier ("Etc/UTC" for "UTC").
    icu::UnicodeString id;
    icu::UnicodeString canonical;
    zone_->getID(id);
    icu::TimeZone::getCanonicalID(id, canonical, status);
    if (U_FAILURE(status)) return std::nullopt;
    names->getDisplayName(canonical, type, icu::Calendar::getNow(), name);
    if (name.isBogus() || name.isEmpty()) return std::nullopt;
    return toUtf8(name);
}

std::optional<std::string> TimeZone::abbreviation(Date at) const {
    // Abbreviations are the same on every device whatever its language: take the short specific
    // names of US English, which fall back to "GMT+5" where no abbreviation is in common use.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneFormat> format(icu::TimeZoneFormat::createInstance(icu::Locale("en_US"), status));
    if (U_FAILURE(status) || !format) return std::nullopt;
    icu::UnicodeString text;
    format->format(UTZFMT_STYLE_SPECIFIC_SHORT, *zone_, toUDate(at), text);
    if (text.isBogus() || text.isEmpty()) return std::nullopt;
    return toUtf8(text);
}

int TimeZone::secondsFromGMT(Date at) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    zone_->getOffset(toUDate(at), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date at) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    zone_->getOffset(toUDate(at), false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

} // namespace zorvane
