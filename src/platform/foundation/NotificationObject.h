#pragma once

#include <any>
#include <cstddef>
#include <memory>

namespace zorvane {

// The sender a notification carries: any value (with a type test), plus the address observers filter on.
// A pointer or shared pointer is its own identity; a plain value (a number, a record) has none, so only
// observers that accept any sender receive it. Compare like with like: filter on the same pointer type
// that is posted, since a base-class pointer can differ from its derived one.
class NotificationObject {
  public:
    NotificationObject() = default;
    NotificationObject(std::nullptr_t) {}
    template <class T> NotificationObject(T* pointer) : value_(pointer), identity_(pointer) {}
    template <class T>
    NotificationObject(std::shared_ptr<T> pointer) : identity_(pointer.get()) {
        value_ = std::move(pointer);
    }

    // A value without an identity.
    static NotificationObject value(std::any value) {
        NotificationObject object;
        object.value_ = std::move(value);
        return object;
    }

    bool hasValue() const { return value_.has_value(); }
    const std::any& any() const { return value_; }
    // The object as a T, or null when it holds something else.
    template <class T> const T* as() const { return std::any_cast<T>(&value_); }
    const void* identity() const { return identity_; }

  private:
    std::any value_;
    const void* identity_ = nullptr;
};

} // namespace zorvane
