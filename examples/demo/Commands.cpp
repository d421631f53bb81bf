// The command table: each command is what a person would do on the screen (a tap, typing) or what the
// organisation does through the chat server's control interface.
#include "Commands.h"

#include "AgentControl.h"
#include "AttachmentCommands.h"
#include "DemoHost.h"
#include "Interrupt.h"
#include "ScreenText.h"

#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/MessageCellTexts.h"
#include "cells/VoiceMessageCell.h"
#include "chat/ChatViewController.h"
#include "chat/RateUsVC.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace zorvane::demo {
namespace {

// A bounded wait never runs longer than this.
constexpr double longestWait = 600;
// How long a closing screen is given to leave, and a tapped file row to present its preview.
constexpr double closeSeconds = 5;
// Bounds the /open wait; a download failure noted before it runs out ends that wait early.
constexpr double openSeconds = 2;
// Scrolling to a message: how long each step lets older pages load, and how many steps it takes at most.
constexpr double scrollSettleSeconds = 0.5;
// With scrollSettleSeconds, a message that never settles on screen is given up after 20 × 0.5 = 10
// seconds of waiting.
constexpr int scrollSteps = 20;

// Strips spaces, tabs, carriage returns and newlines from both ends, so "  hi \n" gives "hi"; an
// empty or all-blank text gives an empty string.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The whole text must parse as a number, so "2.5" gives 2.5 while "5s", "" and " 3" give nothing
// (from_chars skips no blanks); the `!(value >= 0)` test turns away negatives and also NaN.
std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !(value >= 0)) return std::nullopt;
    return value;
}

// "N rest..." split into its leading whole number and the rest.
std::optional<std::pair<int, std::string>> numberAndRest(const std::string& rest) {
    // With no space, npos makes the substring the whole text and the rest empty.
    const auto space = rest.find(' ');
    const auto value = number(rest.substr(0, space));
    // A fraction is turned away: "3.5" is not a message or star number.
    if (!value || *value != static_cast<int>(*value)) return std::nullopt;
    // "12 hello world" gives {12, "hello world"}; "7" gives {7, ""}.
    return std::pair{static_cast<int>(*value), space == std::string::npos ? "" : trimmed(rest.substr(space))};
}

// The table and row of the message numbered by the first word of `rest`, when the chat shows it.
std::optional<std::pair<std::shared_ptr<TableView>, int>> numberedRow(ChatViewController& chat, const std::string& rest) {
    // The table is held weakly; once it has gone, every lookup here is absent.
    auto table = chat.chatTableView.lock();
    const auto parsed = numberAndRest(rest);
    // RowNumbers maps the #N shown on screen to a table row; it is asked only when both the table
    // and a number exist.
    const auto row = table && parsed ? RowNumbers(chat).rowOf(parsed->first) : std::nullopt;
    // A row past the table's current count counts as absent too.
    if (!row || *row >= table->numberOfRows()) return std::nullopt;
    return std::pair{table, *row};
}

// Why a tapped resend of the message numbered by `rest` started nothing: what the screen says (a toast), or the
// file the row would be read from gone from this device.
std::string whyNotResent(ChatViewController& chat, const std::string& rest) {
    // A network toast on screen is given before any check of the row itself.
    for (const auto& toast : toastLines(chat))
        if (toast.find("No Internet!") != std::string::npos) return "there is no network (No Internet!)";
    const auto row = numberedRow(chat, rest);
    // Without a row, the index is set to the list's size so that the file check below is skipped.
    const auto index = row ? static_cast<std::size_t>(row->second) : chat.conversationArrayList.size();
    if (index < chat.conversationArrayList.size()) {
        const auto& message = chat.conversationArrayList[index];
        // Only the message's first file is looked at.
        const auto* file = message.files && !message.files->empty() ? &message.files->front() : nullptr;
        const auto address = file && file->url ? URL::make(*file->url) : std::nullopt;
        std::error_code ignored;
        // Counts the file as gone for a file message with no local URI whose first file has no
        // URL, a URL that is not file:, or a path naming no regular file; errors from the file
        // check are dropped.
        if (message.type == "file" && message.fileLocalUri.value_or(SharedText()).empty() &&
            (!address || address->scheme() != "file" || !std::filesystem::is_regular_file(address->path(), ignored)))
            return "its file is no longer on this device";
    }
    // Neither cause was found, so only the generic reason is left.
    return "the chat did not start it (widget.log in the data folder may say why)";
}

