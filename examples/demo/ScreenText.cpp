// The message rows: each cell read through its outlets, as a person reads the row.
#include "ScreenText.h"

#include "PictureSize.h"

#include "cells/ActivityLoaderCell.h"
#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/CellImages.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/DocumentKind.h"
#include "cells/SystemsTVCell.h"
#include "chat/ChatViewController.h"
#include "client/ImageViewLoading.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/media/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorvane::demo {
namespace {

// The label's text when it is on show.
std::string shown(const std::weak_ptr<Label>& outlet) {
    // Empty when the label is gone, hidden itself or has no text; the views it sits in are not
    // checked.
    auto label = outlet.lock();
    if (!label || label->isHidden() || !label->text()) return {};
    return visibleText(*label->text(), false);
}

// The name on the agent's rows that carry none of their own (files, photos): the one the widget puts on the
// agent's voice messages, the organisation's name.
std::string unnamedAgent() {
    // An empty organisation name falls back to "agent".
    const auto name = CustomUserDefaultChat::sheard().getOrganizationName();
    return name.empty() ? "agent" : visibleText(name, false);
}

// The weak-outlet form: a view that is gone counts as not shown.
template <class V> bool isShown(const std::weak_ptr<V>& outlet) {
    auto view = outlet.lock();
    return view && !view->isHidden();
}

// What an image of the library's bundle means to a person, by the name it was loaded under.
std::string imageWord(const std::shared_ptr<const Image>& image) {
    // Matches by pointer: only when loading the named bundle image returns the very object the
    // view holds. No match gives an empty word, which joined then leaves out.
    if (!image) return {};
    static const std::vector<std::pair<std::string_view, std::string_view>> words = {
        {"send_messagetime", "sending"}, {"tick", "delivered"}, {"read_reciept", "read"},
        {"play2", "stopped"},            {"pause2", "playing"}, {"loading", "loading"},
    };
    // The first matching name in the table wins.
    for (const auto& [name, word] : words)
        if (loadImageFromPodBundle(name) == image) return std::string(word);
    return {};
}

std::string imageWord(const std::weak_ptr<ImageView>& outlet) {
    auto view = outlet.lock();
    return view && !view->isHidden() ? imageWord(view->image()) : std::string();
}

// The document kind whose icon the image view shows.
std::string documentKindWord(const std::weak_ptr<ImageView>& outlet) {
    // Each kind is tried with the icon names of both sides. A missing view, no image or no match
    // all read "file".
    static const std::vector<std::pair<DocumentKind, std::string_view>> kinds = {
        {DocumentKind::zip, "zip"},       {DocumentKind::rar, "rar"},   {DocumentKind::sevenZ, "7z"},
        {DocumentKind::txt, "text"},      {DocumentKind::pdf, "pdf"},   {DocumentKind::msword, "word"},
        {DocumentKind::docx, "docx"},     {DocumentKind::doc, "doc"},   {DocumentKind::xls, "xls"},
        {DocumentKind::xlsx, "xlsx"},     {DocumentKind::csv, "csv"},
    };
    auto view = outlet.lock();
    if (!view || !view->image()) return "file";
    for (const auto& [kind, word] : kinds)
        for (auto side : {MessageSide::own, MessageSide::agent})
            if (loadImageFromPodBundle(documentIconName(kind, side)) == view->image()) return std::string(word);
    return "file";
}

// " · part" for each part that has text.
std::string joined(std::initializer_list<std::string> parts) {
    // Empty parts are skipped and each kept part is prefixed, so the result is either empty or
    // starts with the separator: {"10:02", "", "read"} gives " · 10:02 · read".
    std::string line;
    for (const auto& part : parts)
        if (!part.empty()) line += " · " + part;
    return line;
}

// An empty caption stays empty, so joined drops it rather than printing "".
std::string quoted(const std::string& caption) { return caption.empty() ? caption : "\"" + caption + "\""; }

// The name label first, then the avatar letter in parentheses, then the organisation's name.
std::string agentName(const std::weak_ptr<Label>& name, const std::weak_ptr<Label>& letter) {
    auto text = shown(name);
    if (!text.empty()) return text;
    auto avatar = shown(letter);
    return avatar.empty() ? unnamedAgent() : "(" + avatar + ")";
}

std::string stars(const std::weak_ptr<StarRatingView>& outlet) {
    auto view = outlet.lock();
    if (!view) return {};
    const int count = static_cast<int>(std::lround(view->rating()));
    std::string text;
    // Five marks, stars up to the rounded count and dots after it: a rating of 3.4 gives "***..
    // (3/5)".
    for (int star = 1; star <= 5; ++star) text += star <= count ? "*" : ".";
    return text + " (" + std::to_string(count) + "/5)";
}

// The failure view of an own row, of any kind: the row shows this and no delivery state. While a resend's
// upload runs, the spinner turns in it instead of its mark. A row that sending again cannot help offers no
// /resend.
std::string failure(bool failed, bool forGood, const std::weak_ptr<ActivityIndicator>& spinner = {}) {
    // A spinning spinner wins over the failure mark. It must be on show through all its
    // superviews, not only unhidden itself. A row that has not failed gives an empty part.
    if (auto turning = spinner.lock(); turning && turning->isAnimating() && shownOnScreen(*turning)) return "uploading";
    if (!failed) return {};
    return forGood ? std::string("FAILED") : std::string(failedRowText);
}

// What a photo row's picture shows: the picture's own size (the cell keeps it at the size it shows it), or that
// it could not be loaded (the widget's failed-picture tile stands in its place); nothing while there is no
// picture yet.
std::string pictureWords(const std::weak_ptr<ImageView>& outlet, const ConversationsByUUID* row) {
    // The result starts with a space so it follows "[photo" directly. The failed tile is
    // recognised by identity before any size is asked for. While the size is unknown, or still
    // being asked of the server, the row reads just "[photo]".
    auto view = outlet.lock();
    const auto image = view ? view->image() : nullptr;
    if (!image || image->isEmpty()) return {};
    if (image == failedPicture()) return " not loaded";
    const auto size = row ? ownPictureSize(*row) : std::nullopt;
    return size ? " " + std::to_string(size->width) + "x" + std::to_string(size->height) : std::string();
}

// A clock text of the cell's ("00:03", or "0:03" as the recorder wrote it) in one form, "0:03", so that a
// length reads the same before and after the message is played; any other text as it is.
std::string clockText(const std::string& text) {
    const auto colon = text.rfind(':');
    // The form is accepted only with a colon that is not first and exactly two characters after
    // it, and digits on both sides. "00:03" gives "0:03", "12:30" stays the same, and "1:2" is
    // returned unchanged.
    if (colon == std::string::npos || colon == 0 || text.size() - colon != 3) return text;
    const auto isDigits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    std::string_view minutes(text.data(), colon);
    if (!isDigits(minutes) || !isDigits(std::string_view(text).substr(colon + 1))) return text;
    // At least one minute digit is kept: "00:00" becomes "0:00".
    while (minutes.size() > 1 && minutes.front() == '0')
        minutes.remove_prefix(1);
    return std::string(minutes) + text.substr(colon);
}

std::string voiceLine(const VoiceMessageCell& cell) {
    // The state is read from the play button's current image. A position of 0:00 is left out
    // unless the message is playing: duration "00:15", stopped, at "00:00" gives "voice 0:15
    // stopped".
    const auto state = cell.buttonPlay.lock() ? imageWord(cell.buttonPlay.lock()->currentImage()) : std::string();
    std::string position = clockText(shown(cell.currentTimeLabel));
    if (state != "playing" && position == "0:00") position.clear();
    return "voice " + clockText(shown(cell.durationLabel)) + (state.empty() ? "" : " " + state) +
           (position.empty() ? "" : " at " + position);
}

} // namespace

