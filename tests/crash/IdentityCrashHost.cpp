// A host application that embeds the widget for one customer at a time, for the crash tests of whose the
// store is. With --kind forced-log-out it presents the chat, writes a text (which the test's server leaves
// unanswered, so that it stays queued), fills its disk and waits for the server to log the customer out; the
// test kills it then. With --kind visitor-then-quit (or visitor-then-kill) it presents the chat with no
// address and the visitor writes (the text is stored); it fills its disk, presents the chat for --email, and
// that customer writes until the text is delivered; then it quits (or waits for the test to kill it), the
// disk still full; visitor-then-heal gives the disk room first, and waits; visitor-opens-then-quit is
// visitor-then-quit where the visitor only opens the chat. With --kind killed-at-save the visitor writes, on
// a disk with room, and the host kills itself (SIGKILL) at the --count-th save of its settings while it
// presents the chat for --email; killed-on-return kills it as soon as that presentation returns. With --kind
// open it presents the chat and reports what the customer is shown; with --kind write the customer writes
// first ("Opened by ADDRESS"), until the text is delivered, and with write-and-resend also taps the resend of
// the visitor's failed text, as drawn, until it is delivered. With --kind queued-then-log-out-folder (or
// -store) the customer writes a text the test's server leaves unanswered, so that it stays queued; then the
// documents folder (or the store file alone) is made read-only, the customer is logged out, and the host
// quits, leaving the disk refusing for the test to give back; queued-then-quit-folder (or -store) quits
// without the log-out. With --kind refused-log-out-settings (or -documents) the customer writes until the
// text is delivered; then the settings folder (or the documents folder alone) is made read-only, the customer
// is logged out, and the next customer (next.customer@example.test) is presented and writes until delivered;
// the host quits, leaving the disk refusing; refused-log-out-downloads is refused-log-out-documents where the
// customer first opens the document the test's agent sends once the text is delivered, and the refusal takes
// every folder under the downloads folder too (the opened copy stays). With --kind killed-at-log-out the
// customer writes until the text is delivered and is logged out, and the host kills itself (SIGKILL) at the
// first save of its settings the log-out makes. With --kind notification the chat is opened as from a
// notification, for whoever the settings name, and the text "Opened from a notification" is typed; the run
// reports as open does.
//
//   zorvane_identity_crash_host --server URL --documents DIR --channel ID --email ADDRESS --kind KIND
//       [--count N] [--settings DIR]
//
// Progress lines (CrashHostSupport.h): "online"; for forced-log-out "queued", "disk full" and "logged out";
// for the queued kinds "queued CONVERSATION", "refused", "logged out" (with the log-out) and "quitting";
// for the refused-log-out kinds "delivered", "document opened" (for -downloads), "refused", "logged out",
// "next delivered" and "quitting";
// for the visitor kinds "visitor wrote" (or "visitor opened"), "disk full", "delivered", "room" (when healed)
// and "quitting" (or "waiting"); for the killed kinds "visitor wrote", then "killed at save N: save of KEYS"
// (or "synchronize of KEYS"), KEYS being what it would have changed, or "killed on return"; for open and
// write "opened", one "row ID STATE TEXT" per row the screen shows (newest first; STATE is "failed",
// "sending" or "sent") and "done". Every message the widget sends on its hub connections is reported as it
// goes, with the conversation and customer ids it carries: "sent ADDRESS|TEXT|CONVERSATION|CUSTOMER".
// For killed-at-log-out: "delivered", then "killed at save 1: ..." as for the killed kinds. For notification:
// "online" once the chat has joined, or "offline WHY" when it has not within 10 s; once the text is typed,
// where it shows no row, "said TEXT" for each text the screen shows anew (a toast's); then as for open.
//
// The kinds that leave files unsent and change owners after: with --kind leave-unsent-files a visitor writes
// "Left by the visitor", which the server leaves unanswered (the test has it hold and ignore texts), records a voice
// message and sends document --count (CrashDocuments.h, picked from --files), neither read by the widget before
// the host kills itself ("left files"). With --kind cut-sign-in the chat is presented for --email; with
// cut-log-out it is presented for --email, who then logs out; with cut-another-customer it is presented for
// --email and then for --next; with cut-notification it is opened from a notification. Each step the change of
// owner takes on disk after the first presentation is reported ("step NAME"), and the host kills itself right
// after the --count-th ("cut after N: NAME"), or as the change returns, when it took fewer ("uncut after N
// steps"). With --kind documents-refused-at-sign-in (or recordings- or outgoing-refused-at-sign-in, or
// settings-refused-at-sign-in) the documents folder (or the recordings or outgoing folder in it, or the settings
// folder --settings with its files) refuses from before the chat is presented for --email; with
// store-refused-at-log-out the chat is presented for --email, the store file and the settings folder
// (--settings) refuse and the customer logs out; with documents-refused-at-log-out-then-next the documents
// folder refuses, the customer logs out and --next is presented: each quits ("refused", "quitting"), leaving
// the disk refusing for the test to give back. With --kind resend-left-files (or
// resend-left-files-from-a-notification) the chat is opened for --email (or from a notification), says whom it
// acts for ("acting for ADDRESS kept", or "withheld" where the store is kept from it), taps the resend of each
// file row of the customer's drawn failed, once, waits for the left text's answer where it is shown, and reports
// each such row and the text's ("left ID STATE NAME", ID its provisional id) and "done"; each file message sent
// is reported as it goes: "file sent ID|STORED-NAME|ADDRESS".