// The first word of `text` and what follows it; a word may be quoted ('...' or "...") or have its spaces
// escaped with a backslash, as in a shell, so that paths with spaces can be named. Absent for an unclosed quote.
std::optional<std::pair<std::string, std::string>> firstWord(const std::string& text) {
    std::string word;
    std::size_t at = text.find_first_not_of(" \t");
    // Empty or all-blank text gives an empty word and an empty rest, which callers read as "no
    // path given".
    if (at == std::string::npos) return std::pair{std::string(), std::string()};
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            // Only the same quote character closes; the other kind inside is kept as a plain
            // character. Inside double quotes a backslash escapes only `"` and `\`; inside single
            // quotes it is literal.
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\'))
                word += text[++at];
            else word += c;
        } else if (c == '\'' || c == '"') {
            // The opening quote character itself is not added to the word.
            quote = c;
        } else if (c == '\\' && at + 1 < text.size()) {
            // Outside quotes a backslash takes the next character as it is; a backslash at the
            // very end falls through and is kept.
            word += text[++at];
        } else if (c == ' ' || c == '\t') {
            // `at` stays on the blank, so the rest starts there and is then trimmed.
            break;
        } else {
            word += c;
        }
    }
    // An unclosed quote such as `"abc` fails the whole word.
    if (quote) return std::nullopt;
    return std::pair{std::move(word), trimmed(text.substr(std::min(at, text.size())))};
}

// Every word of `text`, as firstWord reads them.
std::optional<std::vector<std::string>> words(std::string text) {
    // `a "b c" d` gives [a, "b c", d]; an empty quoted word like `''` adds an empty entry, and one
    // unclosed quote fails the whole list.
    std::vector<std::string> all;
    while (!trimmed(text).empty()) {
        auto next = firstWord(text);
        if (!next) return std::nullopt;
        all.push_back(std::move(next->first));
        text = std::move(next->second);
    }
    return all;
}

// Byte-by-byte comparison through tolower in the current C locale; the cast to unsigned char keeps
// bytes above 127 valid arguments for tolower.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The cell's row is among those the table shows.
bool rowIsVisible(const TableView& table, int row) {
    // Only the row is compared; the section of each visible index path is ignored.
    const auto rows = table.indexPathsForVisibleRows();
    return std::any_of(rows.begin(), rows.end(), [row](const IndexPath& path) { return path.row == row; });
}

// The controller of class T shown over the chat screen, if any.
template <class T> std::shared_ptr<T> presented(const std::shared_ptr<ChatViewController>& chat) {
    // Walks the whole chain of presented controllers, so a T presented over another presented
    // screen is still found; a null chat gives null.
    for (auto shown = chat ? chat->presentedViewController() : nullptr; shown; shown = shown->presentedViewController())
        if (auto wanted = std::dynamic_pointer_cast<T>(shown)) return wanted;
    return nullptr;
}

} // namespace

