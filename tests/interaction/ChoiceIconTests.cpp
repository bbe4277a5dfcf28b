// The icons of the Choice tasks' rows: glyphs drawn larger in their own colour or the list's tint, button
// glyphs on light grey, file choosers' folder and file-type icons, the older task's action items, and
// the form's choice model drawing its items' icons.
#include "InteractionTestSupport.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "tasks/interaction/KPChoiceCell.h"
#include "tasks/interaction/KPFormChoiceModel.h"
#include "tasks/interaction/KPTask_Choice.h"
#include "tasks/interaction/KPTask_ChoiceFiles.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/Appearance.h"
#include "utilities/KPChoice.h"
#include "utilities/KPNamedValue.h"
#include <algorithm>

using namespace Orvex;
using namespace OrvexTest;

namespace {

struct Shades {
    size_t tinted { 0 };
    size_t black { 0 };
    size_t grey { 0 };
};

bool near(PixelRGBA pixel, const Color& color)
{
    auto channel = [](uint8_t value, double wanted) { return std::abs(value / 255.0 - wanted) < 0.06; };
    return pixel.alpha > 200 && channel(pixel.red, color.red()) && channel(pixel.green, color.green()) && channel(pixel.blue, color.blue());
}

// How many of the image's pixels have the tint, black, and the buttons' light grey.
Shades shadesOf(const Image& image, const Color& tint)
{
    Shades shades;
    auto grey = Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3);
    const Bitmap& bitmap = image.bitmap();
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            PixelRGBA pixel = bitmap.pixel(x, y);
            shades.tinted += near(pixel, tint);
            shades.black += near(pixel, *Color::create(0, 0, 0));
            shades.grey += near(pixel, *grey);
        }
    }
    return shades;
}

void drainLoop()
{
    while (RunLoop::main().runOnce()) { }
}

RefPtr<KPChoice> withIcon(const char* name, RefPtr<KPActionIcon> icon)
{
    auto choice = KPChoice::choiceWithName(name, Value(String(name).lowercased()));
    choice->setActionIcon(std::move(icon));
    return choice;
}

class ChoiceIcons : public FlowTest {
protected:
    // The open card's row, laid out.
    RefPtr<KPChoiceCell> rowOf(const RefPtr<TableView>& table, size_t row)
    {
        table->setFrame({ {}, { 320, 300 } });
        table->layoutIfNeeded();
        return RefPtr<KPChoiceCell>(dynamic_cast<KPChoiceCell*>(table->cellForRowAtIndexPath(IndexPath { 0, row }).get()));
    }
};

} // namespace

// Dynamic buttons: a glyph without a background of its own is drawn on light grey, in the list's tint
// when it has no colour either; the input's own icons are left as they were.
TEST_F(ChoiceIcons, ButtonGlyphsStandOnLightGreyInTheListsTint)
{
    scripted();
    auto plain = KPCustomActionIcon::iconWithFileName("701-star.png", nullptr, nullptr);
    auto red = KPCustomActionIcon::iconWithFileName("701-star.png", Color::create(1, 1, 1), Color::create(1, 0, 0));
    auto input = Array::create({ Value(withIcon("Plain", plain)), Value(withIcon("Red", red)) });
    auto task = KPTask::newTask<KPTask_ChoiceV2>(1);
    task->setPresentation(KPTask_ChoiceV2::Buttons);
    task->setLocalInVariable("items");
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "items", Value(input) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    RefPtr<TableView> table = task->tableView();
    auto first = rowOf(table, 0);
    auto second = rowOf(table, 1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->actionIcon() && first->actionIcon()->backgroundColor());
    EXPECT_TRUE(first->actionIcon()->backgroundColor()->isEqual(*Color::create(2.0 / 3, 2.0 / 3, 2.0 / 3)));
    EXPECT_FALSE(plain->backgroundColor());
    EXPECT_TRUE(second->actionIcon()->backgroundColor()->isEqual(*Color::create(1, 0, 0)));

    // Drawn 36 points square, the glyph in the tint over the grey: none of it black.
    RefPtr<Image> shown = first->iconView().image();
    ASSERT_TRUE(shown);
    Shades shades = shadesOf(*shown, *table->tintColor());
    EXPECT_GT(shades.tinted, 20u);
    EXPECT_GT(shades.grey, 200u);
    EXPECT_EQ(shades.black, 0u);
    table->tapRowAtIndexPath(IndexPath { 0, 1 });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(run->result().variable("$current"), Value("red"));
}

