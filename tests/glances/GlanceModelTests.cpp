/*
 * Checks the glance tree as data: its stored form, loading, defaults, availability by tile size,
 * lookup by uid, cutting down, copying and reading while another thread changes it. Small helpers
 * build groups and leaves through the public calls, so links and lookup state arise as they would
 * elsewhere. Much of it turns on one rule: a child points back to its group, and through it to the
 * glance, and these links must follow adding, loading and cloning and be cleared on removal.
 * Colours and fonts by style are checked as plain tables.
 */
#include "GlanceTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceIcon.h"
#include "glance/KPGlanceImage.h"
#include "glance/KPGlanceText.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/KPNamedValue.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;
using namespace GlanceTest;

namespace {

class GlanceModel : public GlanceTest::GlanceTest { };

// All four size bits are set unless a test says otherwise, so availability plays no part in tests
// about something else.
RefPtr<KPGlanceGroup> groupOf(std::vector<RefPtr<KPGlanceObject>> children, uint32_t sizes = 0xF)
{
    auto group = make<KPGlanceGroup>();
    group->setAvailableForGlanceSizes(sizes);
    for (auto& child : children)
        group->addGlanceObject(child);
    return group;
}

RefPtr<KPGlanceObject> text(const char* words)
{
    return KPGlanceText::textWithText(words);
}

// Icons, images and nested groups are passed over, so the result gives the order of the texts but
// not their positions among all children.
std::vector<String> textsOf(const KPGlanceGroup& group)
{
    std::vector<String> texts;
    for (const auto& child : group.children()) {
        if (auto* leaf = dynamic_cast<KPGlanceText*>(child.get()))
            texts.push_back(leaf->text());
    }
    return texts;
}

// A root with a horizontal group (a text, an icon, a photo) and a text below it.
RefPtr<KPGlance> sampleGlance()
{
    auto root = make<KPGlance>();
    // Many values here differ from what a record without the key loads as, such as the fill of the
    // row and the standard decorations of the root, so a key lost on the way shows up after
    // loading.
    root->setAvailableForGlanceSizes(KPGlanceGroup::Big | KPGlanceGroup::Wide);
    auto row = make<KPGlanceGroup>();
    row->setUid("row");
    row->setGlanceOrientation(KPGlanceGroup::Horizontal);
    row->setSpacing(2.5f);
    row->setInset(3);
    row->setWidth("40");
    row->setShowDivider(true);
    row->setFill(KPGlanceGroup::FillEqual);
    row->setAvailableForGlanceSizes(KPGlanceGroup::Big);
    row->setWorkflowUID("flow-1");
    row->setArgumentList(Array::create({ Value(KPNamedValue::valueWithName("count", "3")) }));
    row->setBackgroundColor(KPGlanceObject::Blue);
    row->setBackgroundRoundCorners(true);
    auto label = KPGlanceText::textWithText("Sunny");
    label->setStyle(KPGlanceText::Title);
    label->setColor(KPGlanceObject::Yellow);
    label->setAlignment(1);
    label->setWrapLines(true);
    label->setNumberOfLines(2);
    label->setSemiTransparent(true);
    row->addGlanceObject(label);
    // No icon is set on this leaf, yet its record is expected to carry one, which comes from the
    // default.
    auto icon = make<KPGlanceIcon>();
    icon->setIconDimension(20);
    icon->setAlign(2);
    row->addGlanceObject(icon);
    auto photo = make<KPGlanceImage>();
    photo->setVariable("a:$PHOTO");
    photo->setImageDimension(-2);
    photo->setCustomWidth(40);
    photo->setCustomHeight(20);
    photo->setRoundShape(true);
    row->addGlanceObject(photo);
    // The row joins the root with its leaves already inside, so the leaves have to find the glance
    // through the row and not by a link made when they were added.
    root->addGlanceObject(row);
    root->addGlanceObject(KPGlanceText::textWithText("21°"));
    root->setShowStandardDecorations(false);
    return root;
}

} // namespace

