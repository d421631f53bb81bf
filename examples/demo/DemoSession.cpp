#include "DemoSession.h"

#include "Commands.h"
#include "DemoHost.h"
#include "Interrupt.h"
#include "LineInput.h"
#include "ScreenText.h"

#include "cells/MessageCellTexts.h"
#include "chat/ChatViewController.h"
#include "platform/hub/HubConnectionInterface.h"
#include "platform/hub/HubConnectionState.h"
#include "platform/runloop/MainLoop.h"

#include <chrono>
#include <iostream>
#include <string_view>

namespace zorvane::demo {
namespace {

// After each step the loop runs this long, so that what the step set off locally shows in the screen
// printed next; anything that needs the network is waited for with /wait-for.
constexpr double settleSeconds = 0.1;
// How long the chat may take to come online before the demo says so, when the chat knows no reason yet.
constexpr double startUpSeconds = 10;
// How often a live demo looks for a line or a changed screen, and how often at most it prints a screen that
// changed by itself (a playing voice message changes it ten times a second).
constexpr double pollSeconds = 0.1;
constexpr auto reprintInterval = std::chrono::seconds(1);

bool isOnline(const std::shared_ptr<ChatViewController>& chat) {
    return chat && chat->chatHubConnection && chat->chatHubConnection->state() == HubConnectionState::connected &&
           !chat->lblCompanyName.expired();
}

} // namespace

void DemoSession::printIntroduction() {
    const auto data = host_.options().dataDirectory.string();
    input_.print("Zorvane demo: the chat widget of a host application, shown as text.\n"
                 "Chat server: " + host_.serverRoot() + (host_.hasEmbeddedServer() ? " (inside the demo)" : "") +
                 (host_.portNotice().empty() ? "" : "\n" + host_.portNotice()) + "\nData folder: " + data +
                 "\nTo start over, end the demo with /quit and remove the data folder (rm -r '" + data +
                 "'), or start it with --data and a new folder.\n\n" + commands_.helpText() + "\n");
}

std::string DemoSession::notOnlineText(const ChatViewController& chat) const {
    const auto& options = host_.options();
    const auto server = host_.serverRoot();
    const auto log = options.verbose ? std::string("the log lines above")
                                     : (options.dataDirectory / "widget.log").string();
    const std::string retries =
        " The chat shows \"Reconnecting..\" and tries again on its own, at a slowing pace.";
    const auto reason = chat.offlineReason();
    if (!reason)
        return "The chat has not come online within " + std::to_string(static_cast<int>(startUpSeconds)) +
               " s." + retries + " More in " + log + "\n";
    const auto words = withoutFinalStops(visibleText(reason->words, false));
    switch (reason->kind) {
    case OfflineReason::Kind::unreachable:
        return "Nothing answers at " + server + ": no chat server runs there, or the address is wrong (" +
               words + ")." + retries + "\n";
    case OfflineReason::Kind::refused:
        // A status is the system's word for the answer; anything else is what the server said.
        return "The chat server at " + server + " refuses the chat on channel " +
               visibleText(options.channelId, false) + ": " + (reason->status ? words : "\"" + words + "\"") +
               "." + retries + "\n";
    case OfflineReason::Kind::serverFailing:
        return "The chat server at " + server +
               " is failing (the fault is the server's, not the channel's): " + words + "." + retries + "\n";
    case OfflineReason::Kind::notHttp:
        return "Something answers at " + server +
               ", but not as an HTTP server does, so it is no chat server (" + words +
               "). Is the port right?" + retries + "\n";
    case OfflineReason::Kind::notTls: {
        // Said only of an https address: the same address over http is what is most likely meant.
        const std::string_view secure = "https://";
        const auto plain = server.starts_with(secure) ? "http://" + server.substr(secure.size()) : server;
        return "Something answers at " + server + ", but not in TLS, as an https address asks (" + words +
               "). Is " + plain + " meant?" + retries + "\n";
    }
    case OfflineReason::Kind::hubUnavailable:
        return "The chat server at " + server +
               " answers, but its hub (the live connection) cannot be opened: " + words + "." + retries +
               " More in " + log + "\n";
    case OfflineReason::Kind::notAnswering:
        return "Something at " + server + " takes the chat's requests but does not answer them: " + words +
               "." + retries + "\n";
    case OfflineReason::Kind::unreadableReply:
        return "The server at " + server + " answers, but not as a chat server does: " + words + "." +
               retries + " More in " + log + "\n";
    case OfflineReason::Kind::wrongAddress:
        return "The chat server's address " + server + " is not right: " + words +
               (words.ends_with('?') ? "" : ".") + retries + "\n";
    }
    return {};
}

void DemoSession::sayWhyNotOnline() {
    auto chat = host_.chatScreen();
    if (!chat) return;
    const double now = host_.loop().clock().uptime();
    if (chat != watched_.lock()) {
        watched_ = chat;
        watchedSince_ = now;
        cameOnline_ = false;
        saidReason_.reset();
    }
    if (cameOnline_ || (cameOnline_ = isOnline(chat))) return;
    const auto reason = chat->offlineReason();
    if (!reason && now - watchedSince_ < startUpSeconds) return;
    const int kind = reason ? static_cast<int>(reason->kind) : -1;
    if (saidReason_ == kind) return;
    saidReason_ = kind;
    input_.print(notOnlineText(*chat));
}

void DemoSession::printRatingsNotSent() {
    auto chat = host_.chatScreen();
    if (!chat) return;
    // The chat takes the stars of a rating it dropped off its row; the reason is said here, once.
    for (const auto& dropped : chat->takeRatingsNotSent()) {
        const auto shownAt = messageTimeText(ConversationsByUUID{.timestamp = dropped.resolvedAt});
        input_.print("Your rating of the resolution at " + (shownAt.empty() ? dropped.resolvedAt : shownAt) +
                     " was not sent: " + dropped.why + ".\n");
    }
}

void DemoSession::printScreen() {
    shown_ = screenText(host_.chatScreen());
    printedAt_ = std::chrono::steady_clock::now();
    input_.print("-----------------------------------------------------------------------\n" + shown_);
}

void DemoSession::printScreenIfChanged() {
    if (screenText(host_.chatScreen()) != shown_) printScreen();
}

int DemoSession::run() {
    printIntroduction();
    auto& loop = host_.loop();
    // The screen shows at once, while the chat connects; why it is not online is said once the chat knows.
    loop.runUntil([] { return false; }, settleSeconds);
    if (auto chat = host_.chatScreen(); chat && !isOnline(chat) && !chat->offlineReason())
        input_.print("The chat is connecting to the chat server at " + host_.serverRoot() + "...\n");
    sayWhyNotOnline();
    printScreen();
    // A transcript's steps count on the chat being online, as a person sees it come before typing: the first
    // one waits until it is, or until the demo has said why it is not.
    if (!live_)
        loop.runUntil(
            [&] {
                sayWhyNotOnline();
                return cameOnline_ || saidReason_ || interruptRequested();
            },
            startUpSeconds + settleSeconds);
    // A command that runs for a while (a recording) shows the screen as it changes meanwhile.
    commands_.setProgress([this] {
        if (live_) printScreenIfChanged();
        else printScreen();
    });
    while (!commands_.quitRequested() && !interruptRequested()) {
        input_.poll();
        auto line = input_.take();
        if (!line) {
            if (input_.finished()) break;
            loop.runUntil(
                [&] {
                    input_.poll();
                    return input_.hasLine() || input_.finished() || interruptRequested();
                },
                pollSeconds);
            if (const auto outcomes = commands_.resendOutcomes(); !outcomes.empty()) input_.print(outcomes);
            printRatingsNotSent();
            sayWhyNotOnline();
            // Waiting for a line (at a terminal, or from a pipe), the screen is shown again as it changes.
            if (std::chrono::steady_clock::now() - printedAt_ >= reprintInterval) printScreenIfChanged();
            continue;
        }
        if (!live_) {
            // A script's blank lines and "#" lines are for its reader.
            if (line->find_first_not_of(" \t\r") == std::string::npos || line->starts_with('#')) continue;
            input_.print("\n>>> " + visibleText(*line) + '\n');
        }
        const auto answer = visibleText(commands_.run(*line));
        if (!answer.empty()) input_.print(answer + (answer.ends_with('\n') ? "" : "\n"));
        if (commands_.quitRequested() || interruptRequested()) break;
        loop.runUntil([] { return false; }, settleSeconds);
        if (const auto outcomes = commands_.resendOutcomes(); !outcomes.empty()) input_.print(outcomes);
        printRatingsNotSent();
        sayWhyNotOnline();
        // A transcript shows the screen after every step; a person sees it again only when it changed.
        if (live_) printScreenIfChanged();
        else printScreen();
        // What a script does next counts on what it waited for: it ends at the first wait that timed out.
        if (!live_ && commands_.failedWaits() > 0) {
            input_.print("The script ends here, with status 1: what it waited for did not show.\n");
            break;
        }
    }
    // Ctrl-C: the line being typed is dropped, and the terminal is handed back on a line of its own.
    if (interruptRequested()) input_.stopEditing();
    return commands_.failedWaits() > 0 ? 1 : 0;
}

} // namespace zorvane::demo
