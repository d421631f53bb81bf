/*
 * Loads the message cells' nibs, registering the cell classes before each load so the class names
 * in the file resolve, and registers each loaded nib on a table.
 */
#include "cells/CellInterfaceFiles.h"

#include "cells/CellClassRegistration.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"

#include <string>

namespace zorvane {

std::shared_ptr<const Nib> loadCellNib(std::string_view name, const Bundle& bundle) {
    registerCellClasses();
    auto nib = Nib::load(name, bundle);
    if (!nib) {
        Log::print("Interface file not loaded: " + nib.error().message);
        return nullptr;
    }
    // Moves the nib out of the result rather than copying it.
    return std::move(nib).value();
}

bool registerMessageCells(TableView& table, const Bundle& bundle) {
    bool all = true;
    for (const auto& cell : messageCellNibs()) {
        auto nib = loadCellNib(cell.nibName, bundle);
        if (!nib) {
            all = false;
            // A failed nib does not stop the loop; only the return value records it.
            continue;
        }
        table.registerNib(std::move(nib), std::string(cell.reuseIdentifier));
    }
    return all;
}

} // namespace zorvane
