#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane {

class FileManager;
class URL;
class URLSession;
class URLSessionTask;

// The folders of the documents directory that hold the widget's own files and nothing of the host's.
// Anything the widget writes beside its store goes into one of them, so that log-out can remove it all
// without touching a file it did not make.
inline constexpr std::string_view downloadsFolderName = "ChatFiles";   // files opened from messages
inline constexpr std::string_view recordingsFolderName = "Recordings"; // voice messages
inline constexpr std::string_view previewsFolderName = "Previews";     // copies written to show a preview
inline constexpr std::string_view voiceMessagesFolderName = "VoiceMessages"; // voice messages fetched to play
inline constexpr std::string_view transfersFolderName = "Transfers"; // downloads on their way in
inline constexpr std::string_view outgoingFolderName = "Outgoing";   // picked documents until their rows hold them
inline constexpr std::string_view cachesFolderName = "Caches";       // bytes that can be fetched again (pictures')
inline constexpr std::array<std::string_view, 7> widgetFolderNames = {
    downloadsFolderName, recordingsFolderName, previewsFolderName,
    voiceMessagesFolderName, transfersFolderName, outgoingFolderName, cachesFolderName};

// Each of those folders keeps each owner's files in a folder of their own, named for whose they are: the
// digest of a customer's address (as the store's mark names them), or "visitor". Whose a file is is told by
// where it lies, whatever a log-out could record beside the store: a change of owner keeps the new owner's
// folders and removes everything else there, and the widget reads and writes only the current owner's.
inline constexpr std::string_view visitorFilesFolderName = "visitor";
// Whose the work the widget makes now is (the digest of their address; empty for a visitor's): the customer
// the settings name, or a visitor where they name nobody, or a customer whose log-out the disk kept in them.
// A presentation names its customer in the settings right after it has taken the store for them, so this is
// the store's owner, or, while a change of owner waits for the disk, the one it is for: what they make
// meanwhile is theirs, kept in their own folders, and a later start that presents them carries the change out
// without removing it.
std::string whoseNewWorkIs(const FileManager& files);
// The folder `name` (one of the widget's folders) keeps the current owner's files in: those of whose new work
// is, above. None without a documents directory. It need not exist.
std::optional<std::filesystem::path> ownWidgetFolder(const FileManager& files, std::string_view name);

// Whose the store is, said by the one mark beside it: "Kestrune.db-visitor" for a visitor's (whoever is
// presented next may take it with what the visitor wrote), "Kestrune.db-customer-" and the digest of the
// customer's address for a customer's. The mark changes hands by a rename, one step that needs no free space,
// so a full disk or a kill between two writes never leaves the store without a name while a mark is there;
// the store's record and the settings, which a full disk can keep out, only stand in where there is no mark
// (a file of an earlier version). `unclear` is more than one mark: nobody's that can be known.
// "Kestrune.db-taken-by-" and a customer's digest is a customer's store taken from a visitor before the
// visitor's files have all moved into the customer's folders: what is left of them in the visitor's folders
// is that customer's too, and goes with the store to anyone else.
struct StoreMark {
    enum class Kind { none, visitor, customer, unclear };
    Kind kind = Kind::none;
    std::string digest; // a customer's, for `customer`
    // For `customer`: the visitor's folders hold what is still to move into the customer's.
    bool visitorsFilesTaken = false;
};
inline constexpr std::string_view visitorMarkSuffix = "-visitor";
inline constexpr std::string_view customerMarkSuffix = "-customer-";
inline constexpr std::string_view takenFromVisitorMarkSuffix = "-taken-by-";
StoreMark readStoreMark(const FileManager& files);
// Whose the store is, and with it every item a visitor left unsent in it and the visitor's folders: the one
// answer that the next start, the widget's folders and the sending queue all read. It is the mark's, except
// beside a visitor's mark: a sign-in renames the mark first, and where the disk refuses that, the settings
// take the customer's address next, so settings that name a customer (one whose log-out is not noted) say the
// visitor's store is that customer's, with the visitor's files. Where the settings could not take the customer
// either, nothing of the sign-in was kept: the store is still anyone's who is presented.
StoreMark whoseStoreIs(const FileManager& files);
// Whether a visitor's unsent item (one that names no customer) is to go out for the customer of `digest` (empty:
// a visitor) who is presented: the store is theirs, or anyone's, by the one answer above.
bool visitorsWorkIsFor(const FileManager& files, std::string_view digest);
// Makes the mark say `digest`'s (empty: a visitor's): the mark there is renamed, or one is made where there
// is none. Says whether the mark now says so; without a documents directory there is no mark to make.
// `quietly`: a failure prints nothing (a try again of a change that said it waits).
bool markStoreFor(const FileManager& files, std::string_view digest, bool quietly = false);
// The same for a visitor's store that the customer of `digest` takes with the visitor's files, before they
// move: first of the steps, so that whatever is read first says whose those files are.
bool markStoreTakenFromVisitor(const FileManager& files, std::string_view digest, bool quietly = false);
// Removes every mark; says whether none is left.
bool removeStoreMarks(const FileManager& files, bool quietly = false);

