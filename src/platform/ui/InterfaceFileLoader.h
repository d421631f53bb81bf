#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/UIObject.h"

#include <boost/json/object.hpp>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane {

class Bundle;

// Builds the objects of one interface document (a nib, or one scene of a storyboard) in four steps: build
// the tree (objects, subviews, constraints, gesture recognizers), set properties by key, connect outlets and
// actions, then call `awakeFromNib` children first. The first problem stops loading with an error naming
// the file, the object and the key. resources/README-interface-files.md describes the format.
class InterfaceFileLoader {
  public:
    // The JSON object in "<name>.<extension>" at the bundle's root. A file that is not there, cannot be read
    // or is not a JSON object is an error naming the file; nibs and storyboards both come through here.
    static Result<boost::json::object> readDocument(std::string_view name, std::string_view extension,
                                                    const Bundle& bundle);
    // The same from text in hand; `fileName` is for error texts.
    static Result<boost::json::object> parseDocument(const std::string& fileName, std::string_view text);

    // `fileName` is for error texts; images named by properties come from the bundle at `bundleRoot`.
    InterfaceFileLoader(std::string fileName, std::optional<std::filesystem::path> bundleRoot);

    // The top-level objects, in file order. `placeholders` are objects from outside the file by id (the
    // nib's "owner").
    Result<std::vector<std::shared_ptr<UIObject>>>
    load(const boost::json::object& document, const std::map<std::string, std::shared_ptr<UIObject>>& placeholders);

  private:
    struct Node {
        std::shared_ptr<UIObject> object;
        std::string id;
        const boost::json::object* json = nullptr;
        std::vector<Node*> children;
    };
    struct PendingConstraint {
        Node* holder;
        const boost::json::object* json;
    };

    Result<Node*> build(const boost::json::value& value, Node* parent, const char* relation);
    Result<void> buildConstraint(const PendingConstraint& pending);
    Result<void> setProperties(Node& node);
    Result<void> connectOutlet(const boost::json::value& value);
    Result<void> connectAction(const boost::json::value& value);
    void awake(Node& node);

    Result<std::any> convert(const boost::json::value& value) const;
    Result<std::shared_ptr<UIObject>> lookup(const boost::json::object& json, const char* field,
                                             const std::string& context) const;
    Error failure(const std::string& object, const std::string& what, const std::string& key) const;

    std::string fileName_;
    std::optional<std::filesystem::path> bundleRoot_;
    std::deque<Node> nodes_;
    std::map<std::string, std::shared_ptr<UIObject>> ids_;
    std::vector<PendingConstraint> constraints_;
    int anonymous_ = 0;
};

} // namespace zorvane
