/*
 * Tests the view tree: subview order and reparenting, ownership through shared and weak pointers,
 * and the hooks a view hears as it moves. It also covers tag search, hit-testing and point
 * conversion, typed attached state, layer styling defaults and the key-based property table. The
 * helpers tagged and tagsOf build tagged views and read subview order back as tag lists, so order
 * checks compare plain integer vectors. HookView records tree callbacks in the order they arrive.
 */
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane {
namespace {

// The frame defaults to an empty rect, which is enough where only tree structure is checked.
std::shared_ptr<View> tagged(int tag, Rect frame = {}) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

// Lists the tags of direct subviews from the back (index 0) to the front.
std::vector<int> tagsOf(const View& view) {
    std::vector<int> tags;
    for (const auto& v : view.subviews())
        tags.push_back(v->tag());
    return tags;
}

// Records the tree hooks a view receives.
class HookView : public View {
  public:
    std::vector<std::string> calls;
    // A null superview means the view is being removed.
    void willMoveToSuperview(View* s) override { calls.push_back(s ? "willMove" : "willMove(null)"); }
    void didMoveToSuperview() override { calls.push_back("didMove"); }
    void willMoveToWindow(Window* w) override { calls.push_back(w ? "willMoveToWindow" : "willMoveToWindow(null)"); }
    void didMoveToWindow() override { calls.push_back("didMoveToWindow"); }
};

TEST(ViewTreeTest, SubviewsKeepTheirOrderThroughEveryOperation) {
    testing::TestEnvironment env;
    auto root = tagged(0);
    auto a = tagged(1), b = tagged(2), c = tagged(3);
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back, so c goes before the two views already added.
    root->insertSubview(c, 0);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{3, 1, 2}));

    root->addSubview(c); // already here: to the top, not twice
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 2, 3}));
    // An index past the end puts a at the front end: a moves from index 0 to the end, giving 2, 3,
    // 1.
    root->insertSubview(a, 99);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{2, 3, 1}));
    root->sendSubviewToBack(*a);
    // Trace: sending a to the back gives 1, 2, 3, and inserting 4 just above b gives 1, 2, 4, 3.
    root->insertSubviewAbove(tagged(4), *b);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 2, 4, 3}));
    root->bringSubviewToFront(*b);
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 4, 3, 2}));

    auto other = tagged(9);
    other->addSubview(b); // taken from its old superview
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(b->superview(), other);

    c->removeFromSuperview();
    EXPECT_EQ(tagsOf(*root), (std::vector<int>{1, 4}));
    EXPECT_EQ(c->superview(), nullptr);

    a->addSubview(root); // an ancestor cannot become a subview
    EXPECT_TRUE(a->subviews().empty());
}

TEST(ViewTreeTest, SuperviewOwnsSubviewsAndLinksUpwardAreWeak) {
    testing::TestEnvironment env;
    // Only a weak reference outlives the scope, so it shows whether anything still owns the child.
    std::weak_ptr<View> child;
    {
        auto root = tagged(0);
        auto made = tagged(1);
        child = made;
        root->addSubview(made);
        // Dropping the local pointer leaves the superview's reference as the only owner.
        made.reset();
        EXPECT_FALSE(child.expired()); // the superview keeps it
    }
    EXPECT_TRUE(child.expired()); // and nothing keeps the superview
}

TEST(ViewTreeTest, TreeHooksAndWindowArriveInOrder) {
    testing::TestEnvironment env;
    auto window = std::make_shared<Window>(Rect{0, 0, 100, 100});
    auto container = tagged(1);
    auto hook = std::make_shared<HookView>();
    container->addSubview(hook);
    // Adding to a superview that is in no window gives only the superview hooks, and the window
    // stays null.
    EXPECT_EQ(hook->calls, (std::vector<std::string>{"willMove", "didMove"}));
    EXPECT_EQ(hook->window(), nullptr);

    hook->calls.clear();
    window->addSubview(container);
    // Adding the container to the window also tells its descendants, so hook hears the window
    // hooks although its own superview is unchanged.
    EXPECT_EQ(hook->calls, (std::vector<std::string>{"willMoveToWindow", "didMoveToWindow"}));
    EXPECT_EQ(hook->window(), window);

    hook->calls.clear();
    hook->removeFromSuperview();
    // On removal both will-hooks run before both did-hooks, each with null for the new superview
    // or window.
    EXPECT_EQ(hook->calls, (std::vector<std::string>{"willMove(null)", "willMoveToWindow(null)", "didMove",
                                                     "didMoveToWindow"}));
    EXPECT_EQ(hook->window(), nullptr);
}

