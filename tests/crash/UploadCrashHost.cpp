// A host application that embeds the widget and attaches <count> documents of its own (CrashDocuments.h)
// through the chat screen as a person does: the paper-clip, the sheet's "Documents", the document picker
// over a folder the host writes them into, and the preview's Send. It is killed at any moment and started
// again by the upload crash test. Each start first taps the resend button of every drawn document cell
// that shows its failure, and waits for every document the widget holds to be delivered. The host keeps its own
// list of the documents whose Send returned (written once the tap has returned, so it outlives a kill): such a
// document must be held by the widget (a row on its screen, or its unsent queue) on every later start, and one
// it holds nowhere was lost, which ends the host with "lost NAME" and exit 3. A document that never reached a
// Send is picked (again).
//
//   zorvane_upload_crash_host --server URL --documents DIR --channel ID --count N --files DIR [--kind voice]
//
// With "--kind voice" it sends N voice messages instead, each a recording of a one-second tone made through the
// microphone button and sent with the recording panel's Send, and resends the failed voice cells likewise; its
// list of sent messages holds the recordings' names, and its lines are "recorded", "sent NAME", "shown NAME",
// "resent NAME", "delivered NAME" and the rows at the end.
//
// Its progress lines (CrashHostSupport.h): "started", "online", "resent NAME", "attach N..M" (the
// paper-clip is tapped), "picker", "picked N..M", "preview", "sent N..M" (the preview's Send is tapped),
// "shown N..M" (their rows show), "uploaded NAME" (an upload seen running has ended and the row is not
// failed), "delivered NAME" (for what was not delivered at the run's start), at the end one "row ID STATE NAME" per row the screen shows (newest first; STATE is
// "failed", "sending" or "sent") and "done". Exit 0 after "done"; 2 when a wait ran out; 3 when a sent document
// was lost ("lost NAME").

#include "crash/CrashDocuments.h"
#include "crash/CrashHostSupport.h"

#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "chat/UploadsInFlight.h"
#include "platform/media/CaptureSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/FolderPickerBackend.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include <unistd.h>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

// Taps of one row's resend before the host gives up on it.
constexpr int resendLimit = 6;
// Rounds of settling (a wait, then resends) before the host gives up.
constexpr int settleRounds = 12;

std::string rangeText(const std::vector<int>& documents) {
    return std::to_string(documents.front()) + ".." + std::to_string(documents.back());
}

