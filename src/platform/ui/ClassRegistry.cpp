/*
 * Maps class names to factories that make default-constructed UI objects, so an object can be
 * created from its class name. The table is a function-local static filled on first use with the
 * built-in views, controls, cells, gesture recognizer and controllers. Later calls can add,
 * replace or remove entries, and make() looks a name up and runs its factory.
 */
#include "platform/ui/ClassRegistry.h"

#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PDFView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StarRatingView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

namespace zorvane {
namespace {

// Uses the class's own static name as the key; emplace keeps the existing entry if the name is
// already present.
template <class T> void addBuiltIn(std::map<std::string, ClassRegistry::Factory, std::less<>>& map) {
    map.emplace(std::string(T::staticClassName()),
                [] { return std::static_pointer_cast<UIObject>(std::make_shared<T>()); });
}

} // namespace

ClassRegistry::Factories& ClassRegistry::factories() {
    // Initialised once, on the first call from any registry function, so the built-ins exist
    // before any lookup. The transparent std::less<> lets lookups use string_view without building
    // a string.
    static std::map<std::string, Factory, std::less<>> map = [] {
        std::map<std::string, Factory, std::less<>> builtIn;
        addBuiltIn<View>(builtIn);
        addBuiltIn<Label>(builtIn);
        addBuiltIn<Button>(builtIn);
        addBuiltIn<ImageView>(builtIn);
        addBuiltIn<Slider>(builtIn);
        addBuiltIn<ActivityIndicator>(builtIn);
        addBuiltIn<StackView>(builtIn);
        addBuiltIn<ScrollView>(builtIn);
        addBuiltIn<PDFView>(builtIn);
        addBuiltIn<PageControl>(builtIn);
        addBuiltIn<TextView>(builtIn);
        addBuiltIn<TextField>(builtIn);
        addBuiltIn<Toolbar>(builtIn);
        addBuiltIn<TableView>(builtIn);
        addBuiltIn<TableViewCell>(builtIn);
        addBuiltIn<CollectionView>(builtIn);
        addBuiltIn<CollectionViewCell>(builtIn);
        addBuiltIn<StarRatingView>(builtIn);
        addBuiltIn<TapGestureRecognizer>(builtIn);
        addBuiltIn<ViewController>(builtIn);
        addBuiltIn<AlertController>(builtIn);
        return builtIn;
    }();
    return map;
}

void ClassRegistry::addFactory(std::string className, Factory factory) {
    // Overwrites any existing entry, built-in ones included.
    factories()[std::move(className)] = std::move(factory);
}

void ClassRegistry::remove(std::string_view className) {
    auto& map = factories();
    if (auto it = map.find(className); it != map.end()) map.erase(it);
}

bool ClassRegistry::contains(std::string_view className) { return factories().count(className) > 0; }

std::shared_ptr<UIObject> ClassRegistry::make(std::string_view className) {
    auto& map = factories();
    auto it = map.find(className);
    // An unknown name yields null; each successful call runs the factory again.
    return it == map.end() ? nullptr : it->second();
}

} // namespace zorvane
