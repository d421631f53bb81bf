// The command table: each command is what a person would do on the screen (a tap, typing) or what the
// organisation does through the chat server's control interface.
#include "Commands.h"

#include "AgentControl.h"
#include "AttachmentCommands.h"
#include "DemoHost.h"
#include "ScreenText.h"

#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/VoiceMessageCell.h"
#include "chat/ChatViewController.h"
#include "chat/RateUsVC.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace zorvane::demo {
namespace {

// A bounded wait never runs longer than this.
constexpr double longestWait = 600;
// How long a closing screen is given to leave.
constexpr double closeSeconds = 5;

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !(value >= 0)) return std::nullopt;
    return value;
}

// "N rest..." split into its leading whole number and the rest.
std::optional<std::pair<int, std::string>> numberAndRest(const std::string& rest) {
    const auto space = rest.find(' ');
    const auto value = number(rest.substr(0, space));
    if (!value || *value != static_cast<int>(*value)) return std::nullopt;
    return std::pair{static_cast<int>(*value), space == std::string::npos ? "" : trimmed(rest.substr(space))};
}

// The table and row of the message numbered by the first word of `rest`, when the chat shows it.
std::optional<std::pair<std::shared_ptr<TableView>, int>> numberedRow(ChatViewController& chat, const std::string& rest) {
    auto table = chat.chatTableView.lock();
    const auto parsed = numberAndRest(rest);
    const auto row = table && parsed ? rowOfNumber(*table, parsed->first) : std::nullopt;
    if (!row) return std::nullopt;
    return std::pair{table, *row};
}

// The controller of class T shown over the chat screen, if any.
template <class T> std::shared_ptr<T> presented(const std::shared_ptr<ChatViewController>& chat) {
    for (auto shown = chat ? chat->presentedViewController() : nullptr; shown; shown = shown->presentedViewController())
        if (auto wanted = std::dynamic_pointer_cast<T>(shown)) return wanted;
    return nullptr;
}

} // namespace