// The order of commands_ built here is also the order /help lists them in, and run takes the first
// entry whose name matches.
Commands::Commands(DemoHost& host, AgentControl& agent) : host_(host), agent_(agent) {
    // The cell of message #N (the first word of `rest`), scrolled onto the screen first when it is off it.
    auto cellOf = [this](ChatViewController& chat, const std::string& rest,
                         std::string& problem) -> std::shared_ptr<TableViewCell> {
        // `problem` is filled only when the returned cell is null.
        auto row = numberedRow(chat, rest);
        // A message older than the rows loaded comes with the older pages that scrolling loads.
        if (!row && scrollTo(chat, rest).empty()) row = numberedRow(chat, rest);
        if (!row) {
            problem = "no message #" + rest;
            return nullptr;
        }
        // A loaded row off screen is scrolled to; scrollTo's answer is ignored and visibility is
        // checked again below.
        if (!rowIsVisible(*row->first, row->second)) {
            scrollTo(chat, rest);
            row = numberedRow(chat, rest);
        }
        // The table is asked for a cell only for a visible row; cellForRow is not relied on for
        // rows off screen.
        auto cell = row && rowIsVisible(*row->first, row->second) ? row->first->cellForRow(IndexPath(row->second, 0))
                                                                  : nullptr;
        if (!cell) problem = "message #" + rest + " could not be brought on screen";
        return cell;
    };
    // The chat is fetched on each run, not at construction, so a chat closed or reopened later is
    // seen.
    const auto needsChat = [this](auto then) {
        return [this, then](const std::string& rest) -> std::string {
            auto chat = host_.chatScreen();
            if (!chat) return "the chat is closed (/chat opens it)";
            return then(*chat, rest);
        };
    };
    // A tap on a row reaches nothing while another screen covers the chat.
    const auto covered = [](ChatViewController& chat) -> std::optional<std::string> {
        // Only the screen presented directly over the chat is checked; a preview gets its own
        // wording.
        auto shown = chat.presentedViewController();
        if (!shown) return std::nullopt;
        const bool preview = std::dynamic_pointer_cast<PreviewController>(shown) != nullptr;
        return std::string(preview ? "a preview is shown" : "a screen is shown over the chat") +
               ": close it first with /close";
    };

    commands_ = {
        {"/send", "", "tap Send with what the composer holds (nothing: the screen says so)",
         [this](const std::string&) { return typeAndSend(""); }},
        {"/play", "N", "play or pause the voice message #N",
         needsChat([cellOf, covered](ChatViewController& chat, const std::string& rest) {
             // A covering screen is reported before any scrolling is tried.
             if (auto problem = covered(chat)) return *problem;
             std::string problem;
             auto cell = cellOf(chat, rest, problem);
             if (!cell) return problem;
             // Only a VoiceMessageCell counts as a voice message here.
             auto voice = std::dynamic_pointer_cast<VoiceMessageCell>(cell);
             if (!voice) return "#" + rest + " is not a voice message";
             auto button = voice->buttonPlay.lock();
             if (!button || button->isHidden()) return "#" + rest + " shows no play button";
             // The same button plays or pauses, depending on the cell's state at the time of the
             // tap.
             button->simulateTap();
             return std::string();
         })},
        {"/scroll", "N", "scroll the conversation so that message #N is on screen (older pages load on the way)",
         needsChat([this](ChatViewController& chat, const std::string& rest) { return scrollTo(chat, rest); })},
        {"/open", "N", "open the file or photo of message #N in the preview",
         needsChat([this, cellOf, covered](ChatViewController& chat, const std::string& rest) {
             // Covering screens are refused first, as for /play.
             if (auto problem = covered(chat)) return *problem;
             std::string problem;
             auto cell = cellOf(chat, rest, problem);
             if (!cell) return problem;
             // The four file and photo cell kinds, for both sides of the conversation, are
             // accepted.
             if (!std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell) &&
                 !std::dynamic_pointer_cast<ConversationCellFileNonLoginUser>(cell) &&
                 !std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell) &&
                 !std::dynamic_pointer_cast<ConversationCellImageNoLoginUser>(cell))
                 return "#" + rest + " is not a file or photo";
             // The row is looked up again to reach the message at that index and its key.
             const auto row = numberedRow(chat, rest);
             // The key is taken before the tap so that a download failure of this very message can
             // be told from others.
             const auto key = messageKey(chat.conversationArrayList[static_cast<std::size_t>(row->second)]);
             // Selecting the row stands in for the user's tap on it.
             row->first->userSelectsRow(IndexPath(row->second, 0));
             // Done when the preview shows, or when the file's download has failed.
             if (host_.loop().runUntil(
                     [&] { return chat.presentedViewController() != nullptr || chat.downloadFailure(key); },
                     openSeconds) &&
                 chat.presentedViewController())
                 return std::string();
             // After the wait, a noted download failure is reported in words; with neither a
             // preview nor a failure, the file is taken as not yet downloaded.
             if (const auto failure = chat.downloadFailure(key))
                 return "#" + rest + " opened nothing: its download failed: " + visibleText(*failure, false);
             return "#" + rest + " opened nothing: its file is not downloaded yet";
         })},
        {"/resend", "N", "send the failed message #N again (its resend button)",
         needsChat([this, cellOf](ChatViewController& chat, const std::string& rest) {
             std::string problem;
             auto cell = cellOf(chat, rest, problem);
             if (!cell) return problem;
             // The drawn cell's own resend button, whatever kind of row it is.
             std::shared_ptr<Button> button;
             // The last kind that matches wins; the photo cell's button is named buttonReupload.
             if (auto text = std::dynamic_pointer_cast<ConversationLoginUserTableViewCell>(cell)) button = text->buttonResend.lock();
             if (auto file = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell)) button = file->buttonResend.lock();
             if (auto image = std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell)) button = image->buttonReupload.lock();
             if (auto voice = std::dynamic_pointer_cast<AudioPlayerTVCell>(cell)) button = voice->buttonResend.lock();
             // A button that exists but is not shown counts as nothing to resend.
             if (!button || !shownOnScreen(*button)) return "#" + rest + " has nothing to send again";
             // The cell is fetched anew on each call because the tap can redraw the row; the state
             // is the row's one-line text.
             const auto state = [&] {
                 std::string ignored;
                 auto now = cellOf(chat, rest, ignored);
                 return now ? cellLine(*now).value_or("") : std::string();
             };
             // A running upload is not started twice.
             if (state().find(" · uploading") != std::string::npos)
                 return "#" + rest + " is being sent already: its upload runs";
             button->simulateTap();
             // A resend that starts shows the row sending or uploading at once; one that does not leaves it
             // failed. An upload's outcome comes after this returns: the row is watched until it has one.
             const auto row = numberedRow(chat, rest);
             // The row's temp chat id is kept in resends_ so that resendOutcomes can report the
             // upload's result later; a message without one is kept as "".
             if (row && state().find(" · uploading") != std::string::npos)
                 resends_.push_back(
                     chat.conversationArrayList[static_cast<std::size_t>(row->second)].tempChatId.value_or(""));
             // Success unless the row still reads as failed right after the tap.
             if (state().find(failedRowText) == std::string::npos) return std::string();
             return "#" + rest + " was not sent again: " + whyNotResent(chat, rest);
         })},
        {"/close", "", "close the preview or screen shown over the chat",
         needsChat([this](ChatViewController& chat, const std::string&) {
             // Only the topmost screen directly over the chat is dismissed.
             auto shown = chat.presentedViewController();
             if (!shown) return std::string("nothing is shown over the chat");
             shown->dismiss(true);
             // Done when the screen has gone: the chat presents nothing else while one is leaving.
             host_.loop().runUntil([&] { return chat.presentedViewController() == nullptr; }, closeSeconds);
             return std::string();
         })},
        {"/rate", "N [FEEDBACK]", "on the rating screen: give N stars (1-5) with an optional line, and submit",
         [this](const std::string& rest) {
             // The rating screen may sit anywhere in the chain of presented screens.
             auto rate = presented<RateUsVC>(host_.chatScreen());
             if (!rate) return std::string("the rating screen is not shown");
             const auto parsed = numberAndRest(rest);
             if (!parsed || parsed->first < 1 || parsed->first > 5) return std::string("/rate takes 1 to 5 stars");
             // The touch lands at N − 0.5, for example 2.5 for three stars.
             if (auto stars = rate->ratingView.lock()) stars->touch(parsed->first - 0.5);
             // The feedback field is typed into only when a feedback line follows the number.
             if (auto field = rate->txtFieldFeedback.lock(); field && !parsed->second.empty()) {
                 field->userBeginsEditing();
                 field->userTypes(parsed->second);
             }
             if (auto submit = rate->buttonSubmit.lock()) submit->simulateTap();
             // Returns once the rating screen has left or closeSeconds has passed.
             waitUntilGone(rate);
             return std::string();
         }},
        {"/skip", "", "on the rating screen: skip the rating",
         [this](const std::string&) {
             auto rate = presented<RateUsVC>(host_.chatScreen());
             if (!rate) return std::string("the rating screen is not shown");
             if (auto skip = rate->buttonSkip.lock()) skip->simulateTap();
             waitUntilGone(rate);
             return std::string();
         }},
        {"/tap", "TITLE", "tap the button TITLE of the alert or sheet on show",
         [this](const std::string& rest) {
             auto alert = presented<AlertController>(host_.chatScreen());
             if (!alert) return std::string("no alert is shown");
             const auto title = trimmed(rest);
             // Titles match ignoring case; untitled actions are skipped, and the first match whose
             // tap succeeds ends the search.
             for (const auto& action : alert->actions())
                 if (action->title() && sameIgnoringCase(*action->title(), title) &&
                     alert->tap(*action->title())) {
                     waitUntilGone(alert);
                     return std::string();
                 }
             return "the alert has no button \"" + title + "\"";
         }},
        {"/topics", "", "tap the topics menu button (beside the composer)",
         needsChat([](ChatViewController& chat, const std::string&) {
             auto button = chat.btnTopicMenu.lock();
             // A hidden or missing button has two readings: the panel is already open, or no menu
             // is offered.
             if (!button || button->isHidden()) {
                 auto panel = chat.uiViewTopics.lock();
                 return std::string(panel && !panel->isHidden() ? "the topics menu is already shown (/topic N)"
                                                                : "the organisation offers no topics menu now");
             }
             button->simulateTap();
             return std::string();
         })},
        {"/topic", "N", "choose topic N of the topics menu",
         needsChat([](ChatViewController& chat, const std::string& rest) {
             auto topics = chat.uiCvTopics.lock();
             const auto parsed = numberAndRest(rest);
             // N counts from 1 among the items of section 0, so /topic 2 selects item index 1.
             if (!topics || !parsed || parsed->first < 1 || parsed->first > topics->numberOfItems(0))
                 return "no topic " + rest;
             topics->userSelectsItem(IndexPath(parsed->first - 1, 0));
             return std::string();
         })},
        {"/attach", "PATH...", "attach documents: the attachment sheet's Documents, the preview, Send",
         [this](const std::string& rest) {
             // Paths may be quoted or backslash-escaped so that spaces survive.
             const auto named = words(rest);
             if (!named) return std::string("a quote is not closed");
             if (named->empty()) return std::string("/attach takes one or more paths");
             return attachDocuments(host_, std::vector<std::filesystem::path>(named->begin(), named->end()));
         }},
        {"/photo", "PATH [CAPTION]", "attach a photo: the attachment sheet's Photos, the preview with the caption, Send",
         [this](const std::string& rest) {
             // The first word is the path; everything after it, trimmed, is the caption, which may
             // be empty.
             const auto path = firstWord(rest);
             if (!path) return std::string("a quote is not closed");
             if (path->first.empty()) return std::string("/photo takes a path");
             return attachPhoto(host_, path->first, path->second);
         }},
        {"/record", "SECONDS", "record a voice message for SECONDS (a tone where there is no microphone) and send it",
         [this](const std::string& rest) {
             const auto seconds = number(rest);
             // Whole and fractional seconds from 1 to 600 are accepted; progress_ is handed on to
             // be called during the recording.
             if (!seconds || *seconds < 1 || *seconds > 600) return std::string("/record takes 1 to 600 seconds");
             return recordVoiceMessage(host_, *seconds, progress_);
         }},
        {"/agent", "TEXT", "the agent writes TEXT", [this](const std::string& rest) {
             // run has already trimmed `rest`, so a blank text arrives here as empty.
             return rest.empty() ? std::string("/agent takes a text") : "agent message: " + agent_.agentMessage(rest);
         }},
        {"/agent-file", "PATH [CAPTION]", "the agent sends the file at PATH (chat server inside the demo only)",
         [this](const std::string& rest) {
             const auto path = firstWord(rest);
             if (!path) return std::string("a quote is not closed");
             if (path->first.empty()) return std::string("/agent-file takes a path");
             // The host's answer is appended to a fixed prefix, whatever it says.
             return "agent file: " + host_.sendAgentFile(path->first, path->second);
         }},
        {"/agent-voice", "SECONDS", "the agent sends a voice message of SECONDS (chat server inside the demo only)",
         [this](const std::string& rest) {
             const auto seconds = number(rest);
             if (!seconds || *seconds < 1 || *seconds > 600) return std::string("/agent-voice takes 1 to 600 seconds");
             // The same 1 to 600 second range as /record.
             return "agent voice message: " + host_.sendAgentVoice(*seconds);
         }},
        {"/typing", "", "the agent starts typing", [this](const std::string&) { return "typing: " + agent_.typing(); }},
        {"/read", "", "the agent reads your messages",
         [this](const std::string&) { return "read receipt: " + agent_.readReceipt(); }},
        {"/resolve", "", "the agent resolves the conversation",
         [this](const std::string&) { return "resolve: " + agent_.resolve(); }},
        {"/logout", "[MESSAGE]", "the server logs the customer out",
         [this](const std::string& rest) { return "forced log-out: " + agent_.forceLogout(rest); }},
        {"/drop", "", "the server drops every hub connection",
         [this](const std::string&) { return "drop connections: " + agent_.dropConnections(); }},
        {"/agent-off", "", "the scripted agent stops answering",
         [this](const std::string&) { return "scripted agent off: " + agent_.setScriptedAgent(false); }},
        {"/agent-on", "", "the scripted agent answers again",
         [this](const std::string&) { return "scripted agent on: " + agent_.setScriptedAgent(true); }},
        {"/signout", "", "the host logs the customer out (the chat closes, the widget forgets the session)",
         [this](const std::string&) {
             // Reports success unconditionally once the host's sign-out returns.
             host_.signOut();
             return std::string("signed out");
         }},
        {"/chat", "", "the host opens the chat screen again", [this](const std::string&) {
             const auto why = host_.presentChat();
             // An empty reason means the chat opened, and the empty string is passed on as
             // success.
             return why.empty() ? why : "the chat did not open: " + why;
         }},
        {"/wait", "SECONDS", "let the demo run for SECONDS", [this](const std::string& rest) { return waitSeconds(rest); }},
        {"/wait-for", "TEXT SECONDS", "let the demo run until the screen shows TEXT (quoted or not), at most SECONDS",
         [this](const std::string& rest) { return waitFor(rest); }},
        {"/help", "", "list the commands", [this](const std::string&) { return helpText(); }},
        {"/quit", "", "end the demo", [this](const std::string&) {
             // The flag is only set here.
             quit_ = true;
             return std::string("bye");
         }},
    };
    // A command about message #N says what it needs when it is given no number.
    for (auto& command : commands_) {
        // Only the four commands that address message #N get the wrapper.
        if (command.name != "/play" && command.name != "/open" && command.name != "/resend" &&
            command.name != "/scroll")
            continue;
        // The old handler is moved into the wrapper, so it keeps working through the new one.
        command.run = [name = command.name, run = std::move(command.run)](const std::string& rest) {
            // The number is checked before needsChat runs, so "/play x" names the missing number
            // even while the chat is closed.
            if (!numberAndRest(rest))
                return name + " takes a message number N (the #N on the left of its row)";
            return run(rest);
        };
    }
}

