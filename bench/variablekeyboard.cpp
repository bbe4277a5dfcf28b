// The variable keyboard refilters its keys after every keystroke. Over 2,000 listed variables of all
// scopes, one keystroke must take under 1 ms: the filter alone (a name being typed, a property list
// after ".", a reference in macro text), and the whole keystroke of the bar, filter and key row laid
// out, with the default grouping.

#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariableKeyboardEditor.h"
#include "forms/KPVariableKeyboardFilter.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "support/BenchSupport.h"
#include "ui/TextField.h"
#include <benchmark/benchmark.h>
#include <string>

using namespace Orvex;
namespace Filter = KPVariableKeyboardFilter;

namespace {

// 1,000 unscoped names, 500 of the action, 300 of the family and 200 of the system.
const std::vector<String>& listedVariables()
{
    static const std::vector<String> names = [] {
        std::vector<String> list;
        auto add = [&](const char* prefix, int count) {
            for (int index = 0; index < count; ++index)
                list.push_back(String::fromUTF8(std::string(prefix) + "variable" + std::to_string(index)));
        };
        add("", 1000);
        add("a:", 500);
        add("f:", 300);
        add("s:", 200);
        return list;
    }();
    return names;
}

// Every name is a list of texts with a few properties.
std::vector<String> benchProperties(const String& text, String* variable, RefPtr<KPVariableClass>* type)
{
    *variable = Filter::rootVariable(text);
    *type = KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
    return { "count", "first", "last", "random", "sorted", "reversed", "joined" };
}

class BenchScreen final : public Filter::Screen, public KPVariableKeyboardEditor {
public:
    int64_t type { KPVariableKeyboardType::Variables };

    int64_t keyboardType(const String&, const String&) override { return type; }
    std::vector<String> variableProperties(const String& text, String* variable, RefPtr<KPVariableClass>* variableType) override
    {
        return benchProperties(text, variable, variableType);
    }
    int64_t keyboardType(View&, const String&, const String&) override { return type; }
    bool allowSwitchKeyboardType(View&) override { return true; }
    RefPtr<KPVariableClass> substituteVariableClass(const KPVariableClass*, const String&) override { return nullptr; }
    RefPtr<KPVariableClass> variableClass(View&) override { return nullptr; }
    void showVariablesPopup(const String&, const std::vector<String>&, RefPtr<KPVariableClass>, const String&, View&, Rect) override { }
    void showVariableClassPopup(RefPtr<KPVariableClass>, const String&, View&, Rect) override { }
};

struct Keystroke {
    const char* text;
    int64_t type;
};
const Keystroke keystrokes[] {
    { "x = variable12", KPVariableKeyboardType::Variables },
    { "x = a:variable3.", KPVariableKeyboardType::Variables },
    { "Dear $(f:variable7", KPVariableKeyboardType::Macro },
};

void filterKeystroke(benchmark::State& state)
{
    BenchScreen screen;
    const Keystroke& keystroke = keystrokes[state.range(0)];
    screen.type = keystroke.type;
    Filter::Input input;
    input.text = keystroke.text;
    input.caret = input.text.length();
    input.variables = &listedVariables();
    input.mode = KPVariableKeyboardType::Automatic;
    input.allowSwitchKeyboardType = true;
    input.textChanged = true;
    for (auto _ : state) {
        Filter::Result result = Filter::filter(input, screen);
        benchmark::DoNotOptimize(result.items.data());
    }
}
BENCHMARK(filterKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void barKeystroke(benchmark::State& state)
{
    BenchScreen screen;
    const Keystroke& keystroke = keystrokes[state.range(0)];
    screen.type = keystroke.type;
    auto keyboard = make<KPVariableKeyboard>();
    keyboard->setFrame({ {}, { 375, KPSupplementalKeyboard::firstRowHeight } });
    keyboard->setTableViewEditor(&screen);
    auto field = make<TextField>();
    keyboard->setTextComponent(field);
    std::vector<Value> items;
    for (auto& name : listedVariables())
        items.emplace_back(name);
    keyboard->setItems(items);
    field->setText(keystroke.text);
    for (auto _ : state) {
        keyboard->textChanged();
        keyboard->layoutIfNeeded();
        benchmark::DoNotOptimize(keyboard->items().size());
        keyboard->stopShowPropertiesPopupTimer();
    }
    keyboard->setTableViewEditor(nullptr);
}
BENCHMARK(barKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    const char* names[] { "a name typed", "properties after \".\"", "a reference in macro text" };
    for (int index = 0; index < 3; ++index) {
        std::string argument = "/" + std::to_string(index);
        table.compareLimit(std::string("filtering 2,000 variables: ") + names[index], "filterKeystroke" + argument, 1e-3);
        table.compareLimit(std::string("a keystroke of the bar over 2,000 variables: ") + names[index], "barKeystroke" + argument, 1e-3);
    }
    return table.run(argc, argv);
}
