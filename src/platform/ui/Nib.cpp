#include "platform/ui/Nib.h"

#include "platform/foundation/Bundle.h"
#include "platform/json/Json.h"
#include "platform/ui/InterfaceFileLoader.h"

#include <fstream>
#include <sstream>

namespace zorvane {

Result<std::shared_ptr<const Nib>> Nib::load(std::string_view name, const Bundle& bundle) {
    using R = Result<std::shared_ptr<const Nib>>;
    std::string fileName = std::string(name) + "." + std::string(fileExtension);
    auto path = bundle.path(name, fileExtension);
    if (!path) return R::failure(ErrorKind::io, fileName + ": not in the bundle");
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return R::failure(ErrorKind::io, fileName + ": cannot be read");
    return fromText(std::string(name), text.str(), bundle.root());
}

Result<std::shared_ptr<const Nib>> Nib::fromText(std::string name, std::string_view text,
                                                 std::optional<std::filesystem::path> bundleRoot) {
    using R = Result<std::shared_ptr<const Nib>>;
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return R::failure(ErrorKind::dataCorrupted,
                          name + "." + std::string(fileExtension) + ": not a JSON object" +
                              (parsed ? "" : " (" + parsed.error().message + ")"));
    return std::shared_ptr<const Nib>(new Nib(std::move(name), std::move(parsed->get_object()), std::move(bundleRoot)));
}

Result<std::vector<std::shared_ptr<UIObject>>> Nib::instantiate(std::shared_ptr<UIObject> owner) const {
    InterfaceFileLoader loader(name_ + "." + std::string(fileExtension), bundleRoot_);
    std::map<std::string, std::shared_ptr<UIObject>> placeholders;
    if (owner) placeholders.emplace("owner", std::move(owner));
    return loader.load(document_, placeholders);
}

} // namespace zorvane