#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "chat/UploadsInFlight.h"
#include "crash/CrashDocuments.h"
#include "crash/CrashHostSupport.h"
#include "entry/CustomUserDefaultChat.h"
#include "entry/StoreHandover.h"
#include "entry/WidgetFiles.h"
#include "platform/media/CaptureSource.h"
#include "platform/runloop/Executor.h"
#include "platform/runloop/ManualExecutor.h"
#include "platform/ui/FolderPickerBackend.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "scenarios/ScreenDriver.h"
#include "support/ObservedHubConnection.h"
#include "support/ReadOnlyFolder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace zorvane;
using namespace zorvane::crashhost;

namespace {

// The text the visitor writes; the server refuses it for want of an address, and it stays stored as failed.
const std::string visitorText = "Written by the visitor";
// The text a visitor leaves queued before a change of owner.
const std::string leftText = "Left by the visitor";

// The host's settings file, with the process killed as it is about to keep them for the `killAt`-th time: the
// save or synchronize never reaches the file. 0 kills at none.
class KillingBackend final : public DefaultsBackend {
  public:
    KillingBackend(std::shared_ptr<DefaultsBackend> file, int killAt)
        : file_(std::move(file)), killAt_(killAt) {}

    DefaultsDictionary load() override { return kept_ = file_->load(); }
    Result<void> save(const DefaultsDictionary& values) override {
        killOrCount("save", values);
        return file_->save(values);
    }
    Result<void> synchronize(const DefaultsDictionary& values) override {
        killOrCount("synchronize", values);
        return file_->synchronize(values);
    }
    void discard() override { file_->discard(); }

  private:
    // Counts the save; the `killAt_`-th one kills the process before it reaches the file, saying first what
    // it would have changed.
    void killOrCount(const std::string& how, const DefaultsDictionary& values) {
        if (++saves_ == killAt_) {
            std::string changed;
            for (const auto& [key, value] : values)
                if (auto old = kept_.find(key); old == kept_.end() || old->second != value)
                    changed += " " + key;
            for (const auto& [key, value] : kept_)
                if (!values.contains(key)) changed += " -" + key;
            progress("killed at save " + std::to_string(saves_) + ": " + how + " of" +
                     (changed.empty() ? " nothing new" : changed));
            std::raise(SIGKILL);
        }
        kept_ = values;
    }

    std::shared_ptr<DefaultsBackend> file_;
    int killAt_;
    int saves_ = 0;
    DefaultsDictionary kept_;
};

class Host final : public CrashHost {
  public:
    using CrashHost::CrashHost;

