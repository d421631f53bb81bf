#pragma once

// The record coder: one generic reader and writer for every record, driven by the record's
// Boost.Describe field list.
//
// Rules (each record's own header says where it departs from them through CodingTraits):
// - a field's JSON key is its name; the field list's order is the reading order;
// - a std::optional field is written only when present and left absent by a missing key or null;
//   any other field is always written and fails the payload when its key is missing or null;
// - value kinds are strict: 64-bit integers only from whole numbers in range, Booleans only from
//   true/false, text only from strings, records only from objects, lists only from arrays whose every
//   element decodes (a null element fails the list);
// - a Date is a JSON number of seconds since 2001-01-01T00:00:00Z;
// - the first failure in reading order ends the decoding with an error naming its path
//   ("result[1].id"); a caller never sees a partly filled record.

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/SharedText.h"

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/array.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::json {

enum class KeyDecoding {
    useDefaultKeys,
    // Every key of every object is converted from snake case before it is matched.
    convertFromSnakeCase,
};

struct DecodeOptions {
    KeyDecoding keyDecoding = KeyDecoding::useDefaultKeys;
};

// What a record needs beyond its field types. Specialise CodingTraits<R>, deriving from this.
struct DefaultCodingTraits {
    static constexpr bool encodable = true;
    static constexpr bool decodable = true;
    // A field with no JSON key: never read, never written.
    static constexpr bool isKeyless(std::string_view) { return false; }
    // A required field that takes its empty value when its key is missing or null.
    static constexpr bool fallsBackToEmpty(std::string_view) { return false; }
    // A record whose fields are fixed when it is made: decoding gathers every field first and then
    // calls the record's constructor with them, in field-list order.
    static constexpr bool constructedWhole = false;
};

template <class T> struct CodingTraits : DefaultCodingTraits {};

namespace detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
concept Record = boost::describe::has_describe_members<T>::value;

template <class R>
using Members = boost::describe::describe_members<R, boost::describe::mod_public>;

template <class R, class D>
using MemberType = std::remove_cvref_t<decltype(std::declval<R&>().*D::pointer)>;

struct PathSegment {
    const char* key = nullptr; // null for a list position
    std::size_t index = 0;
};

// Collects the first failure while the decoder unwinds; the path is kept innermost first and only
// turned into text when a failure is reported.
struct Failure {
    ErrorKind kind = ErrorKind::other;
    std::string expected;
    std::string found;
    std::vector<PathSegment> path;
};

struct DecodeContext {
    const DecodeOptions& options;
    Failure failure;
};

std::string pathText(const std::vector<PathSegment>& innermostFirst);
std::string describeFound(const boost::json::value& value);
Error makeDecodingError(const Failure& failure);
Error makeEncodingError(const Failure& failure);
bool integerFrom(const boost::json::value& value, std::int64_t& out);
bool numberFrom(const boost::json::value& value, double& out);
boost::json::string makeText(std::string_view text);

// Looks a record's key up in an object, converting the object's keys first when asked to.
class KeyLookup {
  public:
    KeyLookup(const boost::json::object& object, const DecodeOptions& options);
    const boost::json::value* find(std::string_view key) const;

  private:
    const boost::json::object& object_;
    std::vector<std::pair<std::string, const boost::json::value*>> converted_;
    bool convert_ = false;
};

template <class T> constexpr const char* expectedName() {
    if constexpr (IsOptional<T>::value) {
        return expectedName<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText>) {
        return "a string";
    } else if constexpr (std::is_same_v<T, bool>) {
        return "a Boolean";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "a 64-bit signed integer";
    } else if constexpr (std::is_same_v<T, double>) {
        return "a number";
    } else if constexpr (std::is_same_v<T, Date>) {
        return "a date as a number of seconds";
    } else if constexpr (IsVector<T>::value) {
        return "an array";
    } else {
        static_assert(Record<T>, "the record coder has no rule for this field type");
        return "an object";
    }
}

inline bool fail(DecodeContext& ctx, ErrorKind kind, const char* expected, const boost::json::value* found) {
    ctx.failure.kind = kind;
    ctx.failure.expected = expected;
    ctx.failure.found = found ? describeFound(*found) : std::string();
    return false;
}

template <class T> bool decodeInto(const boost::json::value& v, T& out, DecodeContext& ctx);
template <class R> bool decodeWhole(const boost::json::object& obj, std::optional<R>& out, DecodeContext& ctx);

// Reads one field of record R under its key. Missing and null keys follow the field's rule.
template <class R, class D, class F>
bool decodeMember(const KeyLookup& lookup, F& field, DecodeContext& ctx) {
    constexpr std::string_view key(D::name);
    const boost::json::value* v = lookup.find(key);
    if (!v || v->is_null()) {
        if constexpr (IsOptional<F>::value) {
            field.reset();
            return true;
        } else if constexpr (CodingTraits<R>::fallsBackToEmpty(key)) {
            field = F{};
            return true;
        } else {
            fail(ctx, v ? ErrorKind::valueNotFound : ErrorKind::keyNotFound, expectedName<F>(), v);
            ctx.failure.path.push_back({D::name, 0});
            return false;
        }
    }
    if (!decodeInto(*v, field, ctx)) {
        ctx.failure.path.push_back({D::name, 0});
        return false;
    }
    return true;
}

template <class R> bool decodeRecordInPlace(const boost::json::object& obj, R& out, DecodeContext& ctx) {
    const KeyLookup lookup(obj, ctx.options);
    bool ok = true;
    boost::mp11::mp_for_each<Members<R>>([&](auto d) {
        using D = decltype(d);
        if (!ok) return;
        if constexpr (!CodingTraits<R>::isKeyless(std::string_view(D::name))) {
            ok = decodeMember<R, D>(lookup, out.*D::pointer, ctx);
        }
    });
    return ok;
}

template <class R> bool decodeWhole(const boost::json::object& obj, std::optional<R>& out, DecodeContext& ctx) {
    using List = Members<R>;
    using Tuple = boost::mp11::mp_rename<
        boost::mp11::mp_transform_q<boost::mp11::mp_bind_front<MemberType, R>, List>, std::tuple>;
    const KeyLookup lookup(obj, ctx.options);
    Tuple fields;
    bool ok = true;
    boost::mp11::mp_for_each<boost::mp11::mp_iota<boost::mp11::mp_size<List>>>([&](auto i) {
        if (!ok) return;
        using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
        ok = decodeMember<R, D>(lookup, std::get<decltype(i)::value>(fields), ctx);
    });
    if (!ok) return false;
    std::apply([&](auto&... field) { out.emplace(std::move(field)...); }, fields);
    return true;
}

template <class T> bool decodeInto(const boost::json::value& v, T& out, DecodeContext& ctx) {
    if constexpr (IsOptional<T>::value) {
        using U = typename T::value_type;
        if (v.is_null()) {
            out.reset();
            return true;
        }
        if constexpr (Record<U> && CodingTraits<U>::constructedWhole) {
            const auto* obj = v.if_object();
            if (!obj) return fail(ctx, ErrorKind::typeMismatch, "an object", &v);
            return decodeWhole(*obj, out, ctx);
        } else {
            if (!out) out.emplace();
            return decodeInto(v, *out, ctx);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        const auto* s = v.if_string();
        if (!s) return fail(ctx, ErrorKind::typeMismatch, "a string", &v);
        out.assign(s->data(), s->size());
        return true;
    } else if constexpr (std::is_same_v<T, SharedText>) {
        const auto* s = v.if_string();
        if (!s) return fail(ctx, ErrorKind::typeMismatch, "a string", &v);
        out = SharedText(std::string(s->data(), s->size()));
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        const auto* b = v.if_bool();
        if (!b) return fail(ctx, ErrorKind::typeMismatch, "a Boolean", &v);
        out = *b;
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!integerFrom(v, out)) return fail(ctx, ErrorKind::typeMismatch, expectedName<T>(), &v);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (!numberFrom(v, out)) return fail(ctx, ErrorKind::typeMismatch, "a number", &v);
        return true;
    } else if constexpr (std::is_same_v<T, Date>) {
        double seconds = 0;
        if (!numberFrom(v, seconds)) return fail(ctx, ErrorKind::typeMismatch, expectedName<T>(), &v);
        out = Date(seconds);
        return true;
    } else if constexpr (IsVector<T>::value) {
        using E = typename T::value_type;
        const auto* arr = v.if_array();
        if (!arr) return fail(ctx, ErrorKind::typeMismatch, "an array", &v);
        T list;
        list.reserve(arr->size());
        for (std::size_t i = 0; i < arr->size(); ++i) {
            const boost::json::value& element = (*arr)[i];
            bool ok;
            if (element.is_null() && !IsOptional<E>::value) {
                ok = fail(ctx, ErrorKind::valueNotFound, expectedName<E>(), &element);
            } else if constexpr (Record<E> && CodingTraits<E>::constructedWhole) {
                std::optional<E> item;
                ok = decodeInto(element, item, ctx);
                if (ok) list.push_back(std::move(*item));
            } else {
                ok = decodeInto(element, list.emplace_back(), ctx);
            }
            if (!ok) {
                ctx.failure.path.push_back({nullptr, i});
                return false;
            }
        }
        out = std::move(list);
        return true;
    } else {
        static_assert(Record<T>, "the record coder has no rule for this field type");
        static_assert(CodingTraits<T>::decodable, "this record is never decoded");
        static_assert(!CodingTraits<T>::constructedWhole, "hold a record that is made whole in std::optional");
        const auto* obj = v.if_object();
        if (!obj) return fail(ctx, ErrorKind::typeMismatch, "an object", &v);
        return decodeRecordInPlace(*obj, out, ctx);
    }
}

struct EncodeContext {
    Failure failure;
};

template <class T> bool encodeInto(const T& in, boost::json::value& out, EncodeContext& ctx);

inline bool encodeNumber(double x, boost::json::value& out, EncodeContext& ctx) {
    if (!std::isfinite(x)) {
        ctx.failure.kind = ErrorKind::invalidValue;
        ctx.failure.expected = "a finite number";
        return false;
    }
    // Whole seconds are written as integers, the way a reader of the payload expects them.
    if (x == std::trunc(x) && std::fabs(x) < 9007199254740992.0) {
        out = static_cast<std::int64_t>(x);
    } else {
        out = x;
    }
    return true;
}

// The one walk over the fields a record writes, shared by the tree encoder and the text writer so that both
// write the same fields in the same order: write(name, value) is called for each field in field-list order,
// leaving out keyless fields and optional fields that hold nothing (a present one is passed as its value).
// The first write that fails ends the walk, with the field's name added to the failure's path.
template <class R, class Write> bool forEachWrittenField(const R& in, EncodeContext& ctx, Write&& write) {
    static_assert(CodingTraits<R>::encodable, "this record is never encoded");
    bool ok = true;
    boost::mp11::mp_for_each<Members<R>>([&](auto d) {
        using D = decltype(d);
        if (!ok) return;
        if constexpr (!CodingTraits<R>::isKeyless(std::string_view(D::name))) {
            const auto& field = in.*D::pointer;
            using F = std::remove_cvref_t<decltype(field)>;
            if constexpr (IsOptional<F>::value) {
                if (!field) return;
                ok = write(D::name, *field);
            } else {
                ok = write(D::name, field);
            }
            if (!ok) ctx.failure.path.push_back({D::name, 0});
        }
    });
    return ok;
}

template <class R> bool encodeRecord(const R& in, boost::json::object& obj, EncodeContext& ctx) {
    return forEachWrittenField(
        in, ctx, [&](const char* name, const auto& value) { return encodeInto(value, obj[name], ctx); });
}

template <class T> bool encodeInto(const T& in, boost::json::value& out, EncodeContext& ctx) {
    if constexpr (IsOptional<T>::value) {
        if (!in) {
            out = nullptr;
            return true;
        }
        return encodeInto(*in, out, ctx);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText>) {
        out = makeText(in);
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        out = in;
        return true;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        out = in;
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return encodeNumber(in, out, ctx);
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeNumber(in.timeIntervalSinceReferenceDate(), out, ctx);
    } else if constexpr (IsVector<T>::value) {
        boost::json::array& arr = out.emplace_array();
        arr.reserve(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (!encodeInto(in[i], arr.emplace_back(nullptr), ctx)) {
                ctx.failure.path.push_back({nullptr, i});
                return false;
            }
        }
        return true;
    } else {
        static_assert(Record<T>, "the record coder has no rule for this field type");
        return encodeRecord(in, out.emplace_object(), ctx);
    }
}

template <class T> Result<T> finishDecode(std::optional<T>& holder, bool ok, DecodeContext& ctx) {
    if (!ok) return Result<T>(makeDecodingError(ctx.failure));
    return Result<T>(std::move(*holder));
}

} // namespace detail

