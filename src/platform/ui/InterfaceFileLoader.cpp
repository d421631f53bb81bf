/*
 * Turns a JSON interface document into live objects in four passes. First it builds the object
 * tree and queues the layout constraints, then it sets each object's properties, connects outlets
 * and actions, and calls awakeFromNib with children first. Objects are made by class name through
 * the class registry. They are found by id in one map, seeded with the caller's placeholders,
 * which every later pass reads. The first failing step ends the load with an error naming the
 * file, the object and the key.
 */
#include "platform/ui/InterfaceFileLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/json/Json.h"
#include "platform/media/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <boost/json.hpp>

namespace zorvane {
namespace bjson = boost::json;
namespace {

// Maps the attribute names a file may use to layout attributes; any name not listed here fails its
// constraint.
const std::map<std::string_view, LayoutConstraint::Attribute>& attributeNames() {
    using A = LayoutConstraint::Attribute;
    static const std::map<std::string_view, A> names{
        {"notAnAttribute", A::notAnAttribute}, {"left", A::left},       {"right", A::right},
        {"top", A::top},                       {"bottom", A::bottom},   {"leading", A::leading},
        {"trailing", A::trailing},             {"width", A::width},     {"height", A::height},
        {"centerX", A::centerX},               {"centerY", A::centerY},
    };
    return names;
}

// Maps the event names of action entries to control events; an entry that names no event gets
// touchUpInside.
const std::map<std::string_view, unsigned>& eventNames() {
    static const std::map<std::string_view, unsigned> names{
        {"touchDown", Control::touchDown},
        {"touchUpInside", Control::touchUpInside},
        {"touchUpOutside", Control::touchUpOutside},
        {"touchCancel", Control::touchCancel},
        {"valueChanged", Control::valueChanged},
        {"primaryActionTriggered", Control::primaryActionTriggered},
        {"editingDidBegin", Control::editingDidBegin},
        {"editingChanged", Control::editingChanged},
        {"editingDidEnd", Control::editingDidEnd},
        {"editingDidEndOnExit", Control::editingDidEndOnExit},
    };
    return names;
}

// A missing key and a non-string value both read as empty, so callers treat empty as absent.
std::string text(const bjson::object& object, std::string_view key) {
    auto it = object.find(key);
    return it != object.end() && it->value().is_string() ? std::string(it->value().get_string()) : std::string();
}

// Subviews a file gives a cell belong in its content view.
View& containerFor(View& view) {
    if (auto* cell = dynamic_cast<TableViewCell*>(&view)) return *cell->contentView();
    if (auto* cell = dynamic_cast<CollectionViewCell*>(&view)) return *cell->contentView();
    return view;
}

} // namespace

Result<bjson::object> InterfaceFileLoader::readDocument(std::string_view name, std::string_view extension,
                                                        const Bundle& bundle) {
    using R = Result<bjson::object>;
    std::string fileName = std::string(name) + "." + std::string(extension);
    auto path = bundle.path(name, extension);
    // Failures are io errors naming the file and where the bundle looked for it.
    if (!path) return R::failure(ErrorKind::io, fileName + ": not in " + bundle.lookedIn());
    auto bytes = bundle.contents(*path);
    if (!bytes) return R::failure(ErrorKind::io, fileName + ": cannot be read");
    return parseDocument(fileName,
                         std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

Result<bjson::object> InterfaceFileLoader::parseDocument(const std::string& fileName, std::string_view text) {
    using R = Result<bjson::object>;
    auto parsed = json::parse(text);
    // A parse error and valid JSON that is not an object both fail as corrupted data; only a parse
    // error adds its message.
    if (!parsed || !parsed->is_object())
        return R::failure(ErrorKind::dataCorrupted, fileName + ": not a JSON object" +
                                                        (parsed ? "" : " (" + parsed.error().message + ")"));
    return std::move(parsed->get_object());
}

InterfaceFileLoader::InterfaceFileLoader(std::string fileName, std::optional<std::filesystem::path> bundleRoot)
    : fileName_(std::move(fileName)), bundleRoot_(std::move(bundleRoot)) {}

// Structural errors are reported as keyNotFound, with a message such as: main.json: object
// "button": unknown class "Foo". The key path is object.key.
Error InterfaceFileLoader::failure(const std::string& object, const std::string& what, const std::string& key) const {
    return Error{ErrorKind::keyNotFound,
                 fileName_ + ": object \"" + object + "\": " + what + " \"" + key + "\"", object + "." + key};
}

Result<std::vector<std::shared_ptr<UIObject>>>
InterfaceFileLoader::load(const bjson::object& document, const std::map<std::string, std::shared_ptr<UIObject>>& placeholders) {
    using R = Result<std::vector<std::shared_ptr<UIObject>>>;
    // Each load starts over but keeps the anonymous counter, so generated ids keep rising across
    // loads by one loader. Placeholders enter the id map first, so a file object that reuses a
    // placeholder's id is a duplicate.
    nodes_.clear();
    ids_ = placeholders;
    constraints_.clear();

    // 1. The tree.
    std::vector<Node*> roots;
    auto objects = document.find("objects");
    if (objects == document.end() || !objects->value().is_array())
        return R::failure(ErrorKind::dataCorrupted, fileName_ + ": no \"objects\" list", "objects");
    for (const auto& value : objects->value().get_array()) {
        auto node = build(value, nullptr, "");
        if (!node) return node.error();
        roots.push_back(*node);
    }
    // Constraints are built only once the whole tree exists, so an item may refer to a view
    // defined later in the file.
    for (const auto& pending : constraints_)
        if (auto done = buildConstraint(pending); !done) return done.error();

    // 2. Properties, in the order the objects were built (parents before children).
    for (auto& node : nodes_)
        if (auto done = setProperties(node); !done) return done.error();

    // 3. Outlets, then actions.
    for (const char* list : {"outlets", "actions"}) {
        auto it = document.find(list);
        if (it == document.end()) continue;
        if (!it->value().is_array())
            return R::failure(ErrorKind::dataCorrupted, fileName_ + ": \"" + list + "\" is not a list", list);
        for (const auto& value : it->value().get_array()) {
            // The two lists are told apart by their first letter.
            auto done = list[0] == 'o' ? connectOutlet(value) : connectAction(value);
            if (!done) return done.error();
        }
    }

    // 4. awakeFromNib, children first.
    for (Node* root : roots)
        awake(*root);

    // The result holds the top-level objects in file order; their children are reached through
    // them.
    std::vector<std::shared_ptr<UIObject>> result;
    for (Node* root : roots)
        result.push_back(root->object);
    return result;
}

Result<InterfaceFileLoader::Node*> InterfaceFileLoader::build(const bjson::value& value, Node* parent,
                                                              const char* relation) {
    using R = Result<Node*>;
    if (!value.is_object())
        return R::failure(ErrorKind::dataCorrupted, fileName_ + ": an object description is not a JSON object");
    const auto& json = value.get_object();
    std::string className = text(json, "class");
    std::string id = text(json, "id");
    // An object without an id gets one from its class and a running count, such as Button#3, so
    // errors can name it and the id map can hold it.
    if (id.empty()) id = (className.empty() ? "object" : className) + "#" + std::to_string(++anonymous_);
    if (className.empty()) return failure(id, "no class given", "class");
    auto object = ClassRegistry::make(className);
    if (!object) return failure(id, "unknown class", className);
    // Ids are unique across the file and the placeholders; the first use wins and any later one
    // fails.
    if (!ids_.emplace(id, object).second) return failure(id, "duplicate id", id);

    // The node keeps a pointer to its JSON, so later passes read its properties without walking
    // the document again.
    Node& node = nodes_.emplace_back(Node{object, id, &json, {}});
    if (parent) parent->children.push_back(&node);

    // Where it goes in its parent's tree.
    if (parent && *relation) {
        std::string_view how = relation;
        auto parentView = std::dynamic_pointer_cast<View>(parent->object);
        auto view = std::dynamic_pointer_cast<View>(object);
        // Each relation needs particular kinds: a recognizer on a view, a view as a controller's
        // view, a view in a stack view, and otherwise a view in a view.
        if (how == "gestureRecognizers") {
            auto recognizer = std::dynamic_pointer_cast<GestureRecognizer>(object);
            if (!parentView || !recognizer) return failure(id, "not a gesture recognizer of a view", className);
            parentView->addGestureRecognizer(recognizer);
        } else if (how == "view") {
            auto controller = std::dynamic_pointer_cast<ViewController>(parent->object);
            if (!controller || !view) return failure(id, "a controller's view must be a view", className);
            controller->setView(view);
        } else if (how == "arrangedSubviews") {
            auto stack = std::dynamic_pointer_cast<StackView>(parent->object);
            if (!stack || !view) return failure(id, "arranged subviews need a stack view and a view", className);
            stack->addArrangedSubview(view);
        } else {
            if (!parentView || !view) return failure(id, "subviews need a view in a view", className);
            containerFor(*parentView).addSubview(view);
        }
    }

    // Children are attached in this fixed order, whatever their order in the file: the
    // controller's view, then subviews, arranged subviews and recognizers.
    for (const char* children : {"view", "subviews", "arrangedSubviews", "gestureRecognizers"}) {
        auto it = json.find(children);
        if (it == json.end()) continue;
        if (std::string_view(children) == "view") {
            if (auto child = build(it->value(), &node, children); !child) return child.error();
            continue;
        }
        if (!it->value().is_array()) return failure(id, "not a list", children);
        for (const auto& child : it->value().get_array())
            if (auto built = build(child, &node, children); !built) return built.error();
    }
    if (auto it = json.find("constraints"); it != json.end()) {
        if (!it->value().is_array()) return failure(id, "not a list", "constraints");
        for (const auto& c : it->value().get_array()) {
            if (!c.is_object()) return failure(id, "a constraint is not a JSON object", "constraints");
            // Constraints are only queued here with their holder, because their items may name ids
            // that are not built yet.
            constraints_.push_back({&node, &c.get_object()});
        }
    }
    return &node;
}

Result<void> InterfaceFileLoader::buildConstraint(const PendingConstraint& pending) {
    const auto& json = *pending.json;
    const std::string& holderId = pending.holder->id;
    std::string identifier = text(json, "identifier");
    // Errors name the constraint by its identifier, or by its holder's id when it has none.
    std::string label = identifier.empty() ? holderId : identifier;

    auto item = [&](const char* field, bool required) -> Result<std::shared_ptr<View>> {
        std::string ref = text(json, field);
        // An empty first item means the holder view. An empty second item means none, as for a
        // constant width or height.
        if (ref.empty()) {
            if (!required) return std::shared_ptr<View>();
            return std::dynamic_pointer_cast<View>(pending.holder->object);
        }
        auto it = ids_.find(ref);
        // An id that names something other than a view, such as a recognizer or a constraint,
        // fails just like an unknown id.
        auto view = it == ids_.end() ? nullptr : std::dynamic_pointer_cast<View>(it->second);
        if (!view) return failure(label, "constraint item is not a view of this file", ref);
        return view;
    };
    auto attribute = [&](const char* field) -> Result<LayoutConstraint::Attribute> {
        std::string name = text(json, field);
        // A missing attribute name means notAnAttribute, not an error.
        if (name.empty()) return LayoutConstraint::Attribute::notAnAttribute;
        auto it = attributeNames().find(name);
        if (it == attributeNames().end()) return failure(label, "unknown constraint attribute", name);
        return it->second;
    };
    auto number = [&](const char* field, double fallback) {
        auto it = json.find(field);
        // A missing or non-numeric field quietly takes the fallback: multiplier 1, constant 0,
        // priority required.
        if (it == json.end() || !it->value().is_number()) return fallback;
        return it->value().to_number<double>();
    };

    auto first = item("first", true);
    if (!first) return first.error();
    auto second = item("second", false);
    if (!second) return second.error();
    auto firstAttribute = attribute("attribute");
    if (!firstAttribute) return firstAttribute.error();
    auto secondAttribute = attribute("secondAttribute");
    if (!secondAttribute) return secondAttribute.error();
    std::string relationName = text(json, "relation");
    auto relation = LayoutConstraint::Relation::equal;
    if (relationName == "lessThanOrEqual") relation = LayoutConstraint::Relation::lessThanOrEqual;
    else if (relationName == "greaterThanOrEqual") relation = LayoutConstraint::Relation::greaterThanOrEqual;
    else if (!relationName.empty() && relationName != "equal") return failure(label, "unknown relation", relationName);
    // A second item without its own attribute uses the first one's, so first a, second b,
    // attribute width makes a.width equal b.width.
    if (*second && *secondAttribute == LayoutConstraint::Attribute::notAnAttribute) secondAttribute = *firstAttribute;

    auto constraint = LayoutConstraint::make(*first, *firstAttribute, relation, *second, *secondAttribute,
                                             number("multiplier", 1), number("constant", 0));
    constraint->setIdentifier(identifier);
    constraint->setPriority(static_cast<float>(number("priority", LayoutConstraint::requiredPriority)));
    // The constraint is added to its holder when the holder is a view; otherwise only its id, if
    // any, keeps it reachable.
    if (auto holder = std::dynamic_pointer_cast<View>(pending.holder->object)) holder->addConstraint(constraint);
    // Constraint ids share the map with object ids, so an outlet can reach a constraint.
    if (std::string id = text(json, "id"); !id.empty())
        if (!ids_.emplace(id, constraint).second) return failure(id, "duplicate id", id);
    return Result<void>::success();
}

Result<std::any> InterfaceFileLoader::convert(const bjson::value& value) const {
    using R = Result<std::any>;
    switch (value.kind()) {
    case bjson::kind::null: return std::any();
    case bjson::kind::bool_: return std::any(value.get_bool());
    // Integers of either sign become long, so whole-number values always reach setters as long.
    case bjson::kind::int64: return std::any(static_cast<long>(value.get_int64()));
    case bjson::kind::uint64: return std::any(static_cast<long>(value.get_uint64()));
    case bjson::kind::double_: return std::any(value.get_double());
    case bjson::kind::string: return std::any(std::string(value.get_string()));
    // A list becomes a vector of doubles and must hold only numbers, as for a gradient's
    // locations.
    case bjson::kind::array: {
        std::vector<double> numbers;
        for (const auto& n : value.get_array()) {
            if (!n.is_number()) return R::failure(ErrorKind::typeMismatch, "a list of numbers is expected");
            numbers.push_back(n.to_number<double>());
        }
        return std::any(std::move(numbers));
    }
    case bjson::kind::object: {
        const auto& o = value.get_object();
        // An object value is read by the first of these keys present, in the order font, image,
        // named colour.
        if (o.contains("font")) {
            // A font without a numeric size uses 17 points, and Font::named falls back for an
            // unknown name, so a font value never fails here.
            double size = o.contains("size") && o.at("size").is_number() ? o.at("size").to_number<double>() : 17;
            return std::any(Font::named(text(o, "font"), size));
        }
        if (o.contains("image")) {
            // Images are looked up in a bundle built from the loader's root on each call.
            Bundle bundle(bundleRoot_);
            auto image = Image::named(text(o, "image"), bundle);
            if (!image) return R::failure(ErrorKind::keyNotFound, "no image named \"" + text(o, "image") + "\"");
            return std::any(image);
        }
        if (o.contains("namedColor")) {
            auto color = Color::named(text(o, "namedColor"));
            if (!color) return R::failure(ErrorKind::keyNotFound, "no colour named \"" + text(o, "namedColor") + "\"");
            return std::any(*color);
        }
        return R::failure(ErrorKind::typeMismatch, "an object value needs \"font\", \"image\" or \"namedColor\"");
    }
    }
    return R::failure(ErrorKind::typeMismatch, "unsupported value");
}

Result<void> InterfaceFileLoader::setProperties(Node& node) {
    auto it = node.json->find("properties");
    if (it == node.json->end()) return Result<void>::success();
    if (!it->value().is_object()) return failure(node.id, "not a JSON object", "properties");
    // Properties are set in the JSON object's key order. A name the object does not expose stops
    // the load before its value is converted.
    for (const auto& [key, value] : it->value().get_object()) {
        std::string name(key);
        if (!node.object->hasProperty(name)) return failure(node.id, "unknown property", name);
        auto converted = convert(value);
        // The conversion message, such as no image named "x", is folded into the property's error.
        if (!converted) return failure(node.id, converted.error().message + " for property", name);
        // The property can still refuse a converted value of the wrong type, such as a string
        // given for a bool.
        if (auto set = node.object->setProperty(name, *converted); !set)
            return failure(node.id, "value not accepted by property", name);
    }
    return Result<void>::success();
}

Result<std::shared_ptr<UIObject>> InterfaceFileLoader::lookup(const bjson::object& json, const char* field,
                                                              const std::string& context) const {
    std::string id = text(json, field);
    auto it = ids_.find(id);
    // An empty id, an unknown id and a null placeholder all fail alike.
    if (it == ids_.end() || !it->second) return failure(context, std::string("no object for \"") + field + "\"", id);
    return it->second;
}

Result<void> InterfaceFileLoader::connectOutlet(const bjson::value& value) {
    if (!value.is_object()) return Result<void>::failure(ErrorKind::dataCorrupted, fileName_ + ": bad outlet entry");
    const auto& json = value.get_object();
    std::string name = text(json, "name");
    // Until the source is found, errors are labelled with the outlet name; after that, with the
    // source id.
    auto source = lookup(json, "source", name);
    if (!source) return source.error();
    std::string sourceId = text(json, "source");
    // The outlet must be declared on the source before the destination is even looked up.
    if (!(*source)->hasOutlet(name)) return failure(sourceId, "missing outlet", name);
    auto destination = lookup(json, "destination", sourceId);
    if (!destination) return destination.error();
    // Connecting fails when the destination's class does not fit the outlet.
    if (auto connected = (*source)->connectOutlet(name, *destination); !connected)
        return failure(sourceId, "outlet of another class", name);
    return Result<void>::success();
}

Result<void> InterfaceFileLoader::connectAction(const bjson::value& value) {
    if (!value.is_object()) return Result<void>::failure(ErrorKind::dataCorrupted, fileName_ + ": bad action entry");
    const auto& json = value.get_object();
    std::string action = text(json, "action");
    std::string sourceId = text(json, "source"), targetId = text(json, "target");
    auto source = lookup(json, "source", action);
    if (!source) return source.error();
    auto target = lookup(json, "target", sourceId);
    if (!target) return target.error();
    // The target must declare the action; this is checked while loading, not when the action is
    // first sent.
    if (!(*target)->respondsToAction(action)) return failure(targetId, "unknown action", action);
    // Targets are held weakly, so a connection never keeps its target alive.
    std::weak_ptr<UIObject> weakTarget = *target;
    // The source's kind decides the wiring: controls per event, recognizers by action name, bar
    // button items as one target and action. Any other source fails.
    if (auto control = std::dynamic_pointer_cast<Control>(*source)) {
        std::string eventName = text(json, "event");
        if (eventName.empty()) eventName = "touchUpInside";
        auto event = eventNames().find(eventName);
        if (event == eventNames().end()) return failure(sourceId, "unknown event", eventName);
        control->addTarget(weakTarget, action, event->second);
    } else if (auto recognizer = std::dynamic_pointer_cast<GestureRecognizer>(*source)) {
        recognizer->addTarget(weakTarget, action);
    } else if (auto item = std::dynamic_pointer_cast<BarButtonItem>(*source)) {
        item->setTarget(weakTarget);
        item->setAction(action);
    } else {
        return failure(sourceId, "cannot send actions", action);
    }
    return Result<void>::success();
}

void InterfaceFileLoader::awake(Node& node) {
    // Children wake before their parent, so a view's awakeFromNib runs after its subviews have
    // woken.
    for (Node* child : node.children)
        awake(*child);
    // Objects other than views and view controllers are not woken.
    if (auto view = std::dynamic_pointer_cast<View>(node.object)) view->awakeFromNib();
    else if (auto controller = std::dynamic_pointer_cast<ViewController>(node.object)) controller->awakeFromNib();
}

} // namespace zorvane
