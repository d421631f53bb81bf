/*
 * Builds the process's one store object on first use and hands that same object to every caller.
 */
#include "store/Singleton.h"

namespace zorvane {

Singleton& Singleton::sharedInstance() {
    static Singleton instance;
    return instance;
}

std::shared_ptr<ChatDatabase> ChatDatabase::shared() { return Singleton::sharedInstance().myLocalChatDB; }

Singleton::Singleton() : myLocalChatDB(std::make_shared<DatabaseChat>()) {}

} // namespace zorvane