// A file chooser shows the folder image for folders and the file type's thumbnail for files, both in the
// list's tint.
TEST_F(ChoiceIcons, FilesShowFolderAndFileTypeIcons)
{
    scripted();
    auto task = KPTask::newTask<KPTask_ChoiceFiles>(1);
    task->setLocalInVariable("files");
    task->setFolderCondition("$in ENDSWITH '/'");
    auto files = Array::create({ Value("photos/"), Value("notes.txt") });
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }), { { "files", Value(files) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    RefPtr<TableView> table = task->tableView();
    table->setTintColor(Color::create(1, 0, 0));
    table->reloadData();
    for (size_t row : { size_t(0), size_t(1) }) {
        SCOPED_TRACE(row);
        auto cell = rowOf(table, row);
        ASSERT_TRUE(cell && cell->actionIcon());
        EXPECT_FALSE(cell->iconView().isHidden());
        RefPtr<Image> shown = cell->iconView().image();
        ASSERT_TRUE(shown);
        EXPECT_GT(shadesOf(*shown, *Color::create(1, 0, 0)).tinted, 20u);
    }
    // The folder's picture is not the file's.
    const Bitmap& folder = rowOf(table, 0)->actionIcon()->icon()->bitmap();
    const Bitmap& file = rowOf(table, 1)->actionIcon()->icon()->bitmap();
    bool same = folder.width() == file.width() && folder.height() == file.height()
        && std::equal(folder.data(), folder.data() + folder.bytesPerRow() * folder.height(), file.data());
    EXPECT_FALSE(same);
    answerCard(*card, {}, false);
    ASSERT_TRUE(run->finish());
}

// The older Choice: action identifiers as items (presentation 3) are named and pictured by their actions;
// its plain description names the choice, its input and its items; its output takes the source's element type.
TEST_F(ChoiceIcons, OlderChoiceShowsActionsAndDescribesItself)
{
    scripted();
    auto icon = KPCustomActionIcon::iconWithFileName("701-star.png", Color::create(1, 1, 1), Color::create(0, 0, 1));
    auto stored = KPAction::actionWithUid("2F1E0D9C-8B7A-4C6D-9E5F-4A3B2C1D0E9F", "Stored One", icon, 0, nullptr,
        KPTasks::tasksWithTaskArray({}), nullptr);
    KPActionDataSource::dataSource()->addAction(stored, nullptr);

    auto task = make<KPTask_Choice>();
    task->setDynamic(true);
    task->setDynamicSource("actions");
    task->setPresentation(KPTask_Choice::Actions);
    task->setLocalOutVariable("picked");
    scripted();
    auto run = startWithVariables(FlowTest::makeAction({ task }),
        { { "actions", Value(Array::create({ Value(stored->uid()), Value(String("unknown")) })) } });
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    auto shown = task->displayChoices();
    ASSERT_EQ(shown->count(), 2u);
    auto* named = shown->at(0).as<KPChoice>();
    EXPECT_EQ(named->displayTitle(), String("Stored One"));
    ASSERT_TRUE(named->actionIcon());
    EXPECT_EQ(named->actionIcon()->fileName(), String("701-star.png"));
    EXPECT_FALSE(shown->at(1).as<KPChoice>()->actionIcon());
    answerCard(*card, {}, false);
    ASSERT_TRUE(run->finish());

    auto older = make<KPTask_Choice>();
    older->setLocalOutVariable("picked");
    older->addChoiceWithName("Tea", Value("t"));
    older->addChoiceWithName("Water|cold", Value("w"));
    EXPECT_EQ(older->description(), String("picked = choice(input, Tea|Water|cold)"));
    older->setDynamic(true);
    older->setDynamicSource("names");
    older->setLocalInVariable("a:current");
    auto action = FlowTest::makeAction({ older });
    action->actionContext()->setValueForVariable("a:current", Value("Tea"));
    EXPECT_EQ(older->description(), String("picked = choice(a:current=Tea, names)"));

    // The element type of the source variable, as the action's tasks give it.
    auto typed = make<KPTask_Choice>();
    typed->setDynamic(true);
    typed->setDynamicSource("names");
    typed->setLocalOutVariable("picked");
    auto declaring = KPTask::newTask<KPTask_InitVariables>(1);
    declaring->setStatements(Array::create({ Value(KPNamedValue::valueWithName("names::Array of Contact", "$(x)")) }));
    auto declaringAction = FlowTest::makeAction({ declaring, typed });
    auto type = typed->variableType("picked");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->typeString(), KPAction::variableTypeForTypeString("Contact")->typeString());
    EXPECT_FALSE(typed->variableType("other"));
}

// A Choice in a Form: its model draws each item's icon once, on the main queue, and tells the control
// which item it was.
TEST_F(ChoiceIcons, TheFormsModelDrawsEachItemsIcon)
{
    class Recorder final : public Object, public KPPropertyEditor_ChoiceModel_Delegate {
    public:
        void choiceThumbnailAvailableAtIndex(int32_t index) override { told.push_back(index); }
        std::vector<int32_t> told;
    };
    auto task = KPTask::newTask<KPTask_ChoiceV2>(1);
    task->setItems(Array::create({ Value(withIcon("Star", KPCustomActionIcon::iconWithFileName("701-star.png", nullptr, nullptr))),
        Value(KPChoice::choiceWithName("Bare", Value("bare"))) }));
    task->setAlwaysPrompt(true);
    task->setPresentation(KPTask_ChoiceV2::List);
    auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
    RefPtr<Array> groups = task->formPropertyDescriptorGroupsForContext(*context);
    ASSERT_TRUE(groups && groups->count() == 1);
    auto* field = groups->at(0).as<KPPropertyDescriptorGroup>()->propertyDescriptors()->at(0).as<KPPropertyDescriptor>();
    auto* model = dynamic_cast<KPFormChoiceModel*>(dynamic_cast<KPPropertyEditor_Choice*>(field->propertyEditor().get())->choiceModel().get());
    ASSERT_TRUE(model);
    auto recorder = make<Recorder>();
    model->setDelegate(recorder.get());
    EXPECT_FALSE(model->choiceThumbnailAtIndex(0));
    EXPECT_FALSE(model->choiceThumbnailAtIndex(0));
    EXPECT_FALSE(model->choiceThumbnailAtIndex(1));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return !recorder->told.empty(); }));
    drainLoop();
    EXPECT_EQ(recorder->told, (std::vector<int32_t> { 0 }));
    RefPtr<Image> thumbnail = model->choiceThumbnailAtIndex(0);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), (Size { 36, 36 }));
    // A model whose control is gone draws on without telling anyone.
    recorder = nullptr;
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_FALSE(model->choiceThumbnailAtIndex(0));
    drainLoop();
    EXPECT_TRUE(model->choiceThumbnailAtIndex(0));
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
}