class UploadHost final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        if (options_.files.empty()) giveUp("a folder for the documents (--files)");
        if (options_.kind == "voice") return runVoice();
        writeDocuments();
        PickerBackend::install(std::make_shared<FolderPickerBackend>(picks()));
        launch();
        // What an earlier run saw delivered is not reported again.
        for (const auto& row : screen_->conversationArrayList)
            if (documentOf(row.content) && row.id != 0 && row.isFailed != true) delivered_.insert(*row.content);
        progress("started");
        // What the widget accepted before a kill is still there: a lost send fails the test.
        const auto held = heldDocuments();
        for (int n : sentDocuments())
            if (!held.contains(n)) {
                progress("lost " + crashdocuments::nameOf(n));
                std::exit(3);
            }
        wait([&] { return online(); }, "the hub connection");
        progress("online");
        for (;;) {
            settle();
            const auto left = unaccepted();
            if (left.empty()) break;
            // One to three documents a pick, as they come.
            const auto take = std::min<std::size_t>(left.size(), 1 + static_cast<std::size_t>(left.front() % 3));
            attach({left.begin(), left.begin() + static_cast<std::ptrdiff_t>(take)});
        }
        waitForTheStore();
        finish([](const ConversationsByUUID& row) { return std::to_string(row.id) + " " + stateOf(row) + " " + row.content.value_or(""); });
        return EXIT_SUCCESS;
    }

  private:
    template <class Cell> bool anyFailureShown() const {
        for (std::size_t i = 0; i < screen_->conversationArrayList.size(); ++i)
            if (showsFailure<Cell>(i)) return true;
        return false;
    }

    // Taps the resend of every cell drawn failed, each as it is drawn: the table reuses cells as it scrolls.
    template <class Cell> void resendFailed() {
        for (std::size_t i = 0; i < screen_->conversationArrayList.size(); ++i) {
            if (!showsFailure<Cell>(i)) continue;
            const auto cell = drawnCell<Cell>(i);
            const auto name = screen_->conversationArrayList[i].content.value_or("");
            if (++resends_[name] > resendLimit) giveUp("resending " + name);
            auto resend = cell->buttonResend.lock();
            if (!resend) giveUp("the resend button of " + name);
            resend->simulateTap();
            progress("resent " + name);
        }
        loop().runUntilIdle();
    }

    // Appends `line` to the host's list at `path`, on disk before the host goes on.
    static void appendLine(const std::filesystem::path& path, const std::string& line) {
        std::FILE* out = std::fopen(path.c_str(), "a");
        if (!out) giveUp("writing " + path.string());
        std::fprintf(out, "%s\n", line.c_str());
        std::fflush(out);
        ::fsync(::fileno(out));
        std::fclose(out);
    }

    // ---- voice messages ----

    int runVoice() {
        std::filesystem::create_directories(options_.files);
        CaptureSource::installFactory([] { return std::make_shared<ToneCaptureSource>(1.0); });
        launch();
        for (const auto& row : screen_->conversationArrayList)
            if (isVoice(row) && row.id != 0 && row.isFailed != true) delivered_.insert(row.content.value_or(""));
        progress("started");
        // Every recording whose Send returned before a kill is still there: a lost send fails the test.
        const auto held = heldVoices();
        for (const auto& name : sentVoices())
            if (!held.contains(name)) {
                progress("lost " + name);
                std::exit(3);
            }
        wait([&] { return online(); }, "the hub connection");
        progress("online");
        for (;;) {
            settleVoices();
            if (static_cast<int>(heldVoices().size()) >= options_.count) break;
            recordAndSend();
        }
        waitForTheStore();
        finish([](const ConversationsByUUID& row) {
            return std::to_string(row.id) + " " + stateOf(row) + " " + row.content.value_or("");
        });
        return EXIT_SUCCESS;
    }

    static bool isVoice(const ConversationsByUUID& row) {
        return row.isFromWidget == true && row.type == "file" && row.content.value_or("").starts_with("recording_");
    }

    // The recordings the widget holds: in its store (a row stored at Send shows only once read).
    std::set<std::string> heldVoices() const {
        std::set<std::string> held;
        for (const auto& row : store().getAllConversation(screen_->conversationUuID))
            if (isVoice(row)) held.insert(row.content.value_or(""));
        return held;
    }

    std::filesystem::path sentVoiceList() const { return std::filesystem::path(options_.files) / "sent-voices"; }
    std::set<std::string> sentVoices() const {
        std::set<std::string> sent;
        std::ifstream in(sentVoiceList());
        for (std::string name; std::getline(in, name);)
            if (!name.empty()) sent.insert(name);
        return sent;
    }
    // The microphone button, a recording of the tone to its end, and the panel's Send.
    void recordAndSend() {
        const auto before = heldVoices();
        const auto send = recordTheTone();
        progress("recorded");
        send->simulateTap();
        // The Send has returned: from here on the widget answers for the recording.
        std::string name;
        for (const auto& held : heldVoices())
            if (!before.contains(held)) name = held;
        if (name.empty()) giveUp("the row of the recording just sent");
        appendLine(sentVoiceList(), name);
        progress("sent " + name);
        wait(
            [&] {
                return std::any_of(screen_->conversationArrayList.begin(), screen_->conversationArrayList.end(),
                                   [&](const ConversationsByUUID& row) { return row.content == name; });
            },
            "the row of " + name);
        progress("shown " + name);
    }

    // Until every voice row is delivered: the resend of each voice cell drawn failed is tapped.
    void settleVoices() {
        const auto allDelivered = [&] {
            return std::all_of(screen_->conversationArrayList.begin(), screen_->conversationArrayList.end(),
                               [&](const ConversationsByUUID& row) {
                                   return !isVoice(row) || (row.id != 0 && row.isFailed != true);
                               });
        };
        for (int round = 0; round < settleRounds; ++round) {
            wait(
                [&] {
                    for (const auto& row : screen_->conversationArrayList)
                        if (isVoice(row) && row.id != 0 && row.isFailed != true &&
                            delivered_.insert(row.content.value_or("")).second)
                            progress("delivered " + row.content.value_or(""));
                    return allDelivered() || anyFailureShown<AudioPlayerTVCell>();
                },
                "the voice messages to be delivered or fail");
            if (allDelivered()) return;
            resendFailed<AudioPlayerTVCell>();
        }
        giveUp("settling the voice messages");
    }

    // ---- documents ----

    std::filesystem::path picks() const { return std::filesystem::path(options_.files) / "picks"; }

    static std::string stateOf(const ConversationsByUUID& row) {
        if (row.isFailed == true) return "failed";
        return row.id == 0 ? "sending" : "sent";
    }

    // The documents, whole, in the folder the picker offers: each is written beside it and moved in, so that
    // a kill never leaves a part of one on offer. Their pick copies go to a temporary folder of the host's.
    void writeDocuments() {
        const auto temporary = std::filesystem::path(options_.files) / "tmp";
        std::filesystem::create_directories(picks());
        std::filesystem::create_directories(temporary);
        ::setenv("TMPDIR", temporary.c_str(), 1);
        for (int n = 1; n <= options_.count; ++n) {
            const auto content = crashdocuments::contentOf(n);
            const auto target = picks() / crashdocuments::nameOf(n);
            std::error_code error;
            if (std::filesystem::file_size(target, error) == content.size() && !error) continue;
            const auto part = temporary / (crashdocuments::nameOf(n) + ".part");
            std::ofstream(part, std::ios::binary | std::ios::trunc) << content;
            std::filesystem::rename(part, target);
        }
    }

    std::optional<int> documentOf(const std::optional<std::string>& name) const {
        for (int n = 1; n <= options_.count; ++n)
            if (name == crashdocuments::nameOf(n)) return n;
        return std::nullopt;
    }

    // The documents a row of the screen or the widget's unsent queue holds.
    std::set<int> heldDocuments() const {
        std::set<int> held;
        for (const auto& row : screen_->conversationArrayList)
            if (const auto n = documentOf(row.content)) held.insert(*n);
        for (const auto& queued : store().getAllUnSendNewChats())
            if (const auto n = documentOf(queued.message)) held.insert(*n);
        return held;
    }

    // The host's own record of the documents whose Send returned, one number a line.
    std::filesystem::path sentList() const { return std::filesystem::path(options_.files) / "sent"; }
    std::set<int> sentDocuments() const {
        std::set<int> sent;
        std::ifstream in(sentList());
        for (int n; in >> n;) sent.insert(n);
        return sent;
    }
    void recordSent(const std::vector<int>& documents) const {
        for (int n : documents) appendLine(sentList(), std::to_string(n));
    }

    // The documents never sent: the widget holds none of them, and none is on the host's list.
    std::vector<int> unaccepted() const {
        const auto held = heldDocuments();
        const auto sent = sentDocuments();
        std::vector<int> left;
        for (int n = 1; n <= options_.count; ++n)
            if (!held.contains(n) && !sent.contains(n)) left.push_back(n);
        return left;
    }

    // Until the store holds what the screen shows: nothing queued or under way, and each delivered row under
    // the server's id. The server's copy of an attachment is written on a worker after the row shows it, and a
    // host that ends sooner leaves that write to the next start.
    void waitForTheStore() {
        wait([&] { return store().getAllUnSendNewChats().empty(); }, "the queue to empty");
        wait([&] { return store().getUploadsInFlight(screen_->conversationUuID).empty(); }, "the uploads to end");
        wait([&] {
            return std::all_of(screen_->conversationArrayList.begin(), screen_->conversationArrayList.end(),
                               [&](const ConversationsByUUID& row) { return row.id == 0 || store().chechIfMessageExist(row.id); });
        }, "the store to keep the server's copies");
    }

    // Every document row has the server's id and is not failed.
    bool allDelivered() const {
        return std::all_of(screen_->conversationArrayList.begin(), screen_->conversationArrayList.end(),
                           [&](const ConversationsByUUID& row) {
                               return !documentOf(row.content) || (row.id != 0 && row.isFailed != true);
                           });
    }

    // Until every document row is delivered: the resend of each row drawn failed is tapped.
    void settle() {
        for (int round = 0; round < settleRounds; ++round) {
            const auto delivered = [&] {
                for (const auto& row : screen_->conversationArrayList) {
                    if (!documentOf(row.content)) continue;
                    const auto name = row.content.value_or("");
                    const auto id = row.tempChatId.value_or("");
                    // The moment an upload this run saw running has ended: its file message is on its way.
                    if (UploadsInFlight::current()->isRunning(id)) uploading_.insert(id);
                    else if (row.isFailed != true && uploading_.erase(id) > 0) progress("uploaded " + name);
                    if (row.id != 0 && row.isFailed != true && delivered_.insert(name).second)
                        progress("delivered " + name);
                }
                return allDelivered();
            };
            wait([&] { return delivered() || anyFailureShown<ConversationCellFIleForLoginUser>(); },
                 "the documents to be delivered or fail");
            if (allDelivered()) return;
            resendFailed<ConversationCellFIleForLoginUser>();
        }
        giveUp("settling the documents");
    }

    // The paper-clip, "Documents", the documents in the picker, the preview's Send.
    void attach(const std::vector<int>& documents) {
        std::vector<std::string> names;
        for (int n : documents) names.push_back(crashdocuments::nameOf(n));
        const auto range = rangeText(documents);
        const auto send = pickDocuments(names, [&](std::string_view stage) {
            progress(stage == "attach" || stage == "picked" ? std::string(stage) + " " + range : std::string(stage));
        });
        send->simulateTap();
        // The Send has returned: from here on the widget answers for these documents.
        recordSent(documents);
        progress("sent " + rangeText(documents));
        wait(
            [&] {
                std::set<int> shown;
                for (const auto& row : screen_->conversationArrayList)
                    if (const auto n = documentOf(row.content)) shown.insert(*n);
                return std::all_of(documents.begin(), documents.end(), [&](int n) { return shown.contains(n); });
            },
            "the rows of " + rangeText(documents));
        progress("shown " + rangeText(documents));
    }

    void reportWaiting() override {
        for (const auto& row : screen_->conversationArrayList)
            if (documentOf(row.content) && (row.id == 0 || row.isFailed == true))
                progress("waiting row: " + stateOf(row) + " " + row.content.value_or(""));
        for (const auto& queued : store().getAllUnSendNewChats()) progress("queued: " + queued.message.value_or(""));
        for (const auto& id : store().getUploadsInFlight(screen_->conversationUuID))
            progress("upload in flight: " + id + (UploadsInFlight::current()->isRunning(id) ? " (running)" : ""));
    }

    std::map<std::string, int> resends_;
    // The documents reported delivered, and the provisional ids of the uploads seen running.
    std::set<std::string> delivered_;
    std::set<std::string> uploading_;
};

} // namespace

int main(int argc, char** argv) {
    UploadHost host(parse(argc, argv));
    return host.run();
}
