// What surrounds the message rows: title, banner, typing line, topics, composer, toasts, and the screens
// presented over the chat (alerts, the rating screen, the file preview).
#include "ScreenText.h"

#include "chat/ChatViewController.h"
#include "chat/RateUsVC.h"
#include "chat/TopicsCollectionViewCell.h"
#include "composer/SelectedFilePreview.h"
#include "platform/media/PDFDocument.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace zorvane::demo {
namespace {

// True only for a view that exists and is not hidden itself; the views it sits in are not checked,
// as they are by shownOnScreen.
bool isShown(const std::shared_ptr<View>& view) { return view && !view->isHidden(); }

// Empty when the label is gone, hidden or has no text; otherwise its text with control characters
// made visible and line breaks not kept, so a label never spreads over more than one screen line.
std::string textOf(const std::shared_ptr<Label>& label) {
    return isShown(label) && label->text() ? visibleText(*label->text(), false) : std::string();
}

// The same treatment for an optional text with no view behind it; no text gives an empty string.
std::string visible(const std::optional<std::string>& text) { return text ? visibleText(*text, false) : std::string(); }

std::string textOf(const std::weak_ptr<Label>& label) { return textOf(label.lock()); }

// Nothing unless both the collection view and its container are on show. Items are numbered from 1
// so that the number matches /topic N. A cell that is not a topics cell still takes its number,
// shown as "?", so later numbers stay right. Three items give the heading and "  1. …" to "  3.
// …".
std::vector<std::string> topicLines(const ChatViewController& chat) {
    auto topics = chat.uiCvTopics.lock();
    if (!topics || !isShown(chat.uiViewTopics.lock())) return {};
    std::vector<std::string> lines{"Topics (choose with /topic N):"};
    // Only section 0 is read.
    for (int item = 0; item < topics->numberOfItems(0); ++item) {
        auto cell = std::dynamic_pointer_cast<TopicsCollectionViewCell>(topics->cellForItem(IndexPath(item, 0)));
        lines.push_back("  " + std::to_string(item + 1) + ". " + (cell ? textOf(cell->lblTopicName) : "?"));
    }
    return lines;
}

// Two lines: the first is tagged by the alert's style, with the message after a colon only when
// there is one. The second lists each action that has a title; untitled actions are left out.
// Title "Delete?" with actions Yes and No gives "[alert] Delete?" and "        buttons: [Yes] [No]
// (answer with /tap TITLE)".
std::vector<std::string> alertLines(const AlertController& alert) {
    const bool sheet = alert.preferredStyle() == AlertController::Style::actionSheet;
    std::string line = (sheet ? "[sheet] " : "[alert] ") + visible(alert.alertTitle());
    if (alert.message()) line += ": " + visible(alert.message());
    std::string buttons;
    for (const auto& action : alert.actions())
        if (action->title()) buttons += " [" + visible(action->title()) + "]";
    return {line, "        buttons:" + buttons + "  (answer with /tap TITLE)"};
}

std::vector<std::string> ratingLines(const RateUsVC& rate) {
    auto stars = rate.ratingView.lock();
    auto field = rate.txtFieldFeedback.lock();
    // The rating is rounded to whole stars (3.5 gives 4); with no star view it reads 0, and with
    // no feedback field the quotes are empty.
    const int count = stars ? static_cast<int>(std::lround(stars->rating())) : 0;
    return {"[rating] How was your conversation? stars: " + std::to_string(count) + "/5, feedback: \"" +
                (field ? visibleText(field->text(), false) : std::string()) + "\"",
            "         [Skip] [Submit]  (answer with /rate N [feedback] or /skip)"};
}

std::vector<std::string> previewLines(const PreviewController& preview) {
    std::string line = "[preview] " + textOf(preview.titleLabel());
    switch (preview.currentItemKind()) {
    case PreviewController::ItemKind::loading: line += " (loading)"; break;
    case PreviewController::ItemKind::pdf: {
        auto pdf = preview.pdfView();
        // Zero pages when the PDF view or its document is missing; "page" only for exactly one.
        const int pages = pdf && pdf->document() ? pdf->document()->pageCount() : 0;
        line += " · PDF, " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
        break;
    }
    case PreviewController::ItemKind::image: line += " · image"; break;
    case PreviewController::ItemKind::file: line += " · file"; break;
    case PreviewController::ItemKind::none: break;
    }
    const auto detail = textOf(preview.detailLabel());
    if (!detail.empty()) line += " · " + detail;
    if (auto item = preview.currentPreviewItem()) {
        // The size, unless the preview's own detail line gives it already (a file it shows no content of).
        std::error_code error;
        // The error_code form of file_size does not throw: a missing or unreadable file only
        // leaves the size off.
        const auto size = std::filesystem::file_size(item->path(), error);
        if (!error && detail.find(PreviewController::sizeText(size)) == std::string::npos)
            line += " · " + PreviewController::sizeText(size);
    }
    return {line, "          (close with /close)"};
}

// One line: the count comes from the picked names, and the name and size labels are added only
// when they show text.
std::vector<std::string> pickedFilesLines(const SelectedFilePreview& preview) {
    const auto count = preview.filesNames.size();
    std::string line = "[picked files] " + std::to_string(count) + (count == 1 ? " file" : " files");
    for (const auto& label : {textOf(preview.lblFileName), textOf(preview.lblFileSize)})
        if (!label.empty()) line += " · " + label;
    auto caption = preview.tvMessage.lock();
    return {line + ", caption: \"" + (caption ? visibleText(caption->text(), false) : std::string()) + "\""};
}

} // namespace

