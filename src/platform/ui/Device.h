#pragma once

#include <string>

namespace zorvane {

// The device the widget runs on. Its operating-system version is a setting, so tests choose which code path
// a version selects (14 and later pick several photos at once).
class Device {
  public:
    static Device& current();

    // "16.4"
    const std::string& systemVersion() const { return systemVersion_; }
    void setSystemVersion(std::string version) { systemVersion_ = std::move(version); }
    // The leading number of the version; 0 when it has none.
    int systemMajorVersion() const;
    // Whether the version is at least major.minor.
    bool isSystemVersionAtLeast(int major, int minor = 0) const;

    const std::string& model() const { return model_; }
    void setModel(std::string model) { model_ = std::move(model); }

    void reset() { *this = Device(); }

  private:
    std::string systemVersion_ = "16.0";
    std::string model_ = "iPhone";
};

} // namespace zorvane
