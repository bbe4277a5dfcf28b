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
#include <algorithm>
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

Filter::Input inputOf(const Keystroke& keystroke)
{
    Filter::Input input;
    input.text = keystroke.text;
    input.caret = input.text.length();
    input.variables = &listedVariables();
    input.mode = KPVariableKeyboardType::Automatic;
    input.allowSwitchKeyboardType = true;
    input.textChanged = true;
    return input;
}

// The bar over a text field holding the keystroke's text, every listed variable given to it.
struct Bar {
    BenchScreen screen;
    RefPtr<KPVariableKeyboard> keyboard { make<KPVariableKeyboard>() };
    RefPtr<TextField> field { make<TextField>() };

    explicit Bar(const Keystroke& keystroke)
    {
        screen.type = keystroke.type;
        keyboard->setFrame({ {}, { 375, KPSupplementalKeyboard::firstRowHeight } });
        keyboard->setTableViewEditor(&screen);
        keyboard->setTextComponent(field);
        std::vector<Value> items;
        for (auto& name : listedVariables())
            items.emplace_back(name);
        keyboard->setItems(items);
        field->setText(keystroke.text);
    }
    ~Bar() { keyboard->setTableViewEditor(nullptr); }
    void keystroke()
    {
        keyboard->textChanged();
        keyboard->layoutIfNeeded();
        keyboard->stopShowPropertiesPopupTimer();
    }
};

void filterKeystroke(benchmark::State& state)
{
    BenchScreen screen;
    const Keystroke& keystroke = keystrokes[state.range(0)];
    screen.type = keystroke.type;
    Filter::Input input = inputOf(keystroke);
    for (auto _ : state) {
        Filter::Result result = Filter::filter(input, screen);
        benchmark::DoNotOptimize(result.items.data());
    }
}
BENCHMARK(filterKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void barKeystroke(benchmark::State& state)
{
    Bar bar(keystrokes[state.range(0)]);
    for (auto _ : state) {
        bar.keystroke();
        benchmark::DoNotOptimize(bar.keyboard->items().size());
    }
}
BENCHMARK(barKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

// What each keystroke must give before anything is timed: the variable before the caret, the keys of
// the four scopes after a plain name, the properties after ".", and the same keys on the bar as the
// filter gives.
void expectKeys()
{
    const char* variables[] { "variable12", "a:variable3", "f:variable7" };
    for (int index = 0; index < 3; ++index) {
        const Keystroke& keystroke = keystrokes[index];
        BenchScreen screen;
        screen.type = keystroke.type;
        Filter::Result result = Filter::filter(inputOf(keystroke), screen);
        std::string what = std::string("the keys after \"") + keystroke.text + "\"";
        OrvexBench::expectSame(what + ": its variable", result.foundVariable && result.variable == String(variables[index]));
        if (index == 0) {
            size_t scopes = 0;
            for (const char16_t* scope : { Filter::Command::runtime, Filter::Command::action, Filter::Command::family, Filter::Command::system }) {
                String key = Filter::prefixedCommandVariable(String(scope));
                scopes += std::count_if(result.items.begin(), result.items.end(), [&](const String& item) { return item.startsWith(key); });
            }
            OrvexBench::expectSame(what + ": a key for each scope", scopes == 4);
        }
        if (index == 1)
            OrvexBench::expectSame(what + ": the properties", result.listsProperties && result.properties.size() == 7);
        Bar bar(keystroke);
        bar.keystroke();
        std::vector<String> shown;
        for (const Value& item : bar.keyboard->items())
            shown.push_back(item.string());
        OrvexBench::expectSame(what + ": the bar shows the filter's keys", shown == result.items);
    }
}

int main(int argc, char** argv)
{
    expectKeys();
    OrvexBench::RatioTable table;
    const char* names[] { "a name typed", "properties after \".\"", "a reference in macro text" };
    for (int index = 0; index < 3; ++index) {
        std::string argument = "/" + std::to_string(index);
        table.compareLimit(std::string("filtering 2,000 variables: ") + names[index], "filterKeystroke" + argument, 1e-3);
        table.compareLimit(std::string("a keystroke of the bar over 2,000 variables: ") + names[index], "barKeystroke" + argument, 1e-3);
    }
    return table.run(argc, argv);
}