std::vector<std::string> toastLines(ViewController& controller) {
    std::vector<std::string> lines;
    // A controller whose view is not loaded gives no toast lines, and its view is not asked for.
    if (!controller.isViewLoaded()) return lines;
    auto root = controller.view();
    // A toast is a box added on top of the root view with one label in it.
    for (const auto& box : root->subviews()) {
        // A box must hold exactly one subview, be visible and not be fully transparent; that
        // subview must be a label with text.
        if (box->subviews().size() != 1 || box->alpha() <= 0 || box->isHidden()) continue;
        if (auto label = std::dynamic_pointer_cast<Label>(box->subviews().front()); label && label->text())
            lines.push_back("[toast] " + visibleText(*label->text(), false));
    }
    return lines;
}

// Lines in screen order: title, typing line, reconnection banner, recording, closed notice.
std::vector<std::string> chatChromeLines(const ChatViewController& chat) {
    std::vector<std::string> lines;
    // The organisation's name comes from the server: until the screen shows one, the line says so.
    const auto title = textOf(chat.lblCompanyName);
    lines.push_back("=== " + (title.empty() ? std::string("(no name from the server yet)") : title) + " ===");
    if (auto typing = textOf(chat.lbl_timedetail); !typing.empty()) lines.push_back("    " + typing);
    // The banner line is printed whenever the banner view shows, even if its label is empty.
    if (isShown(chat.uiViewReconnection.lock())) lines.push_back("[banner] " + textOf(chat.lblReconnecting));
    if (isShown(chat.recordingView.lock())) lines.push_back("[recording] " + textOf(chat.timeLabel));
    // The business-hours verdict, while the organisation is closed: the widget greets with it.
    if (!chat.isOnline && !chat.businessHoursMessage.empty())
        lines.push_back("[closed] " + visibleText(chat.businessHoursMessage, false));
    return lines;
}

// Two cases. When the server was away, the line points to /resend. When the server refused, no
// /resend is offered, and the line adds that sending again cannot help when the failure says so.
// Final stops are taken off so the cause runs on after the semicolon: cause "Timed out." gives
// "its upload failed, the server was away: Timed out; /resend once it is back".
std::string uploadFailureText(const UploadFailure& failure) {
    const auto cause = withoutFinalStops(visibleText(failure.cause, false));
    if (!failure.refused)
        return "its upload failed, the server was away: " + cause + "; /resend once it is back";
    return "the server refused its upload: " + cause +
           (failure.sendingAgainCannotHelp ? "; sending it again cannot help" : "");
}

// Walks the chain of presented controllers outward from the chat. Each screen is followed by its
// own toasts. The first matching kind wins, and an unknown kind shows as its class name in
// brackets.
std::vector<std::string> presentedLines(const ViewController& chat) {
    std::vector<std::string> lines;
    for (auto shown = chat.presentedViewController(); shown; shown = shown->presentedViewController()) {
        std::vector<std::string> more;
        if (auto alert = std::dynamic_pointer_cast<AlertController>(shown)) more = alertLines(*alert);
        else if (auto rate = std::dynamic_pointer_cast<RateUsVC>(shown)) more = ratingLines(*rate);
        else if (auto preview = std::dynamic_pointer_cast<PreviewController>(shown)) more = previewLines(*preview);
        else if (auto picked = std::dynamic_pointer_cast<SelectedFilePreview>(shown)) more = pickedFilesLines(*picked);
        else more = {"[" + std::string(shown->className()) + "]"};
        lines.insert(lines.end(), more.begin(), more.end());
        const auto toasts = toastLines(*shown);
        lines.insert(lines.end(), toasts.begin(), toasts.end());
    }
    return lines;
}