// The wait ends when `shown` is no longer anywhere in the chat's chain of presented screens, when
// the chat itself has gone, or after closeSeconds; its outcome is not reported.
void Commands::waitUntilGone(const std::shared_ptr<ViewController>& shown) {
    // What a tap on it did shows once it has left the screen (the chat too may have closed meanwhile).
    host_.loop().runUntil(
        [&] {
            auto chat = host_.chatScreen();
            for (auto at = chat ? chat->presentedViewController() : nullptr; at;
                 at = at->presentedViewController())
                if (at == shown) return false;
            return true;
        },
        closeSeconds);
}

// Each line pads the usage to 24 columns; the 160-byte buffer cuts off a longer usage-plus-meaning
// line.
std::string Commands::helpText() const {
    std::ostringstream text;
    text << "Type a line and press Enter to send it as the customer. Messages are numbered #N on the left;\n"
            "the chat's own rows (a greeting, a prompt, the business-hours line) show #- and keep no "
            "number.\n";
    for (const auto& command : commands_) {
        const auto usage = command.name + (command.arguments.empty() ? "" : " " + command.arguments);
        char line[160];
        std::snprintf(line, sizeof line, "  %-24s %s\n", usage.c_str(), command.meaning.c_str());
        text << line;
    }
    return text.str();
}