// A customer's log-out leaves "Kestrune.db-left-" and the digest of their address beside the store until the
// settings are known to have let them go: settings a disk kept from being emptied still name them, and must
// not be read as theirs. The note goes when that customer takes the store again. Empty, as a mark is; says
// whether it is there (or gone).
inline constexpr std::string_view loggedOutNoteSuffix = "-left-";
bool noteLoggedOut(const FileManager& files, std::string_view digest);
bool isNotedLoggedOut(const FileManager& files, std::string_view digest);
bool removeLoggedOutNote(const FileManager& files, std::string_view digest);

// Removes the widget's folders (each with everything in it) from the documents directory. A folder that
// is a symbolic link loses only the link; nothing else in the documents directory is touched. Whether
// nothing of them is left.
bool removeWidgetFiles(const FileManager& files);

// Makes the rows that name an original file (by any of the addresses `namedAs`) name `to` instead, before the file
// moves there; false when it cannot, and the file stays where it is for a later try.
using RenameOriginal =
    std::function<bool(const std::vector<std::filesystem::path>& namedAs, const std::filesystem::path& to)>;

// Removes from each of the widget's folders everything but `owner`'s folder (a digest; empty for a
// visitor's): other owners' folders, and what an earlier version kept there without one (with the list it
// may have left beside the store of what a log-out could not remove). A link is never followed. With
// `takeVisitors`, the visitor's folders become `owner`'s first (a customer who takes a visitor's store takes
// their files with it): renamed whole where `owner` has none, else moved into theirs entry by entry, never over
// an entry of the owner's; one of the same name and bytes is the same item, and goes. One of the same name and
// other bytes is another item, which no later try would change: in a folder of copies that can be made again
// (previews, caches, fetched voice messages, downloads, transfers) the owner's stays and the visitor's goes; an
// original (a recording, a picked document's kept copy) moves under a free name, `renameOriginal` making its
// rows follow it first, so that both are kept. What the disk will not move stays where it is, for a later try.
// Where the store is a customer's who took the visitor's files (whoseStoreIs), the visitor's folders are that
// customer's, never a visitor's who comes after. Whether nothing but `owner`'s is left; `quietly`: a failure
// prints nothing.
bool removeOtherOwnersFiles(const FileManager& files, std::string_view owner, bool takeVisitors,
                            bool quietly = false, const RenameOriginal& renameOriginal = {});

// Whether no owner's folder in the widget's folder that holds `ownFolder`, nor that folder itself (an earlier
// version's layout), has an entry named `name`: an original named so shares its name with nobody's, whoever's
// folder it joins later.
bool nameFreeForEveryOwner(const std::filesystem::path& ownFolder, const std::string& name);

