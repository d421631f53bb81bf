#pragma once

// Helpers shared by the record tests: JSON comparison as parsed values, tables of decodings that must
// fail, value-kind sweeps over a record's keys, and field-by-field comparison of records (which have
// no equality of their own).

#include "platform/foundation/Result.h"
#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"
#include "support/JsonAssertions.h"

#include <boost/describe/members.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zorvane::recordtest {

// Member order carries no meaning, so JSON is compared as parsed values.
inline ::testing::AssertionResult jsonEq(std::string_view actual, std::string_view expected) {
    return zorvane::testing::jsonEquals(actual, expected);
}

inline ::testing::AssertionResult jsonEq(const std::string& actual, std::string_view expected) {
    return jsonEq(std::string_view(actual), expected);
}

inline ::testing::AssertionResult jsonEq(const Result<std::string>& actual, std::string_view expected) {
    if (!actual) return ::testing::AssertionFailure() << "encoding failed: " << actual.error().message;
    return jsonEq(*actual, expected);
}

template <class T> ::testing::AssertionResult encodesTo(const T& value, std::string_view expected) {
    return jsonEq(json::encode(value), expected);
}

// Decodes text that must decode; reports the error otherwise.
template <class T> std::optional<T> decodeOk(std::string_view text, const json::DecodeOptions& options = {}) {
    auto r = json::decode<T>(text, options);
    if (!r) {
        ADD_FAILURE() << "cannot decode " << text << ": " << r.error().message;
        return std::nullopt;
    }
    return std::optional<T>(std::move(*r));
}

// A payload that must not decode, with the path and kind of the error it must report.
struct Failing {
    std::string_view json;
    std::string_view path;
    ErrorKind kind = ErrorKind::typeMismatch;
};

template <class T>
void expectFailures(std::initializer_list<Failing> cases, const json::DecodeOptions& options = {}) {
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = json::decode<T>(c.json, options);
        if (r) {
            ADD_FAILURE() << "decoded, but must fail at \"" << c.path << "\"";
            continue;
        }
        EXPECT_EQ(r.error().path, c.path) << r.error().message;
        EXPECT_STREQ(errorKindName(r.error().kind), errorKindName(c.kind)) << r.error().message;
        EXPECT_FALSE(r.error().message.empty());
    }
}

// Names of the fields that hold a value: every field that is not optional, and the optional ones
// that are present.
template <class R> std::vector<std::string> presentFields(const R& record) {
    std::vector<std::string> names;
    boost::mp11::mp_for_each<boost::describe::describe_members<R, boost::describe::mod_public>>([&](auto d) {
        const auto& field = record.*decltype(d)::pointer;
        if constexpr (json::detail::IsOptional<std::remove_cvref_t<decltype(field)>>::value) {
            if (field) names.emplace_back(decltype(d)::name);
        } else {
            names.emplace_back(decltype(d)::name);
        }
    });
    return names;
}

template <class R> std::vector<std::string> fieldNames() {
    std::vector<std::string> names;
    boost::mp11::mp_for_each<boost::describe::describe_members<R, boost::describe::mod_public>>(
        [&](auto d) { names.emplace_back(decltype(d)::name); });
    return names;
}

namespace detail {

template <class T> void difference(const T& a, const T& b, const std::string& path, std::string& out) {
    if (!out.empty()) return;
    const std::string where = path.empty() ? "(top level)" : path;
    if constexpr (json::detail::IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) {
            out = where + (a ? ": present, then absent" : ": absent, then present");
        } else if (a) {
            difference(*a, *b, path, out);
        }
    } else if constexpr (json::detail::IsVector<T>::value) {
        if (a.size() != b.size()) {
            out = where + ": " + std::to_string(a.size()) + " elements, then " + std::to_string(b.size());
            return;
        }
        for (std::size_t i = 0; i < a.size() && out.empty(); ++i) {
            difference(a[i], b[i], path + "[" + std::to_string(i) + "]", out);
        }
    } else if constexpr (json::detail::Record<T>) {
        boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto d) {
            const std::string name = decltype(d)::name;
            difference(a.*decltype(d)::pointer, b.*decltype(d)::pointer, path.empty() ? name : path + "." + name,
                       out);
        });
    } else {
        if (!(a == b)) out = where + ": different values";
    }
}

} // namespace detail

