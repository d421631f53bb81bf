#pragma once

// What a benchmark program sets first: the widget's console lines go nowhere (they would be timed too) and
// its settings live in memory.

#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryDefaultsBackend.h"
#include "platform/foundation/UserDefaults.h"

#include <memory>
#include <string_view>

namespace zorvane::bench {

class NullSink final : public LogSink {
  public:
    void write(std::string_view) override {}
};

inline void quietConsoleAndMemoryDefaults() {
    Log::setSink(std::make_shared<NullSink>());
    UserDefaults::standard().setBackend(std::make_shared<MemoryDefaultsBackend>());
}

} // namespace zorvane::bench