Commands::Commands(DemoHost& host, AgentControl& agent) : host_(host), agent_(agent) {
    // The cell of the row a person numbered, when the chat is open and the row is on screen.
    auto cellOf = [this](const std::string& rest, std::string& problem) -> std::shared_ptr<TableViewCell> {
        auto chat = host_.chatScreen();
        const auto row = chat ? numberedRow(*chat, rest) : std::nullopt;
        auto cell = row ? row->first->cellForRow(IndexPath(row->second, 0)) : nullptr;
        if (!cell) problem = "no message #" + rest + " on the screen";
        return cell;
    };
    const auto needsChat = [this](auto then) {
        return [this, then](const std::string& rest) -> std::string {
            auto chat = host_.chatScreen();
            if (!chat) return "the chat is closed (/chat opens it)";
            return then(*chat, rest);
        };
    };

    commands_ = {
        {"/send", "", "tap Send with what the composer holds (nothing: the screen says so)",
         [this](const std::string&) { return typeAndSend(""); }},
        {"/play", "N", "play or pause the voice message #N",
         [cellOf](const std::string& rest) {
             std::string problem;
             auto voice = std::dynamic_pointer_cast<VoiceMessageCell>(cellOf(rest, problem));
             if (!voice) return problem.empty() ? "#" + rest + " is not a voice message" : problem;
             if (auto button = voice->buttonPlay.lock()) button->simulateTap();
             return std::string();
         }},
        {"/scroll", "N", "scroll the conversation so that message #N is on screen (older pages load on the way)",
         needsChat([](ChatViewController& chat, const std::string& rest) {
             const auto row = numberedRow(chat, rest);
             if (!row) return "no message #" + rest;
             row->first->scrollToRow(IndexPath(row->second, 0), TableView::ScrollPosition::middle, false);
             return std::string();
         })},
        {"/open", "N", "open the file or photo of message #N in the preview",
         needsChat([](ChatViewController& chat, const std::string& rest) {
             const auto row = numberedRow(chat, rest);
             if (!row) return "no message #" + rest;
             row->first->userSelectsRow(IndexPath(row->second, 0));
             return std::string();
         })},
        {"/resend", "N", "upload the failed attachment #N again",
         [cellOf](const std::string& rest) {
             std::string problem;
             auto cell = cellOf(rest, problem);
             std::shared_ptr<Button> button;
             if (auto file = std::dynamic_pointer_cast<ConversationCellFIleForLoginUser>(cell)) button = file->buttonResend.lock();
             if (auto image = std::dynamic_pointer_cast<ConversationCellImageLoginUser>(cell)) button = image->buttonReupload.lock();
             if (!cell) return problem;
             if (!button || button->isHidden()) return "#" + rest + " has nothing to upload again";
             button->simulateTap();
             return std::string();
         }},
        {"/close", "", "close the preview or screen shown over the chat",
         needsChat([this](ChatViewController& chat, const std::string&) {
             auto shown = chat.presentedViewController();
             if (!shown) return std::string("nothing is shown over the chat");
             shown->dismiss(true);
             // Done when the screen has gone: the chat presents nothing else while one is leaving.
             host_.loop().runUntil([&] { return chat.presentedViewController() == nullptr; }, closeSeconds);
             return std::string();
         })},
        {"/rate", "N [FEEDBACK]", "on the rating screen: give N stars (1-5) with an optional line, and submit",
         [this](const std::string& rest) {
             auto rate = presented<RateUsVC>(host_.chatScreen());
             if (!rate) return std::string("the rating screen is not shown");
             const auto parsed = numberAndRest(rest);
             if (!parsed || parsed->first < 1 || parsed->first > 5) return std::string("/rate takes 1 to 5 stars");
             if (auto stars = rate->ratingView.lock()) stars->touch(parsed->first - 0.5);
             if (auto field = rate->txtFieldFeedback.lock(); field && !parsed->second.empty()) {
                 field->userBeginsEditing();
                 field->userTypes(parsed->second);
             }
             if (auto submit = rate->buttonSubmit.lock()) submit->simulateTap();
             return std::string();
         }},
        {"/skip", "", "on the rating screen: skip the rating",
         [this](const std::string&) {
             auto rate = presented<RateUsVC>(host_.chatScreen());
             if (!rate) return std::string("the rating screen is not shown");
             if (auto skip = rate->buttonSkip.lock()) skip->simulateTap();
             return std::string();
         }},
        {"/tap", "TITLE", "tap the button TITLE of the alert or sheet on show",
         [this](const std::string& rest) {
             auto alert = presented<AlertController>(host_.chatScreen());
             if (!alert) return std::string("no alert is shown");
             return alert->tap(rest) ? std::string() : "the alert has no button \"" + rest + "\"";
         }},
        {"/topic", "N", "choose topic N of the topics menu",
         needsChat([](ChatViewController& chat, const std::string& rest) {
             auto topics = chat.uiCvTopics.lock();
             const auto parsed = numberAndRest(rest);
             if (!topics || !parsed || parsed->first < 1 || parsed->first > topics->numberOfItems(0))
                 return "no topic " + rest;
             topics->userSelectsItem(IndexPath(parsed->first - 1, 0));
             return std::string();
         })},
        {"/attach", "PATH...", "attach documents: the attachment sheet's Documents, the preview, Send",
         [this](const std::string& rest) {
             std::vector<std::filesystem::path> paths;
             std::istringstream words(rest);
             for (std::string word; words >> word;) paths.push_back(word);
             if (paths.empty()) return std::string("/attach takes one or more paths");
             return attachDocuments(host_, paths);
         }},
        {"/photo", "PATH [CAPTION]", "attach a photo: the attachment sheet's Photos, the preview with the caption, Send",
         [this](const std::string& rest) {
             const auto space = rest.find(' ');
             if (rest.empty()) return std::string("/photo takes a path");
             return attachPhoto(host_, rest.substr(0, space), space == std::string::npos ? "" : trimmed(rest.substr(space)));
         }},
        {"/record", "SECONDS", "record a voice message for SECONDS (a tone where there is no microphone) and send it",
         [this](const std::string& rest) {
             const auto seconds = number(rest);
             if (!seconds || *seconds < 1 || *seconds > 600) return std::string("/record takes 1 to 600 seconds");
             return recordVoiceMessage(host_, *seconds);
         }},
        {"/agent", "TEXT", "the agent writes TEXT", [this](const std::string& rest) {
             return rest.empty() ? std::string("/agent takes a text") : "agent message: " + agent_.agentMessage(rest);
         }},
        {"/agent-file", "PATH [CAPTION]", "the agent sends the file at PATH (chat server inside the demo only)",
         [this](const std::string& rest) {
             const auto space = rest.find(' ');
             if (rest.empty()) return std::string("/agent-file takes a path");
             return "agent file: " + host_.sendAgentFile(rest.substr(0, space),
                                                         space == std::string::npos ? "" : trimmed(rest.substr(space)));
         }},
        {"/agent-voice", "SECONDS", "the agent sends a voice message of SECONDS (chat server inside the demo only)",
         [this](const std::string& rest) {
             const auto seconds = number(rest);
             if (!seconds || *seconds < 1 || *seconds > 600) return std::string("/agent-voice takes 1 to 600 seconds");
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
             host_.signOut();
             return std::string("signed out");
         }},
        {"/chat", "", "the host opens the chat screen again", [this](const std::string&) {
             host_.presentChat();
             return std::string();
         }},
        {"/wait", "SECONDS", "let the demo run for SECONDS", [this](const std::string& rest) { return waitSeconds(rest); }},
        {"/wait-for", "TEXT SECONDS", "let the demo run until the screen shows TEXT, at most SECONDS",
         [this](const std::string& rest) { return waitFor(rest); }},
        {"/help", "", "list the commands", [this](const std::string&) { return helpText(); }},
        {"/quit", "", "end the demo", [this](const std::string&) {
             quit_ = true;
             return std::string("bye");
         }},
    };
}

std::string Commands::helpText() const {
    std::ostringstream text;
    text << "Type a line and press Enter to send it as the customer. Messages are numbered #N on the left.\n";
    for (const auto& command : commands_) {
        const auto usage = command.name + (command.arguments.empty() ? "" : " " + command.arguments);
        char line[160];
        std::snprintf(line, sizeof line, "  %-24s %s\n", usage.c_str(), command.meaning.c_str());
        text << line;
    }
    return text.str();
}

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

std::string Commands::waitSeconds(const std::string& rest) {
    const auto seconds = number(rest);
    if (!seconds || *seconds > longestWait) return "/wait takes seconds, up to 600";
    host_.loop().runUntil([] { return false; }, *seconds);
    return {};
}

std::string Commands::waitFor(const std::string& rest) {
    // The text may hold spaces; the seconds are the last word.
    const auto space = rest.rfind(' ');
    const auto seconds = space == std::string::npos ? std::nullopt : number(rest.substr(space + 1));
    if (!seconds || *seconds > longestWait) return "/wait-for takes a text and seconds, up to 600";
    const auto text = trimmed(rest.substr(0, space));
    const bool shown = host_.loop().runUntil(
        [&] { return screenText(host_.chatScreen()).find(text) != std::string::npos; }, *seconds);
    if (shown) return {};
    ++failedWaits_;
    return "TIMED OUT waiting " + rest.substr(space + 1) + " s for \"" + text + "\"";
}

} // namespace zorvane::demo
