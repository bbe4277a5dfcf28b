/*
 * Adds one text leaf to the current glance container. The text is the task's own with macros
 * expanded, or the input when the task has none; an empty result ends the run early, as a success
 * or, for a mandatory task, as a failure after a message. Otherwise the leaf gets its style,
 * colour and line settings, and the base class places it and trims the container. The checks on
 * input and validity look at the same own text that the run prefers.
 */
#include "glance/KPTask_AddGlanceText.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPTextAlignmentChoiceModel.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceText.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_AddGlanceText,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add Glance Text", .taskFunctionName = "addGlanceText" });
    table.field<&KPTask_AddGlanceText::m_text>("text").expanded();
    table.field<&KPTask_AddGlanceText::m_wrapLines>("wrapLines");
    table.field<&KPTask_AddGlanceText::m_numberOfLines>("numberOfLines").expanded();
    table.field<&KPTask_AddGlanceText::m_alignment>("alignment");
    table.field<&KPTask_AddGlanceText::m_inset>("inset");
    table.field<&KPTask_AddGlanceText::m_style>("style");
    table.field<&KPTask_AddGlanceText::m_color>("color");
    table.field<&KPTask_AddGlanceText::m_semiTransparent>("semiTransparent");
    using Row = KPPropertyRecipe;
    table.inGroup(1);
    table.describe(Row("text", "Text", KPEditors::note(nullptr, 2)));
    table.describe(Row("style", "Style", KPEditors::options<&KPTask_AddGlanceText::styleTable>(0)).ofClass("NSNumber"));
    table.describe(Row("alignment", "Align", KPEditors::choice([] { return KPTextAlignmentChoiceModel::modelWithShowJustified(true); }, 1))
        .ofClass("NSNumber"));
    table.describe(Row("inset", "Inset", KPEditors::custom([](Object&) { return make<KPPropertyEditor_Stepper>(); }), Row::Advanced)
        .ofClass("NSNumber").withDefault(Value(0)));
    table.describe(Row("wrapLines", "Wrap Lines", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("numberOfLines", "Lines", KPEditors::text("unlimited number, if left blank", 2), Row::Advanced).withDefault(Value(0)));
    table.insertGroup(2, "Foreground");
    table.describe(Row("color", "Color", KPEditors::choice([] { return KPTask_AddGlanceObject::createGlanceColorcChoiceModel(); }, 0))
        .ofClass("NSNumber"));
    table.describe(Row("semiTransparent", "Semi Transparent", KPEditors::boolean())))
// clang-format on

const KPOptionTable& KPTask_AddGlanceText::styleTable()
{
    // The codes are stored in m_style and passed unchanged to the leaf; the names appear in the
    // editor and in the description.
    static const KPOptionTable table {
        { int64_t(0), "Body" },
        { int64_t(1), "Sub Title" },
        { int64_t(2), "Title" },
        { int64_t(3), "Sub Header" },
        { int64_t(4), "Header" },
    };
    return table;
}

KPTask_AddGlanceText::KPTask_AddGlanceText() = default;
KPTask_AddGlanceText::~KPTask_AddGlanceText() = default;

KPTaskResult KPTask_AddGlanceText::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // The returned context is needed below to expand macros in both the text and the line count.
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Success;
    RefPtr<KPGlance> root = getGlance();
    RefPtr<KPGlanceGroup> container = glanceGroup(*root);
    String text;
    // The unexpanded text makes the choice. If it is a macro that expands to nothing, the input is
    // not tried and the empty text is handled below.
    if (!m_text.isEmpty()) {
        text = run->expandMacro(m_text, true);
    } else {
        Value input = valueForInVariable();
        // Only a string counts as text here; a number or a list leaves the text empty.
        if (input.isString())
            text = input.string();
    }
    // Reached before a leaf exists, so a run without text leaves the container untouched and trims
    // nothing.
    if (text.isEmpty()) {
        if (!mandatory())
            return KPTaskResult::Success;
        // The message comes first and the run waits on it, then the task reports its failure.
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    auto object = KPGlanceText::textWithText(text);
    object->setAlignment(static_cast<int32_t>(m_alignment));
    object->setInset(m_inset);
    object->setWrapLines(m_wrapLines);
    object->setStyle(static_cast<int32_t>(m_style));
    object->setColor(static_cast<int32_t>(m_color));
    object->setSemiTransparent(m_semiTransparent);
    // The line count is kept as text so that it may hold a macro: a variable with the value 3
    // gives three lines. A null string is replaced by an empty one before parsing.
    Value lines = NSStringExtended::parseInt(m_numberOfLines.isNull() ? String::empty() : run->expandMacro(m_numberOfLines, true));
    // Blank or unreadable input counts as 0, the value behind the editor's hint of an unlimited
    // number.
    int64_t count = lines.isNumber() ? lines.longLongValue() : 0;
    // A negative count is ignored and the leaf keeps its own setting; cast to unsigned, -1 would
    // become 4294967295 lines.
    if (count >= 0)
        object->setNumberOfLines(static_cast<uint32_t>(count));
    place(*object, *container);
    trim(*container, *root);
    return KPTaskResult::Success;
}

bool KPTask_AddGlanceText::takesInput() const
{
    // With no own text, perform reads the input, so the task takes input whatever else is set.
    if (m_text.isEmpty())
        return true;
    // An own text takes input only if its macros name "$in" or "input"; a text that uses just
    // other variables does not. A null set of names also gives false.
    RefPtr<Set> names = KPActionContext::listVariablesForMacro(m_text);
    return names && (names->contains(Value(String("$in"))) || names->contains(Value(String("input"))));
}

bool KPTask_AddGlanceText::isValid() const
{
    // Adds the need for an own text to the base checks, so a task that leaves its text to the
    // input answers false.
    return KPTask::isValid() && !m_text.isEmpty();
}

String KPTask_AddGlanceText::descriptionMarkup() const
{
    // Follows the same preference as perform: the own text if there is one, else the input
    // variable.
    String subject = !m_text.isEmpty() ? taggedText(m_text) : taggedVariable(Value(inVariableTitle()));
    return format("%@ %@ glance text with %@ style", { firstWord(), subject, taggedProp(Value(styleName(Value(m_style)))) });
}
