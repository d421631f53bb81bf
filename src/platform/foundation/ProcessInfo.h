#pragma once

#include <string>

namespace zorvane {

// Facts about the running process.
class ProcessInfo {
  public:
    // A text that differs on every call, in this process and across processes: a new identifier, the
    // process id and a per-process counter ("<UUID>-<pid hex>-<16 hex digits>"). The counter keeps it
    // unique even while tests install a fixed identifier generator.
    static std::string globallyUniqueString();
};

} // namespace zorvane
