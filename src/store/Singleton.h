#pragma once

#include "store/DatabaseChat.h"

#include <memory>

namespace zorvane {

// Holds the one store object of the process.
class Singleton {
  public:
    static Singleton& sharedInstance();

    std::shared_ptr<DatabaseChat> myLocalChatDB;

  private:
    Singleton();
};

} // namespace zorvane
