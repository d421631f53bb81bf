#pragma once

#include "platform/foundation/DefaultsBackend.h"
#include "platform/foundation/DefaultsValue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

// The widget's key-value settings (tokens, identifiers, flags). Every value keeps the kind it was stored
// with. A write is visible at once to every thread and is handed to the back-end straight away, so nothing
// depends on the host remembering to synchronize.
//
// A back-end that cannot keep the values (a full disk, an unusable folder) keeps what it held before, a
// removed value among them, unless the removal is one that must not stay kept (a logged-out customer's values,
// a token): then it keeps nothing. The values stay in use in memory, synchronize() says false, and the console
// says so once until the values are kept again. Every later write, changed or not, and every synchronize()
// tries again with all the values, so a removal that waited is kept with the first write that succeeds.
class UserDefaults {
  public:
    // Null gives a memory back-end.
    explicit UserDefaults(std::shared_ptr<DefaultsBackend> backend = nullptr);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The shared store; it keeps its values in memory until the host installs a back-end.
    static UserDefaults& standard();

    // Switches to another back-end and replaces every value with what it holds. Null installs a fresh
    // memory back-end: how tests reset the shared store.
    void setBackend(std::shared_ptr<DefaultsBackend> backend);
    // Whether a back-end was installed with setBackend (a host's, or a test's memory one), rather than the
    // memory one the store starts with.
    bool hasChosenBackend() const;

    // The value with its kind, or none.
    std::optional<DefaultsValue> object(std::string_view key) const;
    // Text; a number as decimal text (true and false as "1" and "0", as numbers); none for bytes or no value.
    std::optional<std::string> string(std::string_view key) const;
    // A Boolean, or a number other than 0; false for anything else, and when there is no value.
    bool boolean(std::string_view key) const;
    // An integer, a double truncated toward zero (0 when out of range), a Boolean as 0 or 1, a text that is
    // a whole decimal integer; 0 for anything else.
    std::int64_t integer(std::string_view key) const;
    // A number, a Boolean as 0 or 1, a text that is a whole decimal number; 0 for anything else.
    double doubleValue(std::string_view key) const;
    // Bytes only.
    std::optional<Bytes> data(std::string_view key) const;
    DefaultsDictionary dictionaryRepresentation() const;

    // Each setter and removeObject tell whether the value changed: the same value of the same kind set again
    // changes nothing and is not handed to the back-end again.
    bool set(const DefaultsValue& value, std::string_view key);
    bool set(const std::string& value, std::string_view key) { return set(DefaultsValue(value), key); }
    bool set(std::string_view value, std::string_view key) { return set(DefaultsValue(std::string(value)), key); }
    bool set(const char* value, std::string_view key) { return set(DefaultsValue(std::string(value)), key); }
    bool set(int value, std::string_view key) { return set(DefaultsValue(std::int64_t{value}), key); }
    bool set(long value, std::string_view key) { return set(DefaultsValue(std::int64_t{value}), key); }
    bool set(long long value, std::string_view key) { return set(DefaultsValue(std::int64_t{value}), key); }
    bool set(double value, std::string_view key) { return set(DefaultsValue(value), key); }
    bool set(bool value, std::string_view key) { return set(DefaultsValue(value), key); }
    bool set(const Bytes& value, std::string_view key) { return set(DefaultsValue(value), key); }
    bool set(std::nullopt_t, std::string_view key) { return removeObject(key); }
    // An absent optional removes the key.
    template <class T> bool set(const std::optional<T>& value, std::string_view key) {
        return value ? set(*value, key) : removeObject(key);
    }

    // What a removal the back-end cannot keep leaves there meanwhile.
    enum class Removal {
        // What the back-end held before, the removed value among it, until a write succeeds: the rest of the
        // values (a signed-in customer's) must not go with it.
        waits,
        // Nothing: the removed value must not stay kept (a logged-out customer's, a token).
        mustNotStayKept,
    };
    bool removeObject(std::string_view key, Removal removal = Removal::waits);
    // Asks the back-end to persist now; false when it could not.
    bool synchronize();

  private:
    mutable std::mutex mutex_;
    void replaceBackend(std::shared_ptr<DefaultsBackend> backend);
    // Notes the back-end's answer under the lock; the console line to print, once the lock is let go, when
    // the values stopped or started being kept.
    std::optional<std::string> noteKept(const Result<void>& kept);
    // Applies a change to the values (true when it changed them) and hands them to the back-end.
    // `forgetsUnkept`: when they cannot be saved the back-end forgets what it kept, so that nothing the values
    // no longer hold is left there.
    bool change(const std::function<bool(DefaultsDictionary&)>& apply, bool forgetsUnkept = false);

    std::shared_ptr<DefaultsBackend> backend_;
    DefaultsDictionary values_;
    bool chosen_ = false;
    // The back-end does not hold the current values: its last save failed.
    bool unsaved_ = false;
};

} // namespace zorvane