// A line not starting with '/' is sent as the customer, and an empty line taps Send with whatever
// the composer holds; a command's name runs to the first space and must match exactly, case
// included.
std::string Commands::run(const std::string& input) {
    const auto line = trimmed(input);
    if (!line.starts_with('/')) return typeAndSend(line);
    const auto space = line.find(' ');
    const auto name = line.substr(0, space);
    const auto rest = space == std::string::npos ? std::string() : trimmed(line.substr(space));
    for (const auto& command : commands_)
        if (command.name == name) return command.run(rest);
    return "unknown command " + name + " (/help lists them)";
}

// Editing begins before typing, as a tap into the field would; with no text the composer's current
// content is sent.
std::string Commands::typeAndSend(const std::string& text) {
    auto chat = host_.chatScreen();
    if (!chat) return "the chat is closed (/chat opens it)";
    auto input = chat->msgTextField.lock();
    auto send = chat->sendButton.lock();
    if (!input || !send) return "the composer is not on screen";
    input->userBeginsEditing();
    if (!text.empty()) input->userTypes(text);
    send->simulateTap();
    return {};
}

// Each watched resend is dropped from resends_ once its row has gone, a failure has been noted for
// it (and reported as a line), or the row no longer reads as failed; with the chat closed all are
// dropped unreported.
std::string Commands::resendOutcomes() {
    auto chat = host_.chatScreen();
    if (!chat) {
        resends_.clear();
        return {};
    }
    std::string lines;
    std::erase_if(resends_, [&](const std::string& tempChatId) {
        const auto index = chat->conversationArrayList.indexOfTempChatId(tempChatId);
        if (!index) return true;
        const auto& row = chat->conversationArrayList[*index];
        // The upload forgets the last failure when it starts: one noted now is this upload's.
        const auto failure = chat->uploadFailure(tempChatId);
        if (row.isFailed == true && failure) {
            // The row's displayed number, or "-" for a row without one.
            const auto number = RowNumbers(*chat).numberOf(static_cast<int>(*index));
            lines += "#" + (number ? std::to_string(*number) : std::string("-")) +
                     " failed again: " + uploadFailureText(*failure) + "\n";
            return true;
        }
        // Kept for a later call only while the row is failed with no failure noted yet.
        return row.isFailed != true;
    });
    return lines;
}

