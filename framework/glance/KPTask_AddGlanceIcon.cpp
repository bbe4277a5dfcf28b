/*
 * Turns action icons into glance leaves, borrowing the photo task's size, alignment and inset
 * fields and the base task's placing and trimming. A run keeps its context, looks up the root and
 * the current container, takes its icons from the input or from the configured icon, and trims
 * once at the end. The context has to be kept first, because both lookups go through it. The class
 * table relabels inherited rows for icons and hides the round shape row, whose value is not passed
 * to an icon leaf.
 */
#include "glance/KPTask_AddGlanceIcon.h"

#include "engine/KPRuntimeActionContext.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceIcon.h"
#include "model/KPActionIcon.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlanceIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Glance Icon", .taskFunctionName = "addGlanceIcon" });
    table.field<&KPTask_AddGlanceIcon::m_actionIcon>("actionIcon");
    using Row = KPPropertyRecipe;
    table.redescribe(Row("localInVariable", "Icon", KPEditors::variable("variable", 7), Row::Advanced));
    table.hide({ "roundShape" });
    table.inGroup(1);
    table.describe(Row("actionIcon", "Default Icon", KPEditors::actionIcon()));
    table.redescribe(Row("dimension", "Size", KPEditors::options<&KPTask_AddGlanceIcon::iconDimensionTable>(1)).ofClass("NSNumber"));
    table.redescribe(Row("inset", "Inset", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced)
        .ofClass("NSNumber").withDefault(Value(4))))
// clang-format on

const KPOptionTable& KPTask_AddGlanceIcon::iconDimensionTable()
{
    // The same number has another name than in the photo task: 30 is "Medium" here and "Small"
    // there, so a stored dimension must be read with the table of its own class.
    static const KPOptionTable table {
        { int64_t(20), "Small" },
        { int64_t(30), "Medium" },
        { int64_t(60), "Large" },
    };
    return table;
}

KPTask_AddGlanceIcon::KPTask_AddGlanceIcon() = default;
KPTask_AddGlanceIcon::~KPTask_AddGlanceIcon() = default;

void KPTask_AddGlanceIcon::initializeNewTask(int64_t tasksType)
{
    // The base goes first so that the icon defaults below have the last word. The inherited
    // dimension starts at 0, which has no entry in the icon size table; 30 selects "Medium".
    KPTask_AddGlanceImage::initializeNewTask(tasksType);
    setDimension(30);
    // Keep this equal to the default of 4 given in the "inset" row of the class table.
    setInset(4);
}

KPTaskResult KPTask_AddGlanceIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<KPGlance> root = getGlance();
    RefPtr<KPGlanceGroup> container = glanceGroup(*root);
    Value input = valueForInVariable();
    // The shape of the input decides. A list of icon, text, icon adds two leaves and skips the
    // text, and a list without icons adds nothing; the configured icon is used only when the input
    // is neither an icon nor a list.
    if (auto* icon = input.as<KPActionIcon>()) {
        addGlanceIcon(RefPtr<KPActionIcon>(icon), *container);
    } else if (auto* list = input.asArray()) {
        for (const auto& element : *list) {
            if (auto* icon = element.as<KPActionIcon>())
                addGlanceIcon(RefPtr<KPActionIcon>(icon), *container);
        }
    } else {
        addGlanceIcon(m_actionIcon, *container);
    }
    // Runs once after the whole list, so Max Count applies to the final content and not between
    // two icons.
    trim(*container, *root);
    return KPTaskResult::Success;
}

void KPTask_AddGlanceIcon::addGlanceIcon(const RefPtr<KPActionIcon>& icon, KPGlanceGroup& container)
{
    // The leaf holds the icon itself, so unlike a photo it needs no variable in the action.
    auto object = make<KPGlanceIcon>();
    object->setAlign(static_cast<int32_t>(align()));
    object->setInset(static_cast<float>(inset()));
    object->setIconDimension(static_cast<float>(dimension()));
    object->setIcon(icon);
    place(*object, container);
}

String KPTask_AddGlanceIcon::descriptionMarkup() const
{
    // Without a configured icon the word "NONE" stands in, which also avoids reading a name from a
    // null icon.
    Value fallback = m_actionIcon ? Value(m_actionIcon->displayName()) : Value(String("NONE"));
    return format("%@ %@ glance icon", { firstWord(), taggedVariable(inVariableTitle(), fallback) });
}
