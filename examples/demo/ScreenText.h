#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {
struct ConversationsByUUID;
struct UploadFailure;
class ChatViewController;
class TableView;
class TableViewCell;
class View;
class ViewController;
} // namespace zorvane

namespace zorvane::demo {

// The chat screen as a person reads it, one line per thing on show, from what the views hold (label texts,
// the images set, what is hidden), never from the widget's own records.

// The numbers of the rows the chat has loaded. Each of the conversation's messages (those the server keeps,
// and the customer's own still on their way or failed) is numbered from the oldest of the whole
// conversation, `olderNotLoaded` of which are older than the rows loaded, so that a number names the same
// message while new ones arrive, older pages load, and the chat opens again or the demo restarts. The
// screen's own rows (a greeting or prompt shown only here, the business-hours line) have none.
class RowNumbers {
  public:
    explicit RowNumbers(ChatViewController& chat);
    // The number of table row `row`; none for the screen's own rows.
    std::optional<int> numberOf(int row) const;
    // The table row of the message numbered `number`; none when no row loaded has it.
    std::optional<int> rowOf(int number) const;
    // How many of the conversation's messages are older than the rows loaded, as the chat's last history
    // page counted them; 0 until a page has said (the rows are then numbered from the oldest loaded).
    int olderNotLoaded() const { return olderNotLoaded_; }
    // How many of the conversation's messages lie at `row` and above it (older), the older ones not loaded
    // included.
    int atOrAbove(int row) const;

  private:
    int olderNotLoaded_ = 0;
    // By table row (0 the newest): the number, or 0 for a row of the screen's own.
    std::vector<int> numbers_;
};

// The message rows the table shows, oldest at the top as on a phone (the table runs upside down): "#3 you:
// ...", and "#- " before a row of the screen's own. "above" and "below" count the conversation's messages. A
// row for which `beside` gives a text has it on a line of its own below; a failed row for which
// `failedForGood` is true (sending it again cannot help) offers no /resend. `message` gives the message a row
// shows (a photo row reads its picture's own size from it).
std::vector<std::string> messageRowLines(TableView& table, const RowNumbers& numbers,
                                         const std::function<std::string(int row)>& beside = {},
                                         const std::function<bool(int row)>& failedForGood = {},
                                         const std::function<const ConversationsByUUID*(int row)>& message = {});
// What a failed row of the customer's reads, after its other parts.
inline constexpr std::string_view failedRowText = "FAILED, /resend to send it again";

// Neither the view nor anything it sits in is hidden (a resend button or a spinner lies inside its failure
// view).
bool shownOnScreen(const View& view);
// The line of one cell; none for a cell the demo does not know. A failed row reads FAILED alone when
// `failedForGood` (sending it again cannot help), and otherwise offers /resend. A photo reads as its picture's
// own size, from the message `row` the cell shows, when given.
std::optional<std::string> cellLine(const TableViewCell& cell, bool failedForGood = false,
                                    const ConversationsByUUID* row = nullptr);

// The screen around the rows: the title, the reconnection banner, the typing line, the topics menu, the
// composer, toasts still on show.
std::vector<std::string> chatChromeLines(const ChatViewController& chat);
// The controllers shown over the chat screen, innermost last: alerts, the rating screen, the file preview.
std::vector<std::string> presentedLines(const ViewController& chat);
// The toasts on show in a controller's root view.
std::vector<std::string> toastLines(ViewController& controller);

// `text` with its control characters made visible (^[ for ESC, ^J for a line break, \u009b for a C1 control),
// so that what the server sent cannot move the cursor or change the terminal. Line breaks are kept when
// `keepLineBreaks` (the demo's own multi-line answers).
std::string visibleText(std::string_view text, bool keepLineBreaks = true);

// Why a failed row's last upload failed, and whether sending it again can help.
std::string uploadFailureText(const UploadFailure& failure);

// `text` without the full stops it ends with, for a sentence of the demo's own that goes on after it.
std::string withoutFinalStops(std::string text);

// The whole screen: chrome, rows and what is presented over it.
std::string screenText(const std::shared_ptr<ChatViewController>& chat);

} // namespace zorvane::demo