bool shownOnScreen(const View& view) {
    // Any hidden view in the chain of superviews hides this one; alpha is not looked at.
    for (const View* at = &view; at; at = at->superview().get())
        if (at->isHidden()) return false;
    return true;
}

// Each cell class is tried in turn and the first match wins. Own rows start with "you:". A class
// not listed gives no line, and the caller prints the class name instead.
std::optional<std::string> cellLine(const TableViewCell& cell, bool failedForGood, const ConversationsByUUID* row) {
    if (auto own = dynamic_cast<const ConversationLoginUserTableViewCell*>(&cell))
        return "you: " + shown(own->lblMessage) +
               joined({shown(own->lblTimeDate), imageWord(own->ivStatus),
                       failure(isShown(own->viewFailure), failedForGood)});
    if (auto agent = dynamic_cast<const ConversationTableViewCellNoLoginUser*>(&cell))
        return agentName(agent->lblName, agent->lblNameFirstLetter) + ": " + shown(agent->lblMessage) +
               joined({shown(agent->lblTimeDate)});
    if (auto own = dynamic_cast<const ConversationCellFIleForLoginUser*>(&cell))
        return "you: [" + documentKindWord(own->ivImageFIleIcon) + " " + shown(own->lblFileName) + "]" +
               joined({quoted(shown(own->labelCaption)), shown(own->lblTIme), imageWord(own->ivFileStatus),
                       isShown(own->downloaduiView) ? "downloading" : "",
                       failure(isShown(own->viewFailure), failedForGood, own->activityIndicator)});
    if (auto agent = dynamic_cast<const ConversationCellFileNonLoginUser*>(&cell))
        return unnamedAgent() + ": [" + documentKindWord(agent->ivImageIcon) + " " + shown(agent->lblFileName) + "]" +
               joined({quoted(shown(agent->labelCaption)), shown(agent->lblTime),
                       isShown(agent->downloaduiView) ? "downloading" : ""});
    if (auto own = dynamic_cast<const ConversationCellImageLoginUser*>(&cell)) {
        return "you: [photo" + pictureWords(own->ivImage, row) + "]" +
               joined({quoted(shown(own->labelImageCaption)), shown(own->lblTime),
                       imageWord(own->imgageStatus),
                       failure(isShown(own->viewFailure), failedForGood, own->activityIndicator)});
    }
    if (auto agent = dynamic_cast<const ConversationCellImageNoLoginUser*>(&cell))
        return unnamedAgent() + ": [photo" + pictureWords(agent->ivImageView, row) + "]" +
               joined({quoted(shown(agent->labelCaption)), shown(agent->lbl_time)});
    if (auto own = dynamic_cast<const AudioPlayerTVCell*>(&cell))
        return "you: [" + voiceLine(*own) + "]" +
               joined({shown(own->lblTIme), imageWord(own->ivFileStatus),
                       failure(isShown(own->viewFailure), failedForGood, own->activityIndicator)});
    if (auto agent = dynamic_cast<const AudioPlayerNoLoginUserTVCell*>(&cell)) {
        auto name = shown(agent->labelNamee);
        return (name.empty() ? unnamedAgent() : name) + ": [" + voiceLine(*agent) + "]" + joined({shown(agent->lblTIme)});
    }
    if (auto system = dynamic_cast<const SystemsTVCell*>(&cell)) {
        auto status = shown(system->labelChatStatus);
        // A rating adds a second screen line inside the same returned string, indented under the
        // system line.
        std::string line = "--- " + (status.empty() ? "[system]" : status) + joined({shown(system->labelChatDateTime)}) + " ---";
        if (isShown(system->stackViewFeedback)) {
            auto name = shown(system->labelUserFirstName);
            line += "\n      " + (name.empty() ? "" : name + " ") + "rated " + stars(system->viewRating);
            if (auto feedback = shown(system->labelFeedback); !feedback.empty()) line += ": \"" + feedback + "\"";
        }
        return line;
    }
    // The loader cell stands for the older rows still being fetched.
    if (dynamic_cast<const ActivityLoaderCell*>(&cell)) return "(loading earlier messages...)";
    return std::nullopt;
}