TEST_F(GlanceModel, StoredFormNamesEachClassAndItsKeysFromTheBaseUp)
{
    auto root = sampleGlance();
    RefPtr<Dictionary> record = root->store({});
    EXPECT_EQ(record->get("$class$").string(), "KPGlance");
    // The order counts, not just the set: class name first, then the keys shared by all glance
    // objects, then those of a group, and the glance's own key last. The root has no uid, width or
    // workflow, and no keys appear for them.
    EXPECT_EQ(OrvexTest::keysOf(*record),
        (std::vector<String> { "$class$", "backgroundColor", "backgroundSemiTransparent", "backgroundRoundCorners", "glanceObjects",
            "glanceOrientation", "horizontalAlign", "verticalAlign", "spacing", "inset", "showDivider", "fill",
            "availableForGlanceSizes", "showStandardDecorations" }));
    auto* children = record->get("glanceObjects").asArray();
    ASSERT_TRUE(children);
    auto* row = children->at(0).asDictionary();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->get("$class$").string(), "KPGlanceGroup");
    EXPECT_EQ(row->get("uid").string(), "row");
    EXPECT_EQ(row->get("width").string(), "40");
    EXPECT_EQ(row->get("workflowUID").string(), "flow-1");
    // Spacing is stored as a number while the width above stays text, since a width may also be
    // written with a percent sign.
    EXPECT_TRUE(row->get("spacing").isNumber());
    auto* leaves = row->get("glanceObjects").asArray();
    ASSERT_EQ(leaves->count(), 3u);
    EXPECT_EQ(leaves->at(0).asDictionary()->get("$class$").string(), "KPGlanceText");
    EXPECT_EQ(leaves->at(1).asDictionary()->get("$class$").string(), "KPGlanceIcon");
    EXPECT_TRUE(leaves->at(1).asDictionary()->get("icon").asDictionary()) << "the icon is its own record";
    EXPECT_EQ(leaves->at(2).asDictionary()->get("variable").string(), "a:$PHOTO");
    // A leaf made by a task has no uid, and no key for it.
    EXPECT_FALSE(leaves->at(0).asDictionary()->get("uid"));
}

TEST_F(GlanceModel, AStoredTreeLoadsTheSameAndIsLinkedOnceTheActionHasLoaded)
{
    auto action = KPAction::actionWithUid("9E0F4C1A-5B77-4C0E-9D7E-1A2B3C4D5E6F", "Weather", nullptr, 0);
    // The glance travels inside its action, so the test covers the tree as a part of a larger
    // record and not as a record of its own.
    action->setGlance(sampleGlance());
    KPJSONSerializer json;
    String text = json.serializeToString(Value(action), false);
    Value loaded = json.deSerializeFromString(text);
    auto* copy = loaded.as<KPAction>();
    ASSERT_TRUE(copy);
    // The links to action, group and glance are checked after this call, since this is the step
    // that has to leave them in place.
    copy->actionDidLoad();
    RefPtr<KPGlance> root = copy->glance();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->action().get(), copy);
    EXPECT_FALSE(root->showStandardDecorations());
    // sampleGlance sets no fill on the root. A glance starts with FillFit where a plain group
    // starts with FillNone, so the two must not share a default.
    EXPECT_EQ(root->fill(), KPGlanceGroup::FillFit);
    auto children = root->children();
    ASSERT_EQ(children.size(), 2u);
    auto* row = dynamic_cast<KPGlanceGroup*>(children[0].get());
    // The casts return null for a child of another kind, so the order of the children is checked
    // along with their values.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->glanceGroup().get(), root.get());
    EXPECT_FLOAT_EQ(row->spacing(), 2.5f);
    EXPECT_EQ(row->fill(), KPGlanceGroup::FillEqual);
    EXPECT_EQ(row->availableForGlanceSizes(), uint32_t(KPGlanceGroup::Big));
    ASSERT_TRUE(row->argumentList());
    EXPECT_EQ(row->argumentList()->at(0).as<KPNamedValue>()->value(), "3");
    auto leaves = row->children();
    ASSERT_EQ(leaves.size(), 3u);
    for (const auto& leaf : leaves) {
        EXPECT_EQ(leaf->glanceGroup().get(), row) << "leaves point to their group";
        EXPECT_EQ(leaf->glance().get(), root.get());
    }
    auto* label = dynamic_cast<KPGlanceText*>(leaves[0].get());
    EXPECT_EQ(label->text(), "Sunny");
    EXPECT_EQ(label->style(), KPGlanceText::Title);
    EXPECT_EQ(label->numberOfLines(), 2u);
    EXPECT_TRUE(label->semiTransparent());
    auto* photo = dynamic_cast<KPGlanceImage*>(leaves[2].get());
    EXPECT_EQ(photo->customWidth(), 40);
    EXPECT_TRUE(photo->roundShape());
    EXPECT_EQ(dynamic_cast<KPGlanceText*>(children[1].get())->text(), "21°");
}

