#pragma once

#include "cells/CellInterfaceFiles.h"
#include "platform/media/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "records/ConversationsByUUID.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zorvane::testing {

// Builds one row's cell, as the conversation's row builder will: dequeue by reuse identifier, flip, fill.
using RowBuilder = std::function<std::shared_ptr<TableViewCell>(TableView&, const IndexPath&)>;

// `Cell::fill(record, extra...)` on a cell dequeued under the cell's own reuse identifier.
template <class Cell, class... Extra> RowBuilder rowOf(ConversationsByUUID record, Extra... extra) {
    return [record = std::move(record), extra...](TableView& table, const IndexPath& path) {
        auto cell = table.dequeueReusableCellAs<Cell>(Cell::reuseIdentifier, path).value();
        cell->contentView()->setTransform(AffineTransform::scale(1, -1));
        cell->fill(record, extra...);
        return std::static_pointer_cast<TableViewCell>(cell);
    };
}

// The message table with every message cell registered, showing the rows it is given.
class MessageTable : public TableViewDataSource {
  public:
    MessageTable() {
        EXPECT_TRUE(registerMessageCells(*table));
        table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    }

    void show(std::vector<RowBuilder> newRows) {
        rows = std::move(newRows);
        table->reloadData();
    }
    template <class Cell> std::shared_ptr<Cell> cell(int row) const {
        auto found = std::dynamic_pointer_cast<Cell>(table->cellForRow({row, 0}));
        EXPECT_TRUE(found) << "row " << row << " is no " << Cell::staticClassName();
        return found;
    }

    int numberOfRows(TableView&, int) override { return static_cast<int>(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& view, const IndexPath& path) override {
        return rows[static_cast<std::size_t>(path.row)](view, path);
    }

    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect{0, 0, 375, 3000});
    std::vector<RowBuilder> rows;

  private:
    // The table holds its data source weakly; this one lives as long as the fixture.
    std::shared_ptr<MessageTable> self{this, [](MessageTable*) {}};
};

// Everything a person could see of a cell's content, in tree order: texts, images, hidden flags, spinners,
// stars, button images, slider positions. Two cells that show the same thing give the same text.
inline std::string visibleState(View& view) {
    // Images by what they show, not by which object holds the pixels.
    auto picture = [](const std::shared_ptr<const Image>& image) {
        if (!image) return std::string("<none>");
        const auto& bytes = image->pixels();
        return std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) + "#" +
               std::to_string(std::hash<std::string_view>{}(
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    };
    std::ostringstream out;
    std::function<void(View&, int)> walk = [&](View& v, int depth) {
        out << std::string(depth, ' ') << v.className() << (v.isHidden() ? " hidden" : "");
        if (auto* label = dynamic_cast<Label*>(&v)) out << " text=" << label->text().value_or("<none>");
        if (auto* image = dynamic_cast<ImageView*>(&v)) out << " image=" << picture(image->image());
        if (auto* spinner = dynamic_cast<ActivityIndicator*>(&v)) out << (spinner->isAnimating() ? " spinning" : "");
        if (auto* stars = dynamic_cast<StarRatingView*>(&v)) out << " rating=" << stars->rating();
        if (auto* button = dynamic_cast<Button*>(&v)) out << " image=" << picture(button->currentImage());
        if (auto* slider = dynamic_cast<Slider*>(&v)) out << " value=" << slider->value();
        out << '\n';
        for (const auto& sub : v.subviews())
            if (!dynamic_cast<StarRatingView*>(&v)) walk(*sub, depth + 1);
    };
    walk(view, 0);
    return out.str();
}

} // namespace zorvane::testing
