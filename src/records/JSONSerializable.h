#pragma once

// A reflective view of a record: its fields as a key-value map, its JSON bytes, and the decoding of a
// block of bytes into a record, with a console trace instead of an error.
//
// A record adopts a capability by deriving from it with itself as the argument:
//     struct Profile : JSONSerializable<Profile> { std::string name; };
//     BOOST_DESCRIBE_STRUCT(Profile, (), (name))
// It may supply its own map by declaring its own JSONRepresentation(); every use below, nested ones
// included, then calls that one.

#include "platform/foundation/Log.h"
#include "platform/json/Json.h"
#include "platform/json/RecordCoder.h"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <any>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace zorvane {

// The null of a representation: an absent optional field.
struct JsonNull {
    friend bool operator==(JsonNull, JsonNull) = default;
};

using JsonMap = std::map<std::string, std::any>;

// The printed form of a representation value, as the console lines show it.
std::string printedForm(const std::any& value);
std::string printedForm(const JsonMap& map);

template <class T> struct JSONSerializable;
template <class T> struct JsonSerializingChat;

namespace reflective {

using MapMaker = JsonMap (*)(const std::any&);

// Adopters of JSONSerializable register themselves, so that a list of type-erased values can tell
// whether every element is one.
bool registerAdopter(std::type_index type, MapMaker maker);
MapMaker findAdopter(const std::type_info& type);

template <class V>
concept AdoptsJSONSerializable = std::is_base_of_v<JSONSerializable<V>, V>;

template <class V> struct IsTextKeyedMap : std::false_type {};
template <class X, class C, class A> struct IsTextKeyedMap<std::map<std::string, X, C, A>> : std::true_type {};
template <class X, class H, class E, class A>
struct IsTextKeyedMap<std::unordered_map<std::string, X, H, E, A>> : std::true_type {};

template <class V> std::any represent(const V& value);

template <class V> JsonMap mapOf(const V& record) { return record.JSONRepresentation(); }

template <class R> JsonMap reflectFields(const R& record) {
    static_assert(boost::describe::has_describe_members<R>::value,
                  "an adopter lists its fields with BOOST_DESCRIBE_STRUCT");
    JsonMap map;
    // Only the record's own fields: describe_members without mod_inherited leaves out any base's.
    boost::mp11::mp_for_each<boost::describe::describe_members<R, boost::describe::mod_public>>(
        [&](auto d) { map[decltype(d)::name] = represent(record.*decltype(d)::pointer); });
    return map;
}

template <class V> std::any represent(const V& value) {
    if constexpr (json::detail::IsOptional<V>::value) {
        if (!value) return JsonNull{};
        return represent(*value);
    } else if constexpr (IsTextKeyedMap<V>::value) {
        return value;
    } else if constexpr (json::detail::IsVector<V>::value) {
        using E = typename V::value_type;
        if constexpr (AdoptsJSONSerializable<E>) {
            std::vector<JsonMap> maps;
            maps.reserve(value.size());
            for (const E& element : value) maps.push_back(mapOf(element));
            return maps;
        } else if constexpr (std::is_same_v<E, std::any>) {
            std::vector<JsonMap> maps;
            maps.reserve(value.size());
            for (const std::any& element : value) {
                MapMaker maker = findAdopter(element.type());
                if (!maker) return value; // a list that is not all adopters stays as it is
                maps.push_back(maker(element));
            }
            return maps;
        } else {
            return value;
        }
    } else if constexpr (AdoptsJSONSerializable<V>) {
        return mapOf(value);
    } else {
        return value;
    }
}

// What both capabilities share; they differ only in name.
template <class T> struct Capability {
    JsonMap JSONRepresentation() const { return reflectFields(static_cast<const T&>(*this)); }

    // The record's own JSON coding; on failure one console line and no bytes.
    std::optional<std::string> toData() const {
        const T& self = static_cast<const T&>(*this);
        auto encoded = json::encode(self);
        if (encoded) return std::move(*encoded);
        Log::print("Error in Encoding  " + printedForm(self.JSONRepresentation()) + " " +
                   encoded.error().description());
        return std::nullopt;
    }
};

} // namespace reflective

template <class T> struct JSONSerializable : reflective::Capability<T> {
    JSONSerializable() { (void)registered; }

  private:
    static JsonMap makeMap(const std::any& value) { return std::any_cast<const T&>(value).JSONRepresentation(); }
    static inline const bool registered = reflective::registerAdopter(typeid(T), &makeMap);
};

template <class T> struct JsonSerializingChat : reflective::Capability<T> {};

// Decodes bytes as T (a record or a list of records); on failure two console lines and nothing.
template <class T> std::optional<T> getDecodedObject(std::string_view bytes) {
    auto decoded = json::decode<T>(bytes);
    if (decoded) return std::move(*decoded);
    auto parsed = json::parse(bytes, true);
    Log::print("Manually parsed   " + (parsed ? json::serialize(*parsed) : std::string("nil")));
    Log::print("Error in Decoding OBject  " + decoded.error().description());
    return std::nullopt;
}

} // namespace zorvane