// Decodes a parsed JSON value as T: a record, a list, or a plain value.
template <class T> Result<T> decodeValue(const boost::json::value& value, const DecodeOptions& options = {}) {
    detail::DecodeContext ctx{options, {}};
    std::optional<T> holder;
    bool ok;
    if constexpr (detail::Record<T> && CodingTraits<T>::constructedWhole) {
        const auto* obj = value.if_object();
        ok = obj ? detail::decodeWhole(*obj, holder, ctx)
                 : detail::fail(ctx, value.is_null() ? ErrorKind::valueNotFound : ErrorKind::typeMismatch,
                                "an object", &value);
    } else {
        holder.emplace();
        if (value.is_null() && !detail::IsOptional<T>::value) {
            ok = detail::fail(ctx, ErrorKind::valueNotFound, detail::expectedName<T>(), &value);
        } else {
            ok = detail::decodeInto(value, *holder, ctx);
        }
    }
    return detail::finishDecode(holder, ok, ctx);
}

namespace detail {
Result<boost::json::value> parseForDecoding(std::string_view text, boost::json::monotonic_resource& arena);
} // namespace detail

// Parses JSON text and decodes it as T. Text that is not JSON fails with ErrorKind::dataCorrupted.
template <class T> Result<T> decode(std::string_view text, const DecodeOptions& options = {}) {
    // The parsed tree lives only while the record is read out of it, so it goes into an arena.
    boost::json::monotonic_resource arena;
    auto parsed = detail::parseForDecoding(text, arena);
    if (!parsed) return Result<T>(parsed.error());
    return decodeValue<T>(*parsed, options);
}

