/*
 * Builds storyboards from JSON interface documents and creates view controllers from their scenes.
 * load reads the document from a bundle and fromText parses given text; both hand the result to
 * make. make checks for a top-level "scenes" array and stores each scene object under its string
 * identifier. instantiateViewController passes one stored scene to a new InterfaceFileLoader each
 * call. It returns the first view controller among the loaded objects, linked back to this
 * storyboard.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/InterfaceFileLoader.h"
#include "platform/ui/ViewController.h"

namespace zorvane {

Result<std::shared_ptr<Storyboard>> Storyboard::load(std::string_view name, const Bundle& bundle) {
    return make(std::string(name), InterfaceFileLoader::readDocument(name, fileExtension, bundle),
                bundle.root());
}

Result<std::shared_ptr<Storyboard>> Storyboard::fromText(std::string name, std::string_view text,
                                                         std::optional<std::filesystem::path> bundleRoot) {
    auto document = InterfaceFileLoader::parseDocument(name + "." + std::string(fileExtension), text);
    return make(std::move(name), std::move(document), std::move(bundleRoot));
}

Result<std::shared_ptr<Storyboard>> Storyboard::make(std::string name, Result<boost::json::object> parsed,
                                                     std::optional<std::filesystem::path> bundleRoot) {
    using R = Result<std::shared_ptr<Storyboard>>;
    // Read and parse errors are returned unchanged.
    if (!parsed) return parsed.error();
    std::string fileName = name + "." + std::string(fileExtension);
    const auto& document = *parsed;
    auto scenes = document.find("scenes");
    if (scenes == document.end() || !scenes->value().is_array())
        return R::failure(ErrorKind::dataCorrupted, fileName + ": no \"scenes\" list", "scenes");
    // The constructor is private, so the shared_ptr is built here rather than with make_shared.
    // instantiateViewController relies on this ownership for shared_from_this.
    std::shared_ptr<Storyboard> storyboard(new Storyboard(std::move(name), std::move(bundleRoot)));
    for (const auto& scene : scenes->value().get_array()) {
        const auto* object = scene.if_object();
        const auto* identifier = object ? object->if_contains("identifier") : nullptr;
        // One scene without a string identifier fails the whole storyboard.
        if (!identifier || !identifier->is_string())
            return R::failure(ErrorKind::dataCorrupted, fileName + ": a scene without an identifier", "scenes");
        // With duplicate identifiers, emplace keeps the first scene and ignores later ones.
        storyboard->scenes_.emplace(std::string(identifier->get_string()), *object);
    }
    // A missing or non-string "initialScene" leaves initialScene_ unset, with no error at this
    // point.
    if (const auto* initial = document.if_contains("initialScene"); initial && initial->is_string())
        storyboard->initialScene_ = std::string(initial->get_string());
    return storyboard;
}

Result<std::shared_ptr<ViewController>> Storyboard::instantiateViewController(std::string_view identifier) {
    using R = Result<std::shared_ptr<ViewController>>;
    std::string fileName = name_ + "." + std::string(fileExtension);
    auto scene = scenes_.find(identifier);
    if (scene == scenes_.end())
        return R::failure(ErrorKind::keyNotFound, fileName + ": no scene \"" + std::string(identifier) + "\"",
                          std::string(identifier));
    // Each call loads the scene's JSON afresh, so every call produces a new controller and view
    // tree.
    InterfaceFileLoader loader(fileName + " (scene " + scene->first + ")", bundleRoot_);
    auto objects = loader.load(scene->second, {});
    if (!objects) return objects.error();
    // The first object that casts to ViewController is returned; any later controllers in the same
    // scene are not returned.
    for (const auto& object : *objects)
        if (auto controller = std::dynamic_pointer_cast<ViewController>(object)) {
            controller->setStoryboard(shared_from_this(), scene->first);
            return controller;
        }
    return R::failure(ErrorKind::typeMismatch, fileName + ": scene \"" + scene->first + "\" holds no view controller",
                      scene->first);
}

Result<std::shared_ptr<ViewController>> Storyboard::instantiateInitialViewController() {
    return instantiateViewController(initialScene_);
}

} // namespace zorvane
