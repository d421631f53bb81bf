#pragma once

#include <string>

namespace zorvane {

// Whose the store is changes on disk or not at all. A change of owner removes the previous owner's file where
// it is theirs (another customer's, or one whose owner cannot be known), then every file in the widget's
// folders that is not the new owner's, and then renames the mark beside it. Where the disk refuses a step (a
// folder or a file that cannot be written), the file stays as it was, withheld from every store call of the
// process: the customer presented chats as on a full disk, what they send held in memory and sent from there,
// and nothing of the previous owner's is read, shown or sent. The change is tried again each second on the
// main loop's clock until the disk allows it; then the previous owner's file goes, and so do their files that
// the log-out could not remove (those the new owner made meanwhile lie in the new owner's folders, and stay),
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

} // namespace zorvane