TEST(ViewTreeTest, ViewWithTagSearchesDepthFirstAndHitTestFindsTheTopmostTaker) {
    testing::TestEnvironment env;
    auto root = tagged(0, {0, 0, 200, 200});
    auto left = tagged(1, {0, 0, 100, 200});
    auto deep = tagged(7, {10, 10, 50, 50});
    auto right = tagged(2, {100, 0, 100, 200});
    auto overlay = tagged(7, {100, 0, 100, 100}); // same tag, later in order
    left->addSubview(deep);
    root->addSubview(left);
    root->addSubview(right);
    root->addSubview(overlay);
    // The search checks the receiver first and then goes depth first through subviews in order. So
    // deep, under left, is found before overlay although both carry tag 7, and tag 0 returns root
    // itself.
    EXPECT_EQ(root->viewWithTag(7), deep);
    EXPECT_EQ(root->viewWithTag(2), right);
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(42), nullptr);

    struct Case {
        Point point;
        int tag;
    };
    // Points are in root's coordinates. (150, 50) lies in both right and overlay, and overlay,
    // added later, wins as the topmost view.
    for (const auto& c : {Case{{20, 20}, 7}, Case{{5, 150}, 1}, Case{{150, 50}, 7}, Case{{150, 150}, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.point);
        auto hit = root->hitTest(c.point);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->tag(), c.tag);
    }
    // A view with interaction off is passed over, so the hit falls to right. Once right is hidden,
    // root itself takes the point. A point outside root's bounds hits nothing.
    overlay->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({150, 50}), right);
    right->setHidden(true);
    EXPECT_EQ(root->hitTest({150, 50}), root);
    EXPECT_EQ(root->hitTest({250, 50}), nullptr);
    // deep's origin is (10, 10) in left, which sits at root's origin. right starts at x 100, so
    // that point is (-90, 10) in right.
    EXPECT_EQ(deep->convert(Point{0, 0}, right.get()), (Point{-90, 10}));
}

TEST(ViewTreeTest, AttachedStateIsKeptByKeyAndTyped) {
    testing::TestEnvironment env;
    auto view = tagged(1);
    // Values are kept under string keys along with their type. attachedAs returns null unless the
    // requested type matches, and since 2.0 is a double, asking for int finds nothing.
    view->setAttached("toastQueue", std::vector<int>{1, 2});
    view->setAttached("toastTimer", 2.0);
    ASSERT_NE(view->attachedAs<std::vector<int>>("toastQueue"), nullptr);
    EXPECT_EQ(view->attachedAs<std::vector<int>>("toastQueue")->size(), 2u);
    EXPECT_EQ(view->attachedAs<int>("toastTimer"), nullptr); // wrong type: nothing
    EXPECT_EQ(*view->attachedAs<double>("toastTimer"), 2.0);
    // After removal, and for a key never set, attached returns null.
    view->removeAttached("toastTimer");
    EXPECT_EQ(view->attached("toastTimer"), nullptr);
    EXPECT_EQ(view->attached("neverSet"), nullptr);
}