    int run() {
        Kestrune::shared().setChatServices(
            ChatServices({.hubConnectionFactory = testing::ObservedHubConnection::factory(
                              [this](const std::string& method, const boost::json::array& arguments) {
                                  for (const auto& message : testing::sentMessages(method, arguments)) {
                                      progress("sent " + message.email + "|" + message.text + "|" +
                                               message.conversationUid + "|" +
                                               std::to_string(message.customerId));
                                      if (message.type != "file") {
                                          textsSent_.insert(message.tempChatId);
                                          continue;
                                      }
                                      progress("file sent " + message.tempChatId + "|" + message.documentName +
                                               "|" + message.email);
                                      filesSent_.insert(message.tempChatId);
                                  }
                              })}));
        if (options_.kind == "leave-unsent-files") return leaveUnsentFiles();
        if (options_.kind.starts_with("cut-")) return cutAChangeOfOwner();
        if (options_.kind.ends_with("-refused-at-sign-in")) return signInOnARefusingDisk();
        if (options_.kind.ends_with("-refused-at-log-out") || options_.kind.ends_with("-refused-at-log-out-then-next"))
            return logOutWhileTheStoreIsKept();
        if (options_.kind.starts_with("resend-left-files")) return resendLeftFiles();
        if (options_.kind.starts_with("visitor-")) return adoptOnAFullDisk();
        if (options_.kind == "killed-at-log-out") return killAtTheLogOut();
        if (options_.kind.starts_with("killed-")) return killWhilePresenting();
        if (options_.kind.starts_with("queued-then-")) return leaveQueuedOnARefusingDisk();
        if (options_.kind.starts_with("refused-log-out-")) return logOutOnARefusingDisk();
        if (options_.kind == "notification") return openFromANotification();
        const bool logsOut = options_.kind == "forced-log-out";
        // A customer the server holds no conversation of, with rows of their own stored, gets no page count
        // to wait for: the writer waits for the join instead.
        const bool writes = options_.kind.starts_with("write");
        launchOnline(!logsOut && !writes);
        if (logsOut) return logOutOnAFullDisk();
        if (writes) wait([&] { return screen_->isConversationOnline(); }, "the join");
        // What the join sends and brings has a moment to land.
        loop().runUntil([] { return false; }, 1.0);
        if (writes) writeUntilDelivered("Opened by " + options_.email);
        if (options_.kind == "write-and-resend") resendVisitorsText();
        progress("opened");
        finish([](const ConversationsByUUID& row) {
            const auto state = row.isFailed == true ? "failed" : row.id == 0 ? "sending" : "sent";
            return std::to_string(row.id) + " " + state + " " + row.content.value_or("");
        });
        return EXIT_SUCCESS;
    }

  private:
    // What the process's files could grow to before the disk was filled.
    rlimit room_{};
    // The executors whose jobs never run, kept with them.
    std::vector<std::shared_ptr<ManualExecutor>> parked_;
    // The provisional ids of the file messages sent.
    std::set<std::string> filesSent_;
    // Those of the texts sent.
    std::set<std::string> textsSent_;

    // The host ends, its screen closed.
    int quit() {
        progress("quitting");
        screen_->close();
        loop().runUntilIdle();
        return EXIT_SUCCESS;
    }

    // A row of `text` has the server's id and no failure.
    bool delivered(const std::string& text) const {
        return std::ranges::any_of(screen_->conversationArrayList, [&](const ConversationsByUUID& row) {
            return row.content == text && row.id != 0 && row.isFailed != true;
        });
    }

    // The customer writes `text`; it is delivered once the server's id is on its row.
    void writeUntilDelivered(const std::string& text) {
        type(text);
        wait([&] { return delivered(text); }, "the text to be delivered");
    }

    // The customer taps the resend button the visitor's failed text is drawn with, once.
    void resendVisitorsText() {
        if (!testing::ScreenDriver(*screen_).tapResend(visitorText))
            giveUp("the visitor's text drawn failed");
        loop().runUntilIdle();
        wait([&] { return delivered(visitorText); }, "the visitor's text to be delivered");
    }

    // The chat presented with no address; the visitor writes, unless `writes` is false, and the host says so
    // once it is stored (refused for want of an address, as failed), or once the chat is open on an empty
    // store.
    void openAsTheVisitor(bool writes) {
        options_.email = "";
        launchOnline(true);
        if (!writes) {
            if (!store().getAllConversation(screen_->conversationUuID).empty()) giveUp("an empty store");
            progress("visitor opened");
            return;
        }
        type(visitorText);
        wait(
            [&] {
                const auto rows = store().getAllConversation(screen_->conversationUuID);
                return std::ranges::any_of(rows, [&](const ConversationsByUUID& row) {
                    return row.content == visitorText && row.isFailed == true;
                });
            },
            "the visitor's text to be stored");
        progress("visitor wrote");
    }

