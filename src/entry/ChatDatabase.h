#pragma once

#include <memory>

namespace zorvane {

// What the identity store needs of the local chat store, which is built on top of this layer: making the
// database anew after log-out. `DatabaseChat` is the implementation.
class ChatDatabase {
  public:
    virtual ~ChatDatabase() = default;
    virtual void CreateChatDatabase() = 0;

    // The process's one local chat store (`Singleton::sharedInstance().myLocalChatDB`). Defined by the store,
    // so a program that uses the identity store also links the store.
    static std::shared_ptr<ChatDatabase> shared();
};

} // namespace zorvane
