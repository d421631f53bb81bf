#pragma once

// The chat screen driven as a person uses it: text typed into the composer's text view and sent with its
// Send button, the conversation read from the cells the table view draws, a failed message sent again with
// its cell's own resend button. Nothing here calls the screen's handlers; what the screen does in answer is
// what the scenario then sees drawn.

#include "cells/CellImages.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "chat/ChatViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::testing {

// One row as the table draws it.
struct DrawnMessage {
    enum class Delivery { sending, delivered, read, failed, none };
    std::string text;       // the message's text as shown
    bool own = false;       // drawn on the customer's side
    Delivery delivery = Delivery::none;
    bool canResend = false; // a visible resend button the customer can tap
    std::string time;       // the time label's text
};

inline const char* deliveryName(DrawnMessage::Delivery delivery) {
    switch (delivery) {
    case DrawnMessage::Delivery::sending: return "sending";
    case DrawnMessage::Delivery::delivered: return "delivered";
    case DrawnMessage::Delivery::read: return "read";
    case DrawnMessage::Delivery::failed: return "failed";
    case DrawnMessage::Delivery::none: break;
    }
    return "none";
}

class ScreenDriver {
  public:
    explicit ScreenDriver(ChatViewController& screen) : screen_(screen) {}

    // Types `text` into the composer and taps Send.
    void send(const std::string& text) {
        auto input = screen_.msgTextField.lock();
        if (!input) return;
        input->userBeginsEditing();
        input->userTypes(text);
        if (auto button = screen_.sendButton.lock()) button->simulateTap();
    }

    // Every row the table draws, newest first.
    std::vector<DrawnMessage> messages() {
        std::vector<DrawnMessage> drawn;
        auto table = screen_.chatTableView.lock();
        if (!table) return drawn;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            if (auto cell = cellAt(*table, row)) drawn.push_back(read(*cell));
        }
        table->setVisibleRange(0, 0);
        return drawn;
    }

    // The newest row drawn with `text`.
    std::optional<DrawnMessage> message(const std::string& text) {
        for (const auto& shown : messages())
            if (shown.text == text) return shown;
        return std::nullopt;
    }

    std::size_t count(const std::string& text) {
        std::size_t n = 0;
        for (const auto& shown : messages()) n += shown.text == text;
        return n;
    }

    // Taps the resend button of the newest row drawn with `text`; false when it shows none to tap.
    bool tapResend(const std::string& text) {
        auto table = screen_.chatTableView.lock();
        if (!table) return false;
        for (int row = 0; row < table->numberOfRows(); ++row) {
            auto cell = std::dynamic_pointer_cast<ConversationLoginUserTableViewCell>(cellAt(*table, row));
            if (!cell || labelText(cell->lblMessage) != text) continue;
            auto button = cell->buttonResend.lock();
            const bool tappable = button && shownOnScreen(*button);
            if (tappable) button->simulateTap();
            table->setVisibleRange(0, 0);
            return tappable;
        }
        table->setVisibleRange(0, 0);
        return false;
    }

  private:
    static std::shared_ptr<TableViewCell> cellAt(TableView& table, int row) {
        if (auto cell = table.cellForRow(IndexPath(row, 0))) return cell;
        table.setVisibleRange(row, 1);
        return table.cellForRow(IndexPath(row, 0));
    }

    static std::string labelText(const std::weak_ptr<Label>& label) {
        auto shown = label.lock();
        return shown && shown->text() ? *shown->text() : std::string();
    }

    // Neither the view nor anything it sits in is hidden.
    static bool shownOnScreen(const View& view) {
        for (const View* at = &view; at; at = at->superview().get())
            if (at->isHidden()) return false;
        return true;
    }

    static DrawnMessage read(TableViewCell& cell) {
        DrawnMessage drawn;
        if (auto own = dynamic_cast<ConversationLoginUserTableViewCell*>(&cell)) {
            drawn.own = true;
            drawn.text = labelText(own->lblMessage);
            drawn.time = labelText(own->lblTimeDate);
            auto failure = own->viewFailure.lock();
            auto button = own->buttonResend.lock();
            drawn.canResend = button && shownOnScreen(*button);
            const auto status = own->ivStatus.lock();
            const auto image = status ? status->image() : nullptr;
            const auto shows = [&](std::string_view name) { return image && image == loadImageFromPodBundle(name); };
            if (failure && shownOnScreen(*failure)) drawn.delivery = DrawnMessage::Delivery::failed;
            else if (shows("send_messagetime")) drawn.delivery = DrawnMessage::Delivery::sending;
            else if (shows("read_reciept")) drawn.delivery = DrawnMessage::Delivery::read;
            else if (shows("tick")) drawn.delivery = DrawnMessage::Delivery::delivered;
        } else if (auto agent = dynamic_cast<ConversationTableViewCellNoLoginUser*>(&cell)) {
            drawn.text = labelText(agent->lblMessage);
            drawn.time = labelText(agent->lblTimeDate);
        }
        return drawn;
    }

    ChatViewController& screen_;
};

} // namespace zorvane::testing