    void presentFor(const std::string& customer) {
        Kestrune::shared().presentKestruneVC(root_, "Crash Tester", customer, "", "", "device-token-crash",
                                             options_.channel);
    }

    // Waits for the chat screen the last presentation made, and its hub connection.
    void waitForTheNewScreen() {
        auto& widget = Kestrune::shared();
        wait(
            [&] {
                auto live = widget.liveChatScreen();
                if (live == screen_ || !live || !live->isViewLoaded()) return false;
                screen_ = live;
                return true;
            },
            "the customer's chat screen");
        wait([&] { return online(); }, "the customer's hub connection");
    }

    // No file of the process grows from here on, the settings file and the store among them.
    void fillTheDiskAndSay() {
        room_ = fillTheDisk();
        progress("disk full");
    }

    int adoptOnAFullDisk() {
        const auto customer = options_.email;
        openAsTheVisitor(!options_.kind.starts_with("visitor-opens-"));
        fillTheDiskAndSay();
        presentFor(customer);
        waitForTheNewScreen();
        writeUntilDelivered("Written by " + customer);
        progress("delivered");
        if (options_.kind == "visitor-then-heal") {
            ::setrlimit(RLIMIT_FSIZE, &room_);
            progress("room");
        }
        if (!options_.kind.ends_with("-quit")) {
            progress("waiting");
            waitForTheKill();
        }
        return quit();
    }

    // The visitor writes; the customer presented next is presented until the kill, which must come.
    int killWhilePresenting() {
        const auto customer = options_.email;
        openAsTheVisitor(true);
        const bool onReturn = options_.kind == "killed-on-return";
        UserDefaults::standard().setBackend(std::make_shared<KillingBackend>(
            std::make_shared<FileDefaultsBackend>(options_.documents), onReturn ? 0 : options_.count));
        presentFor(customer);
        if (onReturn) {
            progress("killed on return");
            std::raise(SIGKILL);
        }
        waitForTheNewScreen();
        giveUp("save " + std::to_string(options_.count) + " of the presentation");
    }

    int leaveQueuedOnARefusingDisk() {
        launchOnline(false);
        wait([&] { return screen_->isConversationOnline(); }, "the join");
        type("Queued for " + options_.email);
        wait([&] { return !store().getAllUnSendNewChats().empty(); }, "the text to be queued");
        progress("queued " + screen_->conversationUuID);
        const std::filesystem::path documents(options_.documents);
        refuseForGood(options_.kind.ends_with("-folder") ? documents : documents / "Kestrune.db");
        if (options_.kind.starts_with("queued-then-log-out-")) {
            Kestrune::shared().logOutUser();
            progress("logged out");
        }
        return quit();
    }

    int logOutOnARefusingDisk() {
        launchOnline(false);
        wait([&] { return screen_->isConversationOnline(); }, "the join");
        writeUntilDelivered("Written by " + options_.email);
        progress("delivered");
        const bool settings = options_.kind.ends_with("-settings");
        if (settings && options_.settings.empty()) giveUp("a settings folder");
        std::vector<std::unique_ptr<testing::ReadOnlyFolder>> refusing;
        if (settings) {
            refusing.push_back(std::make_unique<testing::ReadOnlyFolder>(options_.settings));
        } else {
            const std::filesystem::path documents(options_.documents);
            std::vector<std::filesystem::path> folders{documents};
            if (options_.kind.ends_with("-downloads")) {
                openAgentsDocument();
                const auto downloads = documents / std::string(downloadsFolderName);
                folders.push_back(downloads);
                std::error_code error;
                for (std::filesystem::recursive_directory_iterator it(downloads, error), end;
                     !error && it != end; it.increment(error))
                    if (it->is_directory()) folders.push_back(it->path());
            }
            for (const auto& folder : folders)
                refusing.push_back(
                    std::make_unique<testing::ReadOnlyFolder>(folder, testing::ReadOnlyFolder::Alone{}));
        }
        for (const auto& folder : refusing) {
            if (!folder->made()) giveUp("a disk that refuses");
            folder->keep();
        }
        progress("refused");
        Kestrune::shared().logOutUser();
        progress("logged out");
        const std::string next = "next.customer@example.test";
        presentFor(next);
        waitForTheNewScreen();
        writeUntilDelivered("Written by " + next);
        progress("next delivered");
        return quit();
    }