TEST(LayerTest, StylingIsStoredWithThePlatformDefaults) {
    testing::TestEnvironment env;
    auto view = std::make_shared<View>(Rect{0, 0, 50, 50});
    Layer& layer = view->layer();
    // The default mask 15 is four set bits, while the two top-corner flags combine to 3. The
    // shadow defaults to black, opacity 0 and offset (0, -3).
    EXPECT_EQ(layer.maskedCorners(), 15u);
    EXPECT_EQ(layer.shadowColor(), Color::black());
    EXPECT_EQ(layer.shadowOpacity(), 0.0f);
    EXPECT_EQ(layer.shadowOffset(), (Size{0, -3}));
    EXPECT_EQ(layer.frame(), view->frame());

    layer.setCornerRadius(15);
    layer.setMaskedCorners(Layer::minXMinYCorner | Layer::maxXMinYCorner); // top corners only
    layer.setShadowColor(Color::gray());
    layer.setShadowOpacity(0.5f);
    layer.setShadowOffset({2, 2});
    layer.setShadowRadius(4);
    layer.setBorderWidth(2);
    // fromHex returns an optional, dereferenced here. The hex pairs 4E, 8D and EC are 78, 141 and
    // 236.
    layer.setBorderColor(*Color::fromHex("4E8DEC"));
    EXPECT_EQ(layer.maskedCorners(), 3u);
    EXPECT_EQ(layer.shadowOffset(), (Size{2, 2}));
    EXPECT_EQ(layer.borderColor(), Color::rgb255(78, 141, 236));

    // The view reads clipping, alpha and hiding back from its layer.
    layer.setMasksToBounds(true);
    EXPECT_TRUE(view->clipsToBounds());
    // Setting the view's alpha writes the layer's opacity as a float.
    view->setAlpha(0.5);
    EXPECT_EQ(layer.opacity(), 0.5f);

    auto gradient = std::make_shared<GradientLayer>();
    gradient->setColors({Color::red(), Color::blue()});
    layer.addSublayer(std::make_shared<Layer>());
    // Index 0 puts the gradient before the plain sublayer that was added first.
    layer.insertSublayer(gradient, 0); // behind everything
    EXPECT_EQ(layer.sublayers().front(), gradient);
    EXPECT_EQ(gradient->superlayer().get(), &layer);
    // At 0.5 the colour lies halfway between red (1, 0, 0) and blue (0, 0, 1), giving (0.5, 0,
    // 0.5).
    EXPECT_EQ(gradient->colorAt(0.5), Color(0.5, 0, 0.5));
    // Removing the gradient leaves only the plain sublayer.
    gradient->removeFromSuperlayer();
    EXPECT_EQ(layer.sublayers().size(), 1u);
}

TEST(PropertyTableTest, PropertiesAreSetByKeyWithConversionsAndClearErrors) {
    testing::TestEnvironment env;
    auto label = std::make_shared<Label>();
    EXPECT_EQ(label->className(), "Label");
    EXPECT_EQ(Label::staticClassName(), "Label");

    EXPECT_TRUE(label->setProperty("text", std::string("Hello")));
    EXPECT_TRUE(label->setProperty("numberOfLines", std::int64_t{0})); // numbers arrive as int64 or double
    // Values are converted per key: a hex string becomes a Color, the double 1.0 becomes center
    // alignment, and an int reaches the layer's corner radius through the dotted key.
    EXPECT_TRUE(label->setProperty("textColor", std::string("#FF0000")));
    EXPECT_TRUE(label->setProperty("textAlignment", 1.0));
    EXPECT_TRUE(label->setProperty("layer.cornerRadius", 4));
    EXPECT_TRUE(label->setProperty("backgroundColor", std::any{})); // optional: none
    EXPECT_EQ(label->text(), "Hello");
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->textColor(), Color::red());
    EXPECT_EQ(label->textAlignment(), TextAlignment::center);
    EXPECT_EQ(label->layer().cornerRadius(), 4);
    // Reading back gives a std::any holding int, so the int64 passed in was converted when stored.
    EXPECT_EQ(std::any_cast<int>(*label->property("numberOfLines")), 0);

    // Failures come back as an error value. An unknown key is named in the message, and a string
    // for a numeric key is a typeMismatch.
    auto unknown = label->setProperty("bubbleBackgroundColor", std::string("#FFFFFF"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("bubbleBackgroundColor"), std::string::npos);
    auto wrongType = label->setProperty("numberOfLines", std::string("two"));
    ASSERT_FALSE(wrongType);
    EXPECT_EQ(wrongType.error().kind, ErrorKind::typeMismatch);
    // Reading a missing key gives a result that tests as false.
    EXPECT_FALSE(label->property("noSuchKey"));
}

} // namespace
} // namespace zorvane