// The session the widget downloads files with: the shared session's settings, its files on their way in
// kept in the current owner's transfers folder (made when missing) rather than the system's temporary
// folder, so that log-out removes them with the rest. The shared session itself when there is no documents
// directory.
URLSession widgetDownloadSession(const FileManager& files);

// Starts a download of the widget's (`task`), to go with the customer's session: a log-out cancels it, since
// nothing it brings is kept for the next customer. At once when the session has ended already.
void resumeForCustomerSession(const std::shared_ptr<URLSessionTask>& task);

// Removes what downloads of processes no longer running left in the transfers folder, whoever's (killed
// mid-way); those of running processes stay. For start-up.
void removeAbandonedTransfers(const FileManager& files);

// The recording at `url` when it is a file the widget recorded, in the current owner's recordings folder
// (where a visitor's that their customer took has moved); never any other file an address might name.
std::optional<URL> widgetRecording(const URL& url);

// Keeps a copy of the picked file at `source` for the message `tempChatId` in the current owner's outgoing
// folder; its address, or none when it cannot be made. The picker's own copies go once a pick is read; a row
// stored before its content is read again from this one.
std::optional<URL> keepOutgoingCopy(const URL& source, const std::string& tempChatId);
// The copy at `url` when it is one the widget kept in the current owner's outgoing folder (where a visitor's
// that their customer took has moved); never any other file.
std::optional<URL> widgetOutgoingCopy(const URL& url);
// Removes the copy kept for `tempChatId` (and the Send's record of its row), once its row holds the content or
// the pick is dropped.
void removeOutgoingCopy(const std::string& tempChatId);
// The Send's own record of a document's row (`record`, its text), kept beside the copy until the store holds the
// row: a small file written without a sync, which a killed process leaves behind for the next opening to store
// the row from. False when it cannot be written, or when the document has no copy of the widget's.
bool keepOutgoingSend(const std::string& tempChatId, std::string_view record);
// The records of Sends left beside their copies, by provisional id.
std::vector<std::pair<std::string, std::string>> outgoingSends();
// The record goes once the store holds the row; the copy stays until the row holds its content.
void removeOutgoingSend(const std::string& tempChatId);
// The record of a send the customer's session holds for want of a store that keeps it (a full disk, or a
// store withheld while a change of owner waits): `record`, its text, kept as "<tempChatId>.held" in the current
// owner's outgoing folder while it still goes out or waits for its resend, so that a quit loses none of it and
// that owner's next start holds it again. False when it cannot be written: then only memory holds it.
bool keepHeldSend(const std::string& tempChatId, std::string_view record);
// The records of held sends in the current owner's outgoing folder, by provisional id.
std::vector<std::pair<std::string, std::string>> heldSendRecords();
// The record goes once the store keeps the send, or the server has it.
void removeHeldSend(const std::string& tempChatId);
// Removes the copies of picks never sent (the process ended, or its screen closed, before the preview's Send):
// each copy kept by an earlier run that `claimed` does not claim by its message's provisional id. `claimed`
// answers true when it cannot tell. This run's own copies stay. For start-up.
void removeUnclaimedOutgoingCopies(const FileManager& files, const std::function<bool(const std::string&)>& claimed);

// Notes that this process records into `file`: no sweep takes it, whether the recording still runs, waits for
// its Send or is sent by a message only memory holds.
void noteRecordingThisRun(const std::filesystem::path& file);
// True the first time in this process for the recordings folder `folder`: its leftovers are still to be swept.
// Whatever this process leaves there later is its own, and a log-out removes the folder with it.
bool takeRecordingsSweep(const std::filesystem::path& folder);
// Removes the recordings an earlier run left in the recordings folder `folder` that `named` does not name by their
// file name: one a kill cut short, or one never sent, which nothing will send or play again. `named` answers true
// when it cannot tell. This process's own recordings stay, and so does anything else in the folder. Lists the
// folder and asks for each recording: for a worker.
void removeUnclaimedRecordings(const std::filesystem::path& folder,
                               const std::function<bool(const std::string&)>& named);

} // namespace zorvane
