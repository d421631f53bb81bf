#pragma once

#include "platform/foundation/Result.h"

#include <boost/json/object.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane {

class Bundle;
class ViewController;

// An interface file of scenes, each a view controller with its view tree, found by storyboard identifier.
// The file is "<name>.storyboard.json" at the bundle's root (resources/README-interface-files.md).
class Storyboard : public std::enable_shared_from_this<Storyboard> {
  public:
    static constexpr std::string_view fileExtension = "storyboard.json";

    // A missing, unreadable or malformed file is an error naming the file (the caller cannot go on without
    // its screens); the same errors as a nib's.
    static Result<std::shared_ptr<Storyboard>> load(std::string_view name, const Bundle& bundle);
    static Result<std::shared_ptr<Storyboard>> fromText(std::string name, std::string_view text,
                                                        std::optional<std::filesystem::path> bundleRoot = std::nullopt);

    const std::string& name() const { return name_; }
    bool hasScene(std::string_view identifier) const { return scenes_.count(identifier) > 0; }

    // A new controller of the scene's class (whatever class the caller expects), its view built and connected
    // but not yet loaded into it: `viewDidLoad` comes on first access to `view()`. `storyboard()` is this one.
    Result<std::shared_ptr<ViewController>> instantiateViewController(std::string_view identifier);
    // The scene marked "initialScene".
    Result<std::shared_ptr<ViewController>> instantiateInitialViewController();

  private:
    static Result<std::shared_ptr<Storyboard>> make(std::string name, Result<boost::json::object> document,
                                                    std::optional<std::filesystem::path> bundleRoot);
    Storyboard(std::string name, std::optional<std::filesystem::path> bundleRoot)
        : name_(std::move(name)), bundleRoot_(std::move(bundleRoot)) {}

    std::string name_;
    std::optional<std::filesystem::path> bundleRoot_;
    std::string initialScene_;
    std::map<std::string, boost::json::object, std::less<>> scenes_;
};

} // namespace zorvane