TEST_F(GlanceModel, MissingKeysLoadAsTheDefaults)
{
    KPJSONSerializer json;
    // The records carry little beyond their class names, so what is read below comes from the
    // defaults of each class. The last record names a class that does not exist; it is dropped
    // without failing the load.
    Value loaded = json.deSerializeFromString(R"({"$class$": "KPGlance", "glanceObjects": [
        {"$class$": "KPGlanceGroup", "glanceObjects": [{"$class$": "KPGlanceText", "text": "x"}]},
        {"$class$": "KPGlanceIcon"}, {"$class$": "KPGlanceImage"}, {"$class$": "SomethingElse", "a": 1}]})");
    auto* root = loaded.as<KPGlance>();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fill(), KPGlanceGroup::FillFit);
    EXPECT_TRUE(root->showStandardDecorations());
    auto children = root->children();
    ASSERT_EQ(children.size(), 3u) << "a record of an unknown kind is no child";
    auto* group = dynamic_cast<KPGlanceGroup*>(children[0].get());
    EXPECT_EQ(group->fill(), KPGlanceGroup::FillNone);
    // A missing key means no size bits at all, not all of them, so a group has to be given its
    // sizes before it shows anywhere.
    for (uint32_t size : { 1u, 2u, 4u, 8u })
        EXPECT_FALSE(group->isAvailable(size)) << "no sizes stored: shown on no tile of size " << size;
    auto* icon = dynamic_cast<KPGlanceIcon*>(children[1].get());
    EXPECT_FLOAT_EQ(icon->inset(), 4);
    EXPECT_FLOAT_EQ(icon->iconDimension(), 30);
    // An icon record without an icon still loads with one, so code that draws the leaf finds a
    // picture to use.
    ASSERT_TRUE(icon->icon());
    EXPECT_EQ(icon->icon()->fileName(), "715-globe-selected");
    auto* image = dynamic_cast<KPGlanceImage*>(children[2].get());
    EXPECT_FLOAT_EQ(image->inset(), 4);
    EXPECT_FLOAT_EQ(image->imageDimension(), 60);
}

TEST_F(GlanceModel, AvailabilityFollowsTheSizeBitsAndTheLeadingChildren)
{
    // Both are functions that build a new group on each call, because an object has a single link
    // to its group and cannot sit in two cases at once.
    auto unavailable = [] { return groupOf({ text("x") }, KPGlanceGroup::Small); };
    auto bigOnly = [] { return groupOf({ text("x") }, KPGlanceGroup::Big); };
    // The group's own bits are asked first, then the children from the front. A leaf in front is
    // enough. Behind an unavailable group a leaf no longer counts, and only an available group
    // makes the parent available. With no children the answer is false.
    struct Case {
        const char* name;
        RefPtr<KPGlanceGroup> group;
        bool big;
    } cases[] = {
        { "no children", groupOf({}), false },
        { "a leaf first, groups after", groupOf({ text("x"), unavailable() }), true },
        { "an unavailable group before a leaf", groupOf({ unavailable(), text("x") }), false },
        { "an available group after an unavailable one", groupOf({ unavailable(), bigOnly() }), true },
        { "only unavailable groups", groupOf({ unavailable(), unavailable() }), false },
        { "the size not in the group's bits", groupOf({ text("x") }, KPGlanceGroup::Wide), false },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.group->isAvailable(KPGlanceGroup::Big), c.big) << c.name;
    EXPECT_TRUE(groupOf({ text("x") }, KPGlanceGroup::Big | KPGlanceGroup::Wide)->isAvailable(KPGlanceGroup::Wide));
}