// Without a chat there is one line. Otherwise the order is: chrome, message rows (or a note that
// there are none), topics, the chat's toasts, presented screens, and the composer line last. Each
// line ends with a newline.
std::string screenText(const std::shared_ptr<ChatViewController>& chat) {
    if (!chat) return "(the chat is closed: /chat opens it again)\n";
    std::vector<std::string> lines = chatChromeLines(*chat);
    // With the table gone no row lines are printed at all, not even the note that there are no
    // messages.
    if (auto table = chat->chatTableView.lock()) {
        // A failed row whose upload failed, or a text the server would not take, says why, so that a person
        // knows whether to send it again.
        const auto refusal = [&chat](int row) -> std::string {
            // Only a row whose isFailed is exactly true gets a reason, checked in this order: text
            // refused, then text not delivered, then upload failure. A row without a temporary id
            // is looked up under the empty string.
            const auto& rows = chat->conversationArrayList;
            const auto index = static_cast<std::size_t>(row);
            if (row < 0 || index >= rows.size() || rows[index].isFailed != true) return {};
            if (const auto refused = chat->textRefusal(rows[index].tempChatId.value_or("")))
                return "(the server will not take it: " + withoutFinalStops(visibleText(refused->cause, false)) +
                       "; sending it again cannot help)";
            if (const auto lost = chat->textFailure(rows[index].tempChatId.value_or("")))
                return "(not delivered: " + withoutFinalStops(visibleText(lost->cause, false)) +
                       "; /resend to send it again)";
            const auto failure = chat->uploadFailure(rows[index].tempChatId.value_or(""));
            return failure ? "(" + uploadFailureText(*failure) + ")" : std::string();
        };
        // A text's failure is the chat's, apart from the uploads': a text the server will not take offers no
        // /resend, as a refused file does.
        const auto forGood = [&chat](int row) {
            // Unlike the reason above, this does not ask whether the row is marked failed: a
            // refused text, or an upload failure that cannot be helped, is enough.
            const auto& rows = chat->conversationArrayList;
            const auto index = static_cast<std::size_t>(row);
            if (row < 0 || index >= rows.size()) return false;
            const auto tempChatId = rows[index].tempChatId.value_or("");
            if (chat->textRefusal(tempChatId)) return true;
            const auto failure = chat->uploadFailure(tempChatId);
            return failure && failure->sendingAgainCannotHelp;
        };
        // A pointer into the chat's row list, used only while messageRowLines runs, during which
        // the list is not changed.
        const auto message = [&chat](int row) -> const ConversationsByUUID* {
            const auto& rows = chat->conversationArrayList;
            return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? &rows[static_cast<std::size_t>(row)]
                                                                           : nullptr;
        };
        // The numbers are built afresh from the chat for each screen, so they follow rows added or
        // loaded since the last one.
        const auto rows = messageRowLines(*table, RowNumbers(*chat), refusal, forGood, message);
        if (rows.empty()) lines.push_back("    (no messages yet)");
        lines.insert(lines.end(), rows.begin(), rows.end());
    }
    for (const auto& group : {topicLines(*chat), toastLines(*chat), presentedLines(*chat)})
        lines.insert(lines.end(), group.begin(), group.end());
    auto input = chat->msgTextField.lock();
    // The composer ends in "_" as a cursor. The "[topics]" prefix and its hint appear only while
    // the topics menu button shows.
    const bool topicsButton = isShown(chat->btnTopicMenu.lock());
    lines.push_back((topicsButton ? "[topics] > " : "> ") + (input ? visibleText(input->text(), false) : std::string()) +
                    "_" + (topicsButton ? "   ([topics]: the topics menu button, /topics taps it)" : ""));
    std::ostringstream text;
    for (const auto& line : lines) text << line << '\n';
    return text.str();
}

} // namespace zorvane::demo