    // The customer opens the first document the agent sends (fetched into the downloads folder), and closes
    // it.
    void openAgentsDocument() {
        std::optional<std::size_t> index;
        wait(
            [&] {
                index = std::nullopt;
                for (std::size_t i = 0; i < screen_->conversationArrayList.size(); ++i)
                    if (screen_->conversationArrayList[i].type == "file" &&
                        screen_->conversationArrayList[i].isFromWidget != true)
                        index = i;
                return index.has_value();
            },
            "the agent's document");
        screen_->chatTableView.lock()->userSelectsRow(IndexPath(static_cast<int>(*index), 0));
        wait(
            [&] {
                return std::dynamic_pointer_cast<PreviewController>(screen_->presentedViewController()) !=
                       nullptr;
            },
            "the document to be opened");
        screen_->dismiss(false);
        loop().runUntilIdle();
        progress("document opened");
    }

    int openFromANotification() {
        launch(true);
        // For a customer or for nobody, the chat joins on the host's channel.
        loop().runUntil([&] { return screen_->isConversationOnline(); }, 10.0);
        if (screen_->isConversationOnline()) {
            progress("online");
        } else {
            const auto why = screen_->offlineReason();
            progress("offline " + (why ? why->words : std::string("for no reason given")));
        }
        // What the join sends and brings has a moment to land.
        loop().runUntil([] { return false; }, 1.0);
        const std::string text = "Opened from a notification";
        const auto before = shownTexts();
        type(text);
        const auto shown = [&] {
            return std::ranges::any_of(screen_->conversationArrayList,
                                       [&](const ConversationsByUUID& row) { return row.content == text; });
        };
        if (shown()) {
            // Delivered where the chat acts for a customer; whatever becomes of it otherwise has a moment to
            // show.
            loop().runUntil(
                [&] {
                    return std::ranges::any_of(
                        screen_->conversationArrayList, [&](const ConversationsByUUID& row) {
                            return row.content == text && (row.id != 0 || row.isFailed == true);
                        });
                },
                5.0);
        } else {
            auto now = shownTexts();
            for (const auto& was : before)
                if (const auto at = now.find(was); at != now.end()) now.erase(at);
            for (const auto& said : now)
                progress("said " + said);
        }
        loop().runUntil([] { return false; }, 1.0);
        progress("opened");
        finish([](const ConversationsByUUID& row) {
            const auto state = row.isFailed == true ? "failed" : row.id == 0 ? "sending" : "sent";
            return std::to_string(row.id) + " " + state + " " + row.content.value_or("");
        });
        return EXIT_SUCCESS;
    }

    // Every text the screen's labels show, a toast's among them.
    std::multiset<std::string> shownTexts() const {
        std::multiset<std::string> texts;
        std::vector<std::shared_ptr<View>> views{screen_->view()};
        while (!views.empty()) {
            const auto view = std::move(views.back());
            views.pop_back();
            if (!view) continue;
            if (const auto* label = dynamic_cast<const Label*>(view.get()); label && label->text())
                texts.insert(*label->text());
            for (const auto& sub : view->subviews())
                views.push_back(sub);
        }
        return texts;
    }

    // `path` alone (a folder, or a file), or a folder `withItsFiles`, refuses every change from here on, also
    // after the host has ended: the test gives it back.
    void refuseForGood(const std::filesystem::path& path, bool withItsFiles = false) {
        std::optional<testing::ReadOnlyFolder> refusing;
        if (withItsFiles) refusing.emplace(path);
        else refusing.emplace(path, testing::ReadOnlyFolder::Alone{});
        if (!refusing->made()) giveUp("a disk that refuses");
        refusing->keep();
        progress("refused");
    }

    // Jobs given to the widget's workers from here on wait, never run: the files a Send hands them are never
    // read, as when the process ends first.
    void parkTheWorkers() {
        auto parked = std::make_shared<ManualExecutor>();
        (void)Executor::installWorkers(parked);
        parked_.push_back(std::move(parked));
    }