TEST_F(GlanceModel, CuttingDownKeepsTheNewestEndAndHandsBackTheRestUnlinked)
{
    for (bool onTop : { true, false }) {
        // A new group for each direction, since the cut takes objects out of it.
        auto group = groupOf({ text("1"), text("2"), text("3"), text("4"), text("5") });
        // A limit equal to the count cuts nothing and returns an empty list.
        EXPECT_TRUE(group->leaveMaxGlanceObjects(5, onTop).empty());
        auto cut = group->leaveMaxGlanceObjects(3, onTop);
        // When new objects go on top, the front is the newest end, so 1, 2, 3 stay; otherwise the
        // back is, and 3, 4, 5 stay.
        EXPECT_EQ(textsOf(*group), onTop ? (std::vector<String> { "1", "2", "3" }) : (std::vector<String> { "3", "4", "5" }));
        ASSERT_EQ(cut.size(), 2u);
        for (const auto& object : cut)
            EXPECT_FALSE(object->glanceGroup()) << "cut off objects belong to no group";
    }
}

TEST_F(GlanceModel, LookupsByUidFollowAddsRemovesAndCuts)
{
    auto first = KPGlanceText::objectWithUid<KPGlanceText>("a");
    auto nested = groupOf({ KPGlanceText::objectWithUid<KPGlanceText>("deep") });
    auto group = groupOf({ first, nested });
    // The plain lookup sees direct children only; the deep one also goes down into nested groups.
    EXPECT_EQ(group->glanceObjectByUID("a").get(), first.get());
    EXPECT_FALSE(group->glanceObjectByUID("deep"));
    EXPECT_TRUE(group->deepGlanceObjectByUID("deep"));
    auto later = KPGlanceText::objectWithUid<KPGlanceText>("b");
    // Lookups have already run on this group, so an index made for them would miss the new child
    // unless the insert keeps it up to date.
    group->insertGlanceObject(later, 0);
    EXPECT_EQ(group->glanceObjectByUID("b").get(), later.get()) << "the index learns of an insert";
    group->removeGlanceObject(*first);
    EXPECT_FALSE(group->glanceObjectByUID("a"));
    EXPECT_FALSE(first->glanceGroup());
    // The children are now "b" and the nested group. Keeping one from the top drops the nested
    // group, and "deep" must vanish from the lookups with it.
    group->leaveMaxGlanceObjects(1, true);
    EXPECT_EQ(group->glanceObjectByUID("b").get(), later.get());
    EXPECT_FALSE(group->deepGlanceObjectByUID("deep")) << "the index was rebuilt after the cut";
}

TEST_F(GlanceModel, AGroupNeverHoldsItselfOrAParent)
{
    auto inner = groupOf({});
    auto outer = groupOf({ inner });
    // The outer group already holds the inner one, so accepting this would close a ring, and walks
    // down the tree, such as storing or cloning, would have no end. The refusal is silent: the
    // count stays at 0.
    inner->addGlanceObject(outer);
    inner->addGlanceObject(inner);
    EXPECT_EQ(inner->glanceObjectCount(), 0u);
    outer->addGlanceObject(inner);
    EXPECT_EQ(outer->glanceObjectCount(), 1u) << "a child is not added twice";
}

TEST_F(GlanceModel, ColourCodesGiveTheTableColours)
{
    for (int64_t code : { int64_t(0), int64_t(9), int64_t(-1) })
        EXPECT_FALSE(KPGlanceObject::color(code)) << code;
    auto red = KPGlanceObject::color(KPGlanceObject::Red);
    EXPECT_DOUBLE_EQ(red->red(), 0.75);
    EXPECT_DOUBLE_EQ(red->green(), 0);
    EXPECT_DOUBLE_EQ(KPGlanceObject::color(KPGlanceObject::Green)->green(), 0.75);
    EXPECT_DOUBLE_EQ(KPGlanceObject::color(KPGlanceObject::Blue)->blue(), 0.75);
    auto text = KPGlanceText::textWithText("x");
    text->setBackgroundColor(KPGlanceObject::Black);
    text->setBackgroundSemiTransparent(true);
    // Half transparency is carried by the alpha of the fill, 0.7, and the colour code itself stays
    // as it was.
    EXPECT_DOUBLE_EQ(text->backgroundFill()->alpha(), 0.7);
}

