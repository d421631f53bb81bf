/*
 * Turns a defaults dictionary into one JSON document and back. save encodes each entry with
 * encodeEntry, which tags it with a kind and uses base64 for text that is not UTF-8, then writes
 * the whole document through AtomicFile with mode 0600. load parses the file and rebuilds the
 * dictionary with getText and decodeValue, skipping any entry they cannot read. discard deletes
 * the file.
 */
#include "platform/foundation/FileDefaultsBackend.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/json/Json.h"

#include <boost/json.hpp>

#include <charconv>
#include <system_error>

namespace zorvane {

namespace {

// Written as the document's "version"; load reads the entries without looking at it.
constexpr std::int64_t formatVersion = 1;

// Joins lambdas into one visitor, one operator() per DefaultsValue alternative; the deduction
// guide below lets the braces name no types.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// to_chars without a format gives the shortest text that reads back to exactly the same double,
// e.g. 1e300 becomes "1e+300"; infinity and NaN give "inf" and "nan", which from_chars reads back.
std::string doubleText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// A text field, or its base64 form when it is not UTF-8 (JSON text must be).
void putText(boost::json::object& entry, const char* field, const char* base64Field, std::string_view text) {
    if (json::isValidUtf8(text))
        entry[field] = text;
    else
        entry[base64Field] = Base64::encode(text);
}

// The plain field wins. An entry with neither field gives none, and so does a base64 field that
// does not decode.
std::optional<std::string> getText(const boost::json::object& entry, const char* field, const char* base64Field) {
    if (const auto* value = entry.if_contains(field); value && value->is_string())
        return std::string(value->get_string());
    if (const auto* value = entry.if_contains(base64Field); value && value->is_string()) {
        if (auto bytes = Base64::decode(value->get_string())) return std::string(asText(*bytes));
    }
    return std::nullopt;
}

boost::json::object encodeEntry(const std::string& key, const DefaultsValue& value) {
    boost::json::object entry;
    putText(entry, "key", "keyBase64", key);
    std::visit(Overloaded{
                   [&](const std::string& text) {
                       entry["kind"] = "text";
                       putText(entry, "value", "base64", text);
                   },
                   [&](std::int64_t number) {
                       entry["kind"] = "integer";
                       entry["value"] = number;
                   },
                   [&](double number) {
                       entry["kind"] = "double";
                       // Written as text rather than a JSON number, since JSON has no infinity or
                       // NaN.
                       entry["value"] = doubleText(number);
                   },
                   [&](bool flag) {
                       entry["kind"] = "bool";
                       entry["value"] = flag;
                   },
                   [&](const Bytes& bytes) {
                       entry["kind"] = "data";
                       entry["value"] = Base64::encode(bytes);
                   },
               },
               value);
    return entry;
}

// Reads the value by its kind tag. An unknown kind, a missing value or a value of the wrong JSON
// type gives none, and load then skips the entry.
std::optional<DefaultsValue> decodeValue(const boost::json::object& entry) {
    const auto* kind = entry.if_contains("kind");
    if (!kind || !kind->is_string()) return std::nullopt;
    const auto* value = entry.if_contains("value");
    const std::string_view name = kind->get_string();
    if (name == "text") {
        if (auto text = getText(entry, "value", "base64")) return DefaultsValue(std::move(*text));
    } else if (name == "integer") {
        // Only a JSON integer stored as int64 is taken, so 3.0, or a number parsed as unsigned
        // past the int64 range, is rejected.
        if (value && value->is_int64()) return DefaultsValue(value->get_int64());
    } else if (name == "double") {
        if (value && value->is_string()) {
            const std::string_view text = value->get_string();
            double number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // The whole text must parse: for "1.5x", end stops before "x" and the entry is
            // rejected.
            if (error == std::errc() && end == text.data() + text.size()) return DefaultsValue(number);
        }
    } else if (name == "bool") {
        if (value && value->is_bool()) return DefaultsValue(value->get_bool());
    } else if (name == "data") {
        if (value && value->is_string()) {
            if (auto bytes = Base64::decode(value->get_string())) return DefaultsValue(std::move(*bytes));
        }
    }
    return std::nullopt;
}

} // namespace

FileDefaultsBackend::FileDefaultsBackend(std::filesystem::path directory, std::string fileName)
    : path_(std::move(directory) / fileName) {}

// Each early return gives an empty store: no readable regular file, JSON that does not parse or is
// not an object, or no "values" array.
DefaultsDictionary FileDefaultsBackend::load() {
    DefaultsDictionary values;
    const auto bytes = FileManager::defaultManager().contents(path_);
    if (!bytes) return values;
    auto parsed = json::parse(asText(*bytes));
    if (!parsed || !parsed->is_object()) return values;
    const auto* entries = parsed->as_object().if_contains("values");
    if (!entries || !entries->is_array()) return values;
    // An entry this version cannot read is skipped; the others still load.
    for (const auto& item : entries->get_array()) {
        if (!item.is_object()) continue;
        const auto& entry = item.get_object();
        auto key = getText(entry, "key", "keyBase64");
        auto value = decodeValue(entry);
        // insert_or_assign means that a key appearing twice keeps its last entry.
        if (key && value) values.insert_or_assign(std::move(*key), std::move(*value));
    }
    return values;
}

// Entries follow the map's key order, so equal dictionaries produce equal documents.
Result<void> FileDefaultsBackend::save(const DefaultsDictionary& values) {
    boost::json::array entries;
    entries.reserve(values.size());
    for (const auto& [key, value] : values) entries.emplace_back(encodeEntry(key, value));
    boost::json::object document;
    document["version"] = formatVersion;
    document["values"] = std::move(entries);
    return AtomicFile::write(path_, json::serialize(document), 0600);
}

void FileDefaultsBackend::discard() {
    // Removing a file needs no room on the disk; where even that fails, nothing more can be done here.
    std::error_code ignored;
    // The error-code overload keeps remove from throwing; a missing file gives no error.
    std::filesystem::remove(path_, ignored);
}

} // namespace zorvane
