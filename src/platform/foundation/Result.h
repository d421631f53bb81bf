#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zorvane {

// The broad kind of a failure; each layer reports its own through this one enumeration so that
// callers can branch on it without parsing texts.
enum class ErrorKind {
    // JSON decoding
    typeMismatch,  // a present value of the wrong kind
    valueNotFound, // a required key holds null
    keyNotFound,   // a required key is missing
    dataCorrupted, // the bytes are not JSON, or the top level is not what was asked for
    // JSON encoding
    invalidValue, // a value the encoder cannot write (a non-finite number)
    // everything else
    io,
    network,
    http,
    database,
    cancelled,
    other,
};

const char* errorKindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::other;
    std::string message;
    // Where in a structured payload the failure lies ("result[1].id"); empty when not applicable.
    std::string path;

    const std::string& description() const { return message; }
};

// A value or the error that prevented it. Nothing in the widget throws across a layer.
template <class T> class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    static Result failure(ErrorKind kind, std::string message, std::string path = {}) {
        return Result(Error{kind, std::move(message), std::move(path)});
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(state_);
    }

  private:
    std::variant<T, Error> state_;
};

// A result that carries no value: success, or the error.
template <> class Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    static Result success() { return Result(); }
    static Result failure(ErrorKind kind, std::string message, std::string path = {}) {
        return Result(Error{kind, std::move(message), std::move(path)});
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(!ok());
        return error_;
    }

  private:
    Error error_;
    bool failed_ = false;
};

} // namespace zorvane