// Zero is allowed; an interrupt request ends the wait early and still counts as done.
std::string Commands::waitSeconds(const std::string& rest) {
    const auto seconds = number(rest);
    if (!seconds || *seconds > longestWait) return "/wait takes seconds, up to 600";
    host_.loop().runUntil([] { return interruptRequested(); }, *seconds);
    return {};
}

// From `"Thank you" 10` the seconds are 10 and the text is `Thank you`; from `Hello there 5` the
// text is `Hello there`.
std::string Commands::waitFor(const std::string& rest) {
    // The text may hold spaces; the seconds are the last word. A quoted text is the text inside the quotes.
    const auto space = rest.rfind(' ');
    // Without any space there is no separate seconds word, so the input is refused.
    const auto seconds = space == std::string::npos ? std::nullopt : number(rest.substr(space + 1));
    if (!seconds || *seconds > longestWait) return "/wait-for takes a text and seconds, up to 600";
    auto text = trimmed(rest.substr(0, space));
    // Only a text starting with a quote is unquoted, and the quoted part must be the whole text.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'')) {
        const auto quoted = firstWord(text);
        if (!quoted || !quoted->second.empty()) return "/wait-for takes one quoted text and seconds";
        text = quoted->first;
    }
    // The chat's screen text is read again on every loop check, so a message that arrives during
    // the wait is seen.
    const bool shown = host_.loop().runUntil(
        [&] { return interruptRequested() || screenText(host_.chatScreen()).find(text) != std::string::npos; },
        *seconds);
    // Ctrl-C ends the demo as /quit does: the wait did not fail.
    if (shown) return {};
    // Only timeouts are counted; an interrupted wait is not.
    ++failedWaits_;
    // The seconds are echoed as they were written, not as parsed.
    return "TIMED OUT waiting " + rest.substr(space + 1) + " s for \"" + text + "\"";
}