// Works byte by byte. C0 controls and DEL take caret form by flipping bit 0x40: ESC 0x1b gives
// "^[", tab gives "^I", DEL gives "^?". A newline is kept only when asked for. All other bytes,
// including other UTF-8, pass unchanged, and a lone 0xc2 at the end is kept as it is.
std::string visibleText(std::string_view text, bool keepLineBreaks) {
    std::string visible;
    visible.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\n' && keepLineBreaks) {
            visible += '\n';
        } else if (c < 0x20 || c == 0x7f) {
            visible += '^';
            visible += static_cast<char>(c ^ 0x40);
        } else if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
            // A C1 control in UTF-8: U+0080 to U+009F, which some terminals obey as ESC sequences.
            static constexpr char hex[] = "0123456789abcdef";
            const auto code = static_cast<unsigned char>(text[++at]);
            visible += "\\u00";
            visible += hex[code >> 4];
            visible += hex[code & 0xf];
        } else {
            visible += static_cast<char>(c);
        }
    }
    return visible;
}

std::string withoutFinalStops(std::string text) {
    while (text.ends_with('.')) text.pop_back();
    return text;
}

RowNumbers::RowNumbers(ChatViewController& chat)
    : olderNotLoaded_(static_cast<int>(chat.olderMessagesNotShown().value_or(0))) {
    // Numbered from the oldest row loaded (the last) up to the newest.
    const auto rows = chat.conversationArrayList.size();
    // Rows that are not conversation messages keep 0, which means no number. With 10 older
    // messages not loaded and three rows, row 1 a system row: row 2 gets 11, row 1 gets 0, and row
    // 0 gets 12.
    numbers_.assign(rows, 0);
    int number = olderNotLoaded_;
    for (std::size_t row = rows; row-- > 0;)
        if (chat.isConversationMessage(row)) numbers_[row] = ++number;
}