TEST_F(GlanceModel, FontsByStyleDeviceAndReduction)
{
    // Only style 0 is not bold in these cases. With the reduced flag style 4 comes down to 16
    // points and style 0 to 8.
    struct Case {
        int64_t style;
        bool tablet;
        bool reduced;
        double size;
        bool bold;
    } cases[] = {
        { 0, false, false, 12, false },
        { 1, false, false, 12, true },
        { 2, true, false, 18, true },
        { 3, false, false, 18, true },
        { 4, true, false, 24, true },
        { 4, false, true, 16, true },
        { 0, true, true, 8, false },
    };
    for (const auto& c : cases) {
        auto font = KPGlanceText::fontForStyle(c.style, c.tablet, c.reduced);
        ASSERT_TRUE(font) << c.style;
        EXPECT_DOUBLE_EQ(font->pointSize, c.size) << c.style << (c.tablet ? " tablet" : " phone");
        EXPECT_EQ(font->isBold(), c.bold) << c.style;
    }
    // Styles below 0 or above 4 give no font instead of the nearest one, so a style number from
    // stored data may lead to null.
    EXPECT_FALSE(KPGlanceText::fontForStyle(5, false, false));
    EXPECT_FALSE(KPGlanceText::fontForStyle(-1, false, false));
}

TEST_F(GlanceModel, AnActionCopyOwnsATreeOfItsOwnAndLeavesTheStoredLinkAlone)
{
    auto action = KPAction::actionWithUid("1C2D3E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F", "Copy", nullptr, 0);
    action->setGlance(sampleGlance());
    // Linked by hand, since this action was built here and never went through a load.
    action->glance()->setAction(action.get());
    RefPtr<Object> copied = action->clone();
    // A clone has the class of its source, so the static cast holds; clone() itself is declared to
    // return the common base.
    auto* copy = static_cast<KPAction*>(copied.get());
    ASSERT_TRUE(copy->glance());
    EXPECT_NE(copy->glance().get(), action->glance().get());
    // Linking the copy's tree must not touch the source: if the two shared one glance, this link
    // would now name the copy.
    EXPECT_EQ(action->glance()->action().get(), action.get()) << "the stored glance still names the stored action";
    EXPECT_EQ(copy->glance()->action().get(), copy);
    // The source keeps its two children, the row and the text below it, which shows that the list
    // of children was copied too.
    copy->glance()->addGlanceObject(text("run"));
    EXPECT_EQ(action->glance()->glanceObjectCount(), 2u) << "what a run adds stays in its copy";
    auto children = copy->glance()->children();
    EXPECT_EQ(children[0]->glanceGroup().get(), copy->glance().get());
}

TEST_F(GlanceModel, CopiesOfAPhotoLeafNameTheSameVariable)
{
    // The leaf refers to its photo by name, and the copy has to keep that name to reach the same
    // value in a context.
    auto photo = make<KPGlanceImage>();
    photo->setVariable("a:$SHARED");
    RefPtr<Object> copy = photo->clone();
    EXPECT_EQ(static_cast<KPGlanceImage*>(copy.get())->variable(), "a:$SHARED");
}

// The store and the screens read a tree while a run adds to it and cuts it down.
TEST_F(GlanceModel, ReadingATreeWhileAnotherThreadChangesItIsSafe)
{
    auto root = make<KPGlance>();
    auto row = groupOf({});
    root->addGlanceObject(row);
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int step = 0; step < 3000; ++step) {
            // Each step adds two children, one at either end, and cuts back to five, from the
            // front or the back in turn, so that both ends and the uid lookup keep changing under
            // the reader.
            row->insertGlanceObject(text("x"), 0);
            row->addGlanceObject(KPGlanceText::objectWithUid<KPGlanceText>(String::number(int64_t(step))));
            row->leaveMaxGlanceObjects(5, step % 2);
        }
        done = true;
    });
    size_t reads = 0;
    // The body runs at least once, so the count of reads is above zero even when the writer
    // finishes before the first pass.
    do {
        RefPtr<Dictionary> record = root->store({});
        RefPtr<Object> copy = root->clone();
        // The result is of no interest; the call is there to make the lookup by uid run against
        // the writer's inserts and cuts.
        row->glanceObjectByUID("7");
        // Adds 1 when both a record and a copy came back, so a failed pass does not count as a
        // read.
        reads += record && copy;
    } while (!done);
    // The join has to come before the count below, and before the tree that the thread uses
    // through references goes away.
    writer.join();
    EXPECT_GT(reads, 0u);
    // The last step brings the row to seven children at most and cuts it to five, so the number
    // does not depend on how the threads interleaved.
    EXPECT_EQ(row->glanceObjectCount(), 5u);
}
