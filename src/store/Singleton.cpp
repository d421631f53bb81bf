#include "store/Singleton.h"

namespace zorvane {

Singleton& Singleton::sharedInstance() {
    static Singleton instance;
    return instance;
}

Singleton::Singleton() : myLocalChatDB(std::make_shared<DatabaseChat>()) {}

} // namespace zorvane