// Encodes T as a JSON value. The only failure is a number the encoder cannot write (not finite).
template <class T> Result<boost::json::value> encodeValue(const T& record) {
    detail::EncodeContext ctx;
    boost::json::value out;
    if (!detail::encodeInto(record, out, ctx)) {
        return Result<boost::json::value>(detail::makeEncodingError(ctx.failure));
    }
    return out;
}

namespace detail {

// Where the text writer puts JSON text, piece by piece.
class TextOut {
  public:
    virtual void put(std::string_view text) = 0;

  protected:
    ~TextOut() = default;
};

class StringOut final : public TextOut {
  public:
    explicit StringOut(std::string& text) : text_(text) {}
    void put(std::string_view text) override { text_.append(text); }

  private:
    std::string& text_;
};

class BytesOut final : public TextOut {
  public:
    explicit BytesOut(Bytes& bytes) : bytes_(bytes) {}
    // Out of line: inlined into a writer, g++ 12 takes the one-byte insert into a reserved vector for an
    // overflow of an empty one and warns (-Wstringop-overflow, -Warray-bounds).
    void put(std::string_view text) override;

  private:
    Bytes& bytes_;
};

class CountingOut final : public TextOut {
  public:
    void put(std::string_view text) override { size += text.size(); }
    std::size_t size = 0;
};

// A JSON string: quoted, escaped as the tree's serializer escapes, ill-formed UTF-8 replaced as makeText
// replaces it.
void writeText(std::string_view text, TextOut& out);
// A number or other scalar of the tree, as its serializer writes it.
void writeScalar(const boost::json::value& scalar, TextOut& out);

// The text writer: the very text the serializer makes of encodeInto's tree, written straight out without
// building the tree, so that a record holding tens of megabytes of text is never copied into one.
template <class T> bool writeInto(const T& in, TextOut& out, EncodeContext& ctx);

template <class R> bool writeRecord(const R& in, TextOut& out, EncodeContext& ctx) {
    bool first = true;
    out.put("{");
    const bool ok = forEachWrittenField(in, ctx, [&](const char* name, const auto& value) {
        if (!std::exchange(first, false)) out.put(",");
        writeText(name, out);
        out.put(":");
        return writeInto(value, out, ctx);
    });
    out.put("}");
    return ok;
}

template <class T> bool writeInto(const T& in, TextOut& out, EncodeContext& ctx) {
    if constexpr (IsOptional<T>::value) {
        if (!in) {
            out.put("null");
            return true;
        }
        return writeInto(*in, out, ctx);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SharedText>) {
        writeText(in, out);
        return true;
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                         std::is_same_v<T, Date>) {
        boost::json::value scalar;
        if (!encodeInto(in, scalar, ctx)) return false;
        writeScalar(scalar, out);
        return true;
    } else if constexpr (IsVector<T>::value) {
        out.put("[");
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (i > 0) out.put(",");
            if (!writeInto(in[i], out, ctx)) {
                ctx.failure.path.push_back({nullptr, i});
                return false;
            }
        }
        out.put("]");
        return true;
    } else {
        static_assert(Record<T>, "the record coder has no rule for this field type");
        return writeRecord(in, out, ctx);
    }
}

} // namespace detail

// Encodes T as compact JSON text.
template <class T> Result<std::string> encode(const T& record) {
    detail::EncodeContext ctx;
    std::string text;
    detail::StringOut out(text);
    if (!detail::writeInto(record, out, ctx)) return Result<std::string>(detail::makeEncodingError(ctx.failure));
    return text;
}

// The same text as encode, as bytes in a buffer made once at their exact size: a body of tens of megabytes
// then takes its own size in memory and no more.
template <class T> Result<Bytes> encodeBytes(const T& record) {
    detail::EncodeContext ctx;
    detail::CountingOut count;
    if (!detail::writeInto(record, count, ctx)) return Result<Bytes>(detail::makeEncodingError(ctx.failure));
    Bytes bytes;
    bytes.reserve(count.size);
    detail::BytesOut out(bytes);
    (void)detail::writeInto(record, out, ctx);
    return bytes;
}

} // namespace zorvane::json
