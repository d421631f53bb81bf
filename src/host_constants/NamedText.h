#pragma once

#include <string_view>

namespace zorvane {

// One member of a constant table as the table reads: the member's name, its text (for a writable field, its
// declared default) and whether it may be assigned. Each table lists its members once, in declaration order,
// in a list macro that is expanded both into the members and into these rows, so a row can never disagree
// with its member.
struct NamedText {
    std::string_view name;
    std::string_view text;
    bool writable = false;
};

// A member whose name is a C++ keyword is spelt with a trailing "_" (`delete_`); its name is the one without.
constexpr std::string_view memberName(std::string_view identifier) {
    return identifier.ends_with('_') ? identifier.substr(0, identifier.size() - 1) : identifier;
}

// The text of the row named `name` (a writable field's declared default); empty when there is none.
template <class Rows> constexpr std::string_view textOf(const Rows& rows, std::string_view name) {
    for (const NamedText& row : rows)
        if (row.name == name) return row.text;
    return {};
}

} // namespace zorvane

// Expansions of a table's list macro: a read-only text, a writable text field with its declared default, and
// the matching rows.
#define ZORVANE_TEXT_CONSTANT(member, text) static constexpr std::string_view member = text;
#define ZORVANE_TEXT_FIELD(member, text) std::string member{text};
#define ZORVANE_TEXT_ROW(member, text) ::zorvane::NamedText{::zorvane::memberName(#member), text, false},
#define ZORVANE_FIELD_ROW(member, text) ::zorvane::NamedText{::zorvane::memberName(#member), text, true},
