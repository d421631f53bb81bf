#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zorvane {

// What the identity store needs of the local chat store, which is built on top of this layer: making the
// database anew after log-out, and keeping it from everyone while it is another's. `DatabaseChat` is the
// implementation.
class ChatDatabase {
  public:
    virtual ~ChatDatabase() = default;
    virtual void CreateChatDatabase() = 0;
    // While the file is withheld, no store call of the process reads or writes it: it is still another's than
    // the customer presented, and what they send is held in memory as on a full disk. Given back, it is made
    // anew where it went, and what the customer's session holds for want of it is owed to it again.
    virtual void withholdFile() = 0;
    virtual void releaseFile() = 0;
    // For a change of owner that keeps two files of one name apart: every attachment row that names a file by
    // any of the addresses `namedAs` names `to` instead. Done on the file even while it is withheld, as the
    // change that withholds it asks. Whether no row names them any more (none does where there is no file).
    virtual bool nameFileAnew(const std::vector<std::filesystem::path>& namedAs, const std::filesystem::path& to) = 0;
    // Records the conversation the settings now open the chat in, and whose it is (the digest of the address
    // the settings name; empty for a visitor), beside the store's work, which outlives settings a disk kept from
    // taking it.
    virtual void recordConversation(const std::string& conversationUid, const std::string& ownerDigest) = 0;

    // The process's one local chat store (`Singleton::sharedInstance().myLocalChatDB`). Defined by the store,
    // so a program that uses the identity store also links the store.
    static std::shared_ptr<ChatDatabase> shared();
};

} // namespace zorvane
