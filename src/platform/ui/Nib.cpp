/*
 * Builds a Nib either from a bundle's file or from text in hand, parsing it once into a JSON
 * object. Both paths meet in `make`, which passes a read or parse error through instead of
 * building. Each `instantiate` makes a fresh loader named after the file and hands it the stored
 * document, with the caller's owner placed under the placeholder key "owner".
 */
#include "platform/ui/Nib.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/InterfaceFileLoader.h"

namespace zorvane {

Result<std::shared_ptr<const Nib>> Nib::load(std::string_view name, const Bundle& bundle) {
    return make(std::string(name), InterfaceFileLoader::readDocument(name, fileExtension, bundle),
                bundle.root());
}

Result<std::shared_ptr<const Nib>> Nib::fromText(std::string name, std::string_view text,
                                                 std::optional<std::filesystem::path> bundleRoot) {
    // Appending the extension gives errors from text the same file name that a bundle file would
    // have.
    auto document = InterfaceFileLoader::parseDocument(name + "." + std::string(fileExtension), text);
    return make(std::move(name), std::move(document), std::move(bundleRoot));
}

Result<std::shared_ptr<const Nib>> Nib::make(std::string name, Result<boost::json::object> document,
                                             std::optional<std::filesystem::path> bundleRoot) {
    if (!document) return document.error();
    // The constructor is private, so the pointer is built with `new`, since `make_shared` could
    // not reach it.
    return std::shared_ptr<const Nib>(new Nib(std::move(name), std::move(*document), std::move(bundleRoot)));
}

Result<std::vector<std::shared_ptr<UIObject>>> Nib::instantiate(std::shared_ptr<UIObject> owner) const {
    InterfaceFileLoader loader(name_ + "." + std::string(fileExtension), bundleRoot_);
    std::map<std::string, std::shared_ptr<UIObject>> placeholders;
    if (owner) placeholders.emplace("owner", std::move(owner));
    return loader.load(document_, placeholders);
}

} // namespace zorvane