// The first field (as a path) in which two values differ, or the empty text when every field,
// absent ones included, is the same.
template <class T> std::string firstDifference(const T& a, const T& b) {
    std::string out;
    detail::difference(a, b, "", out);
    return out;
}

// Encoding, decoding the result and encoding again gives the same record and the same JSON.
template <class T> void expectRoundTrip(const T& record) {
    auto first = json::encode(record);
    ASSERT_TRUE(first.ok()) << first.error().message;
    auto back = json::decode<T>(*first);
    ASSERT_TRUE(back.ok()) << *first << ": " << back.error().message;
    EXPECT_EQ(firstDifference(record, *back), "") << *first;
    EXPECT_TRUE(jsonEq(json::encode(*back), *first));
}

// The JSON kinds a key may hold.
enum class Kind { integer, text, boolean, date, textList };

struct KeyKind {
    const char* key;
    Kind kind;
};

inline std::vector<std::string_view> acceptedValues(Kind kind) {
    switch (kind) {
    case Kind::integer: return {"7", "7.0", "-7", "0", "9223372036854775807", "-9223372036854775808"};
    case Kind::text: return {R"("x")", R"("")"};
    case Kind::boolean: return {"true", "false"};
    case Kind::date: return {"0", "86400.5", "-1"};
    case Kind::textList: return {"[]", R"(["a",""])"};
    }
    return {};
}

inline std::vector<std::string_view> rejectedValues(Kind kind) {
    switch (kind) {
    case Kind::integer: return {"7.5", R"("7")", "true", "9223372036854775808", "1e19", "[]", "{}"};
    case Kind::text: return {"5", "true", "[]", R"(["a"])", "{}"};
    case Kind::boolean: return {"1", "0", R"("true")", R"("false")", "[]", "{}"};
    case Kind::date: return {R"("2024-05-01T10:00:00")", "true", "[]", "{}"};
    case Kind::textList: return {R"("a")", "5", "{}"};
    }
    return {};
}

// `base` with `key` set to the JSON `value`.
inline std::string withMember(std::string_view base, std::string_view key, std::string_view value) {
    auto object = json::parse(base);
    auto member = json::parse(value, true);
    EXPECT_TRUE(object.ok() && object->is_object()) << base;
    EXPECT_TRUE(member.ok()) << value;
    if (!object || !object->is_object() || !member) return std::string(base);
    object->as_object()[key] = *member;
    return json::serialize(*object);
}

// For every key: each value of its kind decodes and fills the field of that name; every value of
// another kind fails the payload at that key. `base` holds whatever the record requires besides.
template <class T>
void expectKeyKinds(std::string_view base, std::initializer_list<KeyKind> keys, const json::DecodeOptions& options = {}) {
    for (const KeyKind& k : keys) {
        for (std::string_view value : acceptedValues(k.kind)) {
            const std::string text = withMember(base, k.key, value);
            SCOPED_TRACE(text);
            auto r = json::decode<T>(text, options);
            if (!r) {
                ADD_FAILURE() << r.error().message;
                continue;
            }
            const auto present = presentFields(*r);
            EXPECT_TRUE(std::find(present.begin(), present.end(), k.key) != present.end())
                << "the key filled no field";
        }
        for (std::string_view value : rejectedValues(k.kind)) {
            const std::string text = withMember(base, k.key, value);
            SCOPED_TRACE(text);
            auto r = json::decode<T>(text, options);
            if (r) {
                ADD_FAILURE() << "decoded a value of the wrong kind";
                continue;
            }
            EXPECT_EQ(r.error().path, k.key) << r.error().message;
            EXPECT_STREQ(errorKindName(r.error().kind), errorKindName(ErrorKind::typeMismatch));
        }
    }
}

} // namespace zorvane::recordtest