// Returns an empty string on success, otherwise what went wrong; cellOf and /scroll both rely on
// this.
std::string Commands::scrollTo(ChatViewController& chat, const std::string& rest) {
    // Each scroll may load an older page at the top, which moves the rows; the table is scrolled again until
    // the message stays on screen.
    for (int step = 0; step < scrollSteps; ++step) {
        auto row = numberedRow(chat, rest);
        // A message older than the rows loaded: the oldest row loaded is scrolled to, which loads the next
        // page.
        const auto parsed = numberAndRest(rest);
        const auto table = chat.chatTableView.lock();
        // olderNotLoaded gives how many numbered messages lie before the loaded ones; a number in
        // that range sends the scroll to the table's last row, taken as the oldest loaded.
        if (!row && parsed && table && table->numberOfRows() > 0 && parsed->first >= 1 &&
            parsed->first <= RowNumbers(chat).olderNotLoaded())
            row = std::pair{table, table->numberOfRows() - 1};
        if (!row) return "no message #" + rest;
        const int rows = row->first->numberOfRows();
        // Scrolls without animation so that the settle wait below measures page loading alone.
        row->first->scrollToRow(IndexPath(row->second, 0), TableView::ScrollPosition::middle, false);
        // The condition never holds, so the loop runs the full 0.5 s, letting a page load arrive.
        host_.loop().runUntil([] { return false; }, scrollSettleSeconds);
        const auto now = numberedRow(chat, rest);
        // Done only when no rows were added during the wait, the chat is not loading, and the row
        // is visible; otherwise the next step scrolls again.
        if (now && row->first->numberOfRows() == rows && !chat.isLoading && rowIsVisible(*now->first, now->second))
            return {};
    }
    return "message #" + rest + " did not stay on screen";
}

} // namespace zorvane::demo
