#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/UIObject.h"

#include <boost/json/object.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Bundle;

// An interface file holding a few top-level objects (a cell and its subviews), read once and instantiated as
// often as wanted. The file is "<name>.nib.json" at the bundle's root; resources/README-interface-files.md
// describes it.
class Nib {
  public:
    static constexpr std::string_view fileExtension = "nib.json";

    // An error naming the file when the bundle has no such file, it cannot be read or it is not a JSON
    // object.
    static Result<std::shared_ptr<const Nib>> load(std::string_view name, const Bundle& bundle);
    // From text in hand (tests); `bundleRoot` is where images named in it come from.
    static Result<std::shared_ptr<const Nib>> fromText(std::string name, std::string_view text,
                                                      std::optional<std::filesystem::path> bundleRoot = std::nullopt);

    const std::string& name() const { return name_; }

    // New objects: the top-level ones, in file order, connected and awoken. `owner` is what the file calls
    // "owner" (outlets and actions may point at it). The first unknown class, key or action, or missing outlet,
    // stops it with an error naming the file, the object and the key.
    Result<std::vector<std::shared_ptr<UIObject>>> instantiate(std::shared_ptr<UIObject> owner = nullptr) const;

  private:
    static Result<std::shared_ptr<const Nib>> make(std::string name, Result<boost::json::object> document,
                                                   std::optional<std::filesystem::path> bundleRoot);
    Nib(std::string name, boost::json::object document, std::optional<std::filesystem::path> bundleRoot)
        : name_(std::move(name)), document_(std::move(document)), bundleRoot_(std::move(bundleRoot)) {}

    std::string name_;
    boost::json::object document_;
    std::optional<std::filesystem::path> bundleRoot_;
};

} // namespace zorvane
