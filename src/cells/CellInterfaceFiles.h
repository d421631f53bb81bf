#pragma once

#include "platform/foundation/Bundle.h"

#include <memory>
#include <string_view>

namespace zorvane {

class Nib;
class TableView;

// The nib `name` (a message cell's class name) from the library's bundle, the cell classes registered first;
// a missing or broken file gives one error line on the console and null, never a crash.
std::shared_ptr<const Nib> loadCellNib(std::string_view name, const Bundle& bundle = Bundle::library());

// Registers every message cell's nib on the table under its reuse identifier. False (with the error line) when
// one of them does not load; the others are registered all the same.
bool registerMessageCells(TableView& table, const Bundle& bundle = Bundle::library());

} // namespace zorvane
