// The form screen. A form of 200 rows (texts, switches, steppers, segments and notes in ten groups) must
// open in under 50 ms: the form built from its groups, the screen made, given the form, laid out in a
// 375 × 667 window and drawn at scale 2. Only the visible rows get cells, so the time is the merging and
// measuring of all rows plus one screen of cells.

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "image/GraphicsContext.h"
#include "runtime/Array.h"
#include "support/BenchSupport.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include <benchmark/benchmark.h>
#include <string>

using namespace Orvex;

namespace {

RefPtr<KPPropertyEditor> editorForRow(size_t row)
{
    switch (row % 5) {
    case 0:
        return KPPropertyEditor_Text::editorWithPrompt("text", 2);
    case 1:
        return KPPropertyEditor_Boolean::booleanWithInvertValue(false);
    case 2:
        return KPPropertyEditor_Stepper::stepperWithMinValue(0, 100, 1, "%0.0f");
    case 3:
        return KPPropertyEditor_Choice::choiceEditorWithModel(
            KPBasicChoiceModel::modelWithValues(Array::create({ 1, 2, 3 }), Array::create({ "One", "Two", "Three" })), 1);
    default:
        return KPPropertyEditor_Note::editorWithPrompt("", 2);
    }
}

// Ten groups of twenty rows; every other group names the first group's title, so the form merges them.
RefPtr<Array> groupsOfRows()
{
    auto groups = Array::create();
    for (size_t group = 0; group < 10; ++group) {
        auto descriptors = Array::create();
        for (size_t row = 0; row < 20; ++row) {
            std::string name = "field" + std::to_string(group * 20 + row);
            auto descriptor = KPPropertyDescriptor::descriptorWithName(
                String::fromUTF8(name), String::fromUTF8("Field " + std::to_string(row)), nullptr, editorForRow(row));
            if (group % 2 == 1)
                descriptor->setGroupDisplayName("Group 0");
            descriptors->append(descriptor);
        }
        groups->append(KPPropertyDescriptorGroup::groupWithDisplayName(String::fromUTF8("Group " + std::to_string(group)), descriptors));
    }
    return groups;
}

void openForm(benchmark::State& state)
{
    GraphicsContext frame({ 375, 667 }, 2);
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<Array> groups = groupsOfRows();
        auto window = make<Window>(Rect { {}, { 375, 667 } });
        state.ResumeTiming();
        auto form = KPForm::formWithPropertyDescriptors(*groups);
        auto editor = KPDynamicFormEditor::newInstance();
        editor->setForm(form);
        window->setRootViewController(NavigationController::create(editor));
        window->update();
        window->layoutIfNeeded();
        window->drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
        rows = editor->tableView().numberOfRowsInSection(0);
    }
    OrvexBench::expectSame("the merged first group holds the rows of the five groups that name it", rows == 120);
}
BENCHMARK(openForm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    table.compareLimit("a form of 200 rows opened: built, laid out and drawn at scale 2", "openForm", 50e-3);
    return table.run(argc, argv);
}
