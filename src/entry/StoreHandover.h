#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

// Whose the store is changes on disk or not at all. A change of owner removes the previous owner's file where
// it is theirs (another customer's, or one whose owner cannot be known), then every file in the widget's
// folders that is not the new owner's, and then renames the mark beside it. A customer who takes a visitor's
// store renames the mark first, to one that says the visitor's files are theirs, so that a program that ends
// while those files move finds them the customer's, not the visitor's. Where the disk refuses a step (a
// folder or a file that cannot be written), the file stays as it was, withheld from every store call of the
// process: the customer presented chats as on a full disk, what they send held in memory and sent from there,
// and nothing of the previous owner's is read, shown or sent. The change is tried again each second on the
// main loop's clock until the disk allows it; then the previous owner's file goes, and so do their files that
// the log-out could not remove (those the new owner made meanwhile lie in the new owner's folders, and stay;
// a visitor's file of the same name as one of theirs never keeps the change waiting, see removeOtherOwnersFiles),
// the mark names the new owner, and the new file takes what the customer's session held for want of it. A try
// that fails changes nothing the store's workers read.

// Makes the store `digest`'s (an address digest; empty for a visitor's). `previousMustGo`: the file holds
// another owner's, and goes first; a change still waiting for the disk keeps its own need of that. A
// visitor's store that a customer takes brings the visitor's files with it. Replaces a change still waiting.
// Whether it is carried out now. The console says once that a change waits, and once that it is carried out;
// a try that fails says nothing more.
bool handStoreOver(const std::string& digest, bool previousMustGo);

// Whether a change of owner waits for the disk, the file withheld meanwhile.
bool storeHandoverPending();

// Drops a change still waiting, and its retry, without carrying it out: for a process that starts again
// (tests).
void abandonStoreHandover();

// One step of a change of owner on disk: its name, whether the change needs it, and what carries it out
// (false: the disk refused it, and the change stops there, to be tried again whole).
template <class Change> struct ChangeOfOwnerStep {
    std::string_view name;
    bool (*needed)(const Change&);
    bool (*carryOut)(Change&);
};

// The steps of a handover, by name, in the order they are taken (a log-out takes its own first, see
// CustomUserDefaultChat::logOutSteps).
std::vector<std::string_view> storeHandoverSteps();

// Has `observer` told the name of each step of a change of owner once it is carried out, on the main loop;
// none stops telling. For tests, whose hosts end the process after a chosen step.
void observeChangeOfOwnerSteps(std::function<void(std::string_view)> observer);
void changeOfOwnerStepTaken(std::string_view step);

// Carries out the steps `change` needs, in order, until one is refused; whether none was.
template <class Change, std::size_t N>
bool takeChangeOfOwnerSteps(const std::array<ChangeOfOwnerStep<Change>, N>& steps, Change& change) {
    for (const auto& step : steps) {
        if (!step.needed(change)) continue;
        if (!step.carryOut(change)) return false;
        changeOfOwnerStepTaken(step.name);
    }
    return true;
}

// The names of `steps`, in order.
template <class Change, std::size_t N>
std::vector<std::string_view> namesOfChangeOfOwnerSteps(const std::array<ChangeOfOwnerStep<Change>, N>& steps) {
    std::vector<std::string_view> names;
    for (const auto& step : steps) names.push_back(step.name);
    return names;
}

} // namespace zorvane