    // The visitor records a voice message and sends a document; the host ends before the widget reads either.
    int leaveUnsentFiles() {
        if (options_.files.empty()) giveUp("a folder for the document (--files)");
        const std::filesystem::path files(options_.files);
        const auto picks = files / "picks";
        std::filesystem::create_directories(picks);
        std::filesystem::create_directories(files / "tmp");
        // The picker's own copies go to a folder of the host's.
        ::setenv("TMPDIR", (files / "tmp").c_str(), 1);
        const auto document = crashdocuments::nameOf(options_.count);
        std::ofstream(picks / document, std::ios::binary) << crashdocuments::contentOf(options_.count);
        PickerBackend::install(std::make_shared<FolderPickerBackend>(picks));
        CaptureSource::installFactory([] { return std::make_shared<ToneCaptureSource>(0.5); });
        options_.email = "";
        launchOnline(true);
        const auto voiceSend = recordTheTone();
        parkTheWorkers();
        voiceSend->simulateTap();
        // The rest of the way needs the workers: the recording's read stays parked.
        Executor::installWorkers(nullptr);
        progress("recorded");
        // The server leaves it unanswered (the test has it hold and ignore texts), and it stays queued: stored
        // while the workers run, so that a write a busy store put off is kept by the store's own retry.
        type(leftText);
        wait([&] { return !store().getAllUnSendNewChats().empty(); }, "the text to be queued");
        const auto documentSend = pickDocuments({document}, [](std::string_view) {});
        parkTheWorkers();
        documentSend->simulateTap();
        progress("left files");
        std::raise(SIGKILL);
        return EXIT_FAILURE;
    }

    // The change of owner the kind names, killed right after its --count-th step on disk.
    int cutAChangeOfOwner() {
        int taken = 0;
        const auto cutAfter = options_.count;
        const auto observe = [&] {
            observeChangeOfOwnerSteps([&taken, cutAfter](std::string_view step) {
                progress("step " + std::string(step));
                if (++taken < cutAfter) return;
                progress("cut after " + std::to_string(taken) + ": " + std::string(step));
                std::raise(SIGKILL);
            });
        };
        const auto& kind = options_.kind;
        if (kind == "cut-sign-in" || kind == "cut-notification") {
            observe();
            launch(kind == "cut-notification");
        } else {
            // The customer takes the store first; the change is what follows.
            launch();
            observe();
            if (kind == "cut-log-out") Kestrune::shared().logOutUser();
            else presentFor(options_.next);
        }
        progress("uncut after " + std::to_string(taken) + " steps");
        std::raise(SIGKILL);
        return EXIT_FAILURE;
    }

    // The documents folder (or the recordings folder in it) refuses from before the customer is presented; the
    // host quits once they are online.
    int signInOnARefusingDisk() {
        const std::filesystem::path documents(options_.documents);
        beforePresenting_ = [&] {
            if (options_.kind.starts_with("settings-")) {
                if (options_.settings.empty()) giveUp("a settings folder");
                return refuseForGood(options_.settings, true);
            }
            refuseForGood(options_.kind.starts_with("recordings-") ? documents / std::string(recordingsFolderName)
                          : options_.kind.starts_with("outgoing-") ? documents / std::string(outgoingFolderName)
                                                                   : documents);
        };
        launchOnline(false);
        return quit();
    }

    // The customer is presented; the store file and the settings folder (or the documents folder alone) refuse;
    // the customer logs out, and the next one is presented where the kind says so; the host quits.
    int logOutWhileTheStoreIsKept() {
        launch();
        const bool next = options_.kind.ends_with("-then-next");
        const std::filesystem::path documents(options_.documents);
        if (options_.kind.starts_with("documents-")) {
            refuseForGood(documents);
        } else {
            if (options_.settings.empty()) giveUp("a settings folder");
            refuseForGood(documents / "Kestrune.db");
            refuseForGood(options_.settings, true);
        }
        Kestrune::shared().logOutUser();
        progress("logged out");
        if (next) {
            presentFor(options_.next);
            waitForTheNewScreen();
        }
        return quit();
    }