std::optional<int> RowNumbers::numberOf(int row) const {
    // Out of range, or a row left at 0, has no number.
    if (row < 0 || row >= static_cast<int>(numbers_.size()) || numbers_[static_cast<std::size_t>(row)] == 0)
        return std::nullopt;
    return numbers_[static_cast<std::size_t>(row)];
}

std::optional<int> RowNumbers::rowOf(int number) const {
    const auto found = std::find(numbers_.begin(), numbers_.end(), number);
    // Numbers below 1 are refused, so 0 never finds a row that has no number.
    if (number < 1 || found == numbers_.end()) return std::nullopt;
    return static_cast<int>(found - numbers_.begin());
}

// Counts the numbered rows from `row` to the end (the older side), plus the older messages not
// loaded; a negative row counts from 0. In the example above, rows 0, 2 and 3 give 12, 11 and 10.
int RowNumbers::atOrAbove(int row) const {
    int count = olderNotLoaded_;
    for (int at = static_cast<int>(numbers_.size()) - 1; at >= std::max(row, 0); --at)
        if (numbers_[static_cast<std::size_t>(at)] != 0) ++count;
    return count;
}

std::vector<std::string> messageRowLines(TableView& table, const RowNumbers& numbers,
                                         const std::function<std::string(int row)>& beside,
                                         const std::function<bool(int row)>& failedForGood,
                                         const std::function<const ConversationsByUUID*(int row)>& message) {
    auto rows = table.indexPathsForVisibleRows();
    // Sorted by descending row, so the oldest visible row is printed first, at the top.
    std::sort(rows.begin(), rows.end(), [](const IndexPath& a, const IndexPath& b) { return a.row > b.row; });
    const auto messages = [](int n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); };
    std::vector<std::string> lines;
    if (rows.empty()) return lines;
    // Messages older than the oldest visible row, counted from the row just past it.
    if (const int above = numbers.atOrAbove(rows.front().row + 1); above > 0)
        lines.push_back("    (" + messages(above) + " above)");
    for (const auto& row : rows) {
        auto cell = table.cellForRow(row);
        if (!cell) continue;
        // Both the failed-for-good test and the row lookup may be empty functions; a missing one
        // counts as not failed for good and no row.
        const auto text =
            cellLine(*cell, failedForGood && failedForGood(row.row), message ? message(row.row) : nullptr);
        const auto number = numbers.numberOf(row.row);
        lines.push_back("#" + (number ? std::to_string(*number) : std::string("-")) + " " +
                        text.value_or(std::string(cell->className())));
        if (auto more = beside ? beside(row.row) : std::string(); !more.empty()) lines.push_back("      " + more);
    }
    // Every message minus those at or above the newest visible row leaves the newer ones. With 12
    // in all and newest visible row 1 counting 11, there is 1 below.
    if (const int below = numbers.atOrAbove(0) - numbers.atOrAbove(rows.back().row); below > 0)
        lines.push_back("    (" + messages(below) + " below)");
    return lines;
}

} // namespace zorvane::demo
