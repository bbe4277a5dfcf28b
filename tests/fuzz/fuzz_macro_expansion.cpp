// Expands arbitrary text with macros, and reads it as a variable reference, against a few variables of
// every kind (circular and indirect ones among them). Whatever the text, the language answers a value
// or the exception it names ("MacroVariableNotFoundException"), and text without a macro comes back as
// it was.
#include "engine/KPMacroText.h"
#include "engine/KPReferenceEvaluator.h"
#include "engine/KPVariableSource.h"
#include "engine/KPVariableStore.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <cstdint>
#include <cstdlib>

using namespace Orvex;

namespace {

class FuzzVariables final : public KPVariableSource {
public:
    FuzzVariables()
    {
        m_store.set("n", 42);
        m_store.set("pi", 3.14159);
        m_store.set("text", "hello");
        m_store.set("date", Date(0));
        m_store.set("list", Array::create({ "a", "b", Dictionary::create({ { "k", "v" } }) }));
        m_store.set("map", Dictionary::create({ { "k", "v" }, { "n", 1 }, { "2", "two" } }));
        m_store.set("ref", "n");
        m_store.set("tmpl", "$(text) $(n)");
        m_store.set("loop", "*loop");
        m_store.set("c1", "$(*c2)");
        m_store.set("c2", "$(*c1)");
        m_store.set("a:x", "local");
        m_store.set("s:y", "system");
    }

    Value valueOfVariable(const String&, const String& key, ScopeKind, bool) override { return m_store.get(key); }
    bool computesVariable(const String&, ScopeKind) override { return false; }
    int64_t timestampForVariable(const String&) override { return 0; }
    bool loadsOnDemand(const Value&) override { return false; }
    Value loadedValue(const Value& value) override { return value; }
    Value literalValue(const String& text) override { return text; }

private:
    KPVariableStore m_store;
};

bool isLanguageFailure(const Exception& exception)
{
    return exception.name() == "MacroVariableNotFoundException";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzVariables variables;
    // Key reads that fail are logged; the log would only slow the search down.
    static const bool quiet = (Log::setSink([](const String&) { }), true);
    (void)quiet;
    String text(std::string_view(reinterpret_cast<const char*>(data), size));
    auto compiled = KPMacroText::compile(text);
    for (bool allowNull : { true, false }) {
        for (auto mode : { KPReferenceEvaluator::Mode::Full, KPReferenceEvaluator::Mode::Display }) {
            KPReferenceEvaluator evaluator(variables, mode);
            try {
                String expanded = evaluator.expand(*compiled, allowNull, size & 1);
                if (!compiled->hasMacros() && expanded.view() != text.view())
                    abort();
            } catch (const Exception& exception) {
                if (!isLanguageFailure(exception))
                    abort();
            }
        }
    }
    KPReferenceEvaluator evaluator(variables);
    try {
        evaluator.read(*KPVariableReference::compile(text), {}, size & 2);
    } catch (const Exception& exception) {
        if (!isLanguageFailure(exception))
            abort();
    }
    return 0;
}
