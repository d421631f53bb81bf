/*
 * Keeps a settings dictionary in memory behind one mutex and mirrors every change to a replaceable
 * back-end. Writes go through change(), which edits the dictionary under the lock and hands the
 * whole dictionary to the back-end when it changed or the previous save failed. noteKept records
 * the outcome in unsaved_ and produces a console line only when saving stops or starts working
 * again; that line is printed after the lock is released. Typed getters read a copy through
 * object() and convert between the stored kinds. The constructor and setBackend both load the
 * values from the new back-end.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace zorvane {

namespace {

// from_chars must consume the whole text, so "12abc", " 12" and "+5" all give none, and so does a
// number out of the type's range.
template <class Number> std::optional<Number> wholeNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// Without a format argument, to_chars writes the shortest text that reads back as the same double;
// for example 0.1 becomes "0.1".
std::string decimalText(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Truncates toward zero; a value outside the 64-bit range (or NaN) has no integer and reads as 0.
std::int64_t truncated(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Written as a negated range test so that NaN, for which every comparison is false, also
    // returns 0. -2^63 is allowed, while 2^63 itself does not fit and is rejected.
    if (!(value >= -limit && value < limit)) return 0;
    return static_cast<std::int64_t>(value);
}

} // namespace

UserDefaults::UserDefaults(std::shared_ptr<DefaultsBackend> backend) {
    // A null argument still gets a memory back-end from replaceBackend, but chosen_ stays false,
    // which is how standard() starts.
    const bool given = backend != nullptr;
    replaceBackend(std::move(backend));
    chosen_ = given;
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::setBackend(std::shared_ptr<DefaultsBackend> backend) {
    replaceBackend(std::move(backend));
    // Unlike the constructor, this marks even a null argument, and the fresh memory back-end it
    // produces, as chosen.
    std::lock_guard lock(mutex_);
    chosen_ = true;
}

bool UserDefaults::hasChosenBackend() const {
    std::lock_guard lock(mutex_);
    return chosen_;
}

void UserDefaults::replaceBackend(std::shared_ptr<DefaultsBackend> backend) {
    // load() runs before the lock is taken, so readers are not held up by it. The back-end and its
    // values are then swapped together, and unsaved_ is cleared because the new back-end holds
    // exactly these values.
    if (!backend) backend = std::make_shared<MemoryDefaultsBackend>();
    DefaultsDictionary values = backend->load();
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
    values_ = std::move(values);
    unsaved_ = false;
}

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Returns a copy, so the typed getters can convert the value without holding the lock.
    return found->second;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&*value)) return std::to_string(*number);
    if (const auto* number = std::get_if<double>(&*value)) return decimalText(*number);
    // A Boolean reads as "1" or "0", the same text its integer form would give.
    if (const auto* flag = std::get_if<bool>(&*value)) return std::string(*flag ? "1" : "0");
    return std::nullopt;
}

bool UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    if (!value) return false;
    if (const auto* flag = std::get_if<bool>(&*value)) return *flag;
    if (const auto* number = std::get_if<std::int64_t>(&*value)) return *number != 0;
    if (const auto* number = std::get_if<double>(&*value)) return *number != 0.0;
    return false;
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0;
    if (const auto* number = std::get_if<std::int64_t>(&*value)) return *number;
    if (const auto* number = std::get_if<double>(&*value)) return truncated(*number);
    if (const auto* flag = std::get_if<bool>(&*value)) return *flag ? 1 : 0;
    if (const auto* text = std::get_if<std::string>(&*value)) return wholeNumber<std::int64_t>(*text).value_or(0);
    return 0;
}

double UserDefaults::doubleValue(std::string_view key) const {
    const auto value = object(key);
    if (!value) return 0.0;
    if (const auto* number = std::get_if<double>(&*value)) return *number;
    if (const auto* number = std::get_if<std::int64_t>(&*value)) return static_cast<double>(*number);
    if (const auto* flag = std::get_if<bool>(&*value)) return *flag ? 1.0 : 0.0;
    if (const auto* text = std::get_if<std::string>(&*value)) return wholeNumber<double>(*text).value_or(0.0);
    return 0.0;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    const auto value = object(key);
    if (!value) return std::nullopt;
    if (const auto* bytes = std::get_if<Bytes>(&*value)) return *bytes;
    return std::nullopt;
}

DefaultsDictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

std::optional<std::string> UserDefaults::noteKept(const Result<void>& kept) {
    // unsaved_ becomes true on a failed save. A line is returned only on a transition: the first
    // failure after a success, or the first success after failures. Repeated failures and repeated
    // successes stay silent.
    const bool wasUnsaved = std::exchange(unsaved_, !kept.ok());
    if (!kept.ok() && !wasUnsaved)
        return "The settings could not be kept (" + kept.error().message +
               "); they stay in use and are written again with the next setting";
    if (kept.ok() && wasUnsaved) return std::string("The settings are kept again");
    return std::nullopt;
}

bool UserDefaults::change(const std::function<bool(DefaultsDictionary&)>& apply, bool forgetsUnkept) {
    std::optional<std::string> line;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // apply runs under the non-recursive mutex, so it must not call back into this object.
        changed = apply(values_);
        // The value stays readable in memory even if the back-end cannot keep it; synchronize() reports that.
        if (changed || unsaved_) {
            // The whole dictionary is saved, not just the changed key, so a retry after a failure
            // writes everything that waited.
            const auto saved = backend_->save(values_);
            // Even when the key was gone from memory already: a removal that waited may still be kept there.
            if (!saved.ok() && forgetsUnkept) backend_->discard();
            line = noteKept(saved);
        }
    }
    // Logged outside the lock so that printing never delays readers or writers.
    if (line) Log::print(*line);
    return changed;
}

bool UserDefaults::set(const DefaultsValue& value, std::string_view key) {
    return change([&](DefaultsDictionary& values) {
        // The same value of the same kind changes nothing: the back-end is not asked to write it again, unless
        // it failed to keep the values last time.
        if (const auto found = values.find(key); found != values.end() && found->second == value) return false;
        values.insert_or_assign(std::string(key), value);
        return true;
    });
}

bool UserDefaults::removeObject(std::string_view key, Removal removal) {
    return change([&](DefaultsDictionary& values) {
        const auto found = values.find(key);
        if (found == values.end()) return false;
        values.erase(found);
        return true;
    }, removal == Removal::mustNotStayKept);
}

bool UserDefaults::synchronize() {
    std::optional<std::string> line;
    bool kept = false;
    {
        std::lock_guard lock(mutex_);
        // Asks the back-end even when nothing is unsaved; its result updates unsaved_ and the
        // console exactly as a write's save does.
        const auto saved = backend_->synchronize(values_);
        kept = saved.ok();
        line = noteKept(saved);
    }
    if (line) Log::print(*line);
    return kept;
}

} // namespace zorvane