    // Whoever comes next sends again, once, each file of the customer's the screen draws failed.
    int resendLeftFiles() {
        launchOnline(false, options_.kind.ends_with("-from-a-notification"));
        progress("acting for " + CustomUserDefaultChat::sheard().getCustomerEmail() +
                 (store().isFileWithheld() ? " withheld" : " kept"));
        // Whoever it acts for, the chat joins; what the join sends and brings has a moment to land.
        wait([&] { return screen_->isConversationOnline(); }, "the join");
        loop().runUntil([] { return false; }, 0.5);
        const auto isLeftFile = [](const ConversationsByUUID& row) {
            return row.isFromWidget == true && row.type == "file";
        };
        std::vector<std::string> resent;
        for (std::size_t i = 0; i < screen_->conversationArrayList.size(); ++i) {
            if (!isLeftFile(screen_->conversationArrayList[i])) continue;
            std::shared_ptr<Button> resend;
            if (showsFailure<AudioPlayerTVCell>(i)) resend = drawnCell<AudioPlayerTVCell>(i)->buttonResend.lock();
            else if (showsFailure<ConversationCellFIleForLoginUser>(i))
                resend = drawnCell<ConversationCellFIleForLoginUser>(i)->buttonResend.lock();
            if (!resend) continue;
            resent.push_back(screen_->conversationArrayList[i].tempChatId.value_or(""));
            resend->simulateTap();
            loop().runUntilIdle();
        }
        // Each is delivered, or failed with nothing under way; a visitor's, which the server refuses and the chat
        // sends again later, once its upload has ended and its message has gone out.
        const bool visitors = !CustomUserDefaultChat::namesCustomer(CustomUserDefaultChat::sheard().getCustomerEmail());
        const auto settled = [&] {
            // The visitor's queued text, where it is shown, has its answer; a visitor's gets none, and has
            // gone once it was sent.
            const auto leftTextAnswered = std::ranges::all_of(screen_->conversationArrayList, [&](const auto& row) {
                return row.content != leftText || row.id != 0 || row.isFailed == true ||
                       (visitors && textsSent_.contains(row.tempChatId.value_or("")));
            });
            return leftTextAnswered && std::ranges::all_of(resent, [&](const std::string& id) {
                const auto index = screen_->conversationArrayList.indexOfTempChatId(id);
                if (!index) return true;
                const auto& row = screen_->conversationArrayList[*index];
                const bool running = UploadsInFlight::current()->isRunning(id);
                return (row.id != 0 && row.isFailed != true) || (!running && row.isFailed == true) ||
                       (visitors && !running && filesSent_.contains(id));
            });
        };
        loop().runUntil(settled, 20.0);
        // A second upload or send would show meanwhile.
        loop().runUntil([] { return false; }, 0.5);
        for (const auto& row : screen_->conversationArrayList)
            if (isLeftFile(row) || row.content == leftText)
                progress("left " + row.tempChatId.value_or("") + " " +
                         (row.isFailed == true ? "failed" : row.id == 0 ? "sending" : "sent") + " " +
                         row.content.value_or(""));
        progress("done");
        return quit();
    }

    // The customer writes, and is logged out; the log-out's first save of the settings kills the host.
    int killAtTheLogOut() {
        launchOnline(false);
        wait([&] { return screen_->isConversationOnline(); }, "the join");
        writeUntilDelivered("Written by " + options_.email);
        progress("delivered");
        const auto settings = options_.settings.empty() ? options_.documents : options_.settings;
        UserDefaults::standard().setBackend(
            std::make_shared<KillingBackend>(std::make_shared<FileDefaultsBackend>(settings), 1));
        Kestrune::shared().logOutUser();
        giveUp("a save of the settings at the log-out");
    }

    int logOutOnAFullDisk() {
        type("Queued for " + options_.email);
        wait([&] { return !store().getAllUnSendNewChats().empty(); }, "the text to be queued");
        progress("queued");
        fillTheDiskAndSay();
        wait([&] { return screen_->presentedViewController() != nullptr; }, "the forced log-out");
        progress("logged out");
        waitForTheKill();
    }
};

} // namespace

int main(int argc, char** argv) {
    Host host(parse(argc, argv));
    return host.run();
}
