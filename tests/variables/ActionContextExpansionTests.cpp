#include "ContextTestSupport.h"
#include "engine/KPActionContext.h"
#include "engine/KPTaskInitVariablesLiteral.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

// A holder whose value would come from a slow store: it counts its loads.
class CountingHolder final : public KPValueHolder {
    ORVEX_OBJECT(CountingHolder, KPValueHolder)
public:
    Value value() const override
    {
        ++loads;
        return map({ { "name", "Loaded" } });
    }
    String description() const override { return value().valueForKey("name").string(); }
    mutable int loads { 0 };
};

// A provider with a property whose read would do work.
class CountingProvider final : public Object {
    ORVEX_OBJECT(CountingProvider, Object)
public:
    String title() const
    {
        ++reads;
        return "computed";
    }
    String description() const override { return "provider"; }
    mutable int reads { 0 };
};

// A date object as the contexts see one: its runtime class is named "KPDate" (a date class) and it
// answers "timeInterval" and "datePickerMode". Not registered, so it does not clash with the real one.
class FakeDateObject final : public Object {
public:
    FakeDateObject(double interval, int64_t mode) : interval(interval), mode(mode) { }
    static ClassInfo& fakeClass()
    {
        static ClassInfo& info = []() -> ClassInfo& {
            static ClassInfo made("KPDate", &Classes::NSDate());
            made.addProperty({ "timeInterval", "d",
                [](const Value& self) { return Value(static_cast<FakeDateObject*>(self.object())->interval); } });
            made.addProperty({ "datePickerMode", "q",
                [](const Value& self) { return Value(static_cast<FakeDateObject*>(self.object())->mode); } });
            return made;
        }();
        return info;
    }
    const ClassInfo& classInfo() const override { return fakeClass(); }
    double interval;
    int64_t mode;
};

RefPtr<KPActionContext> expansionFixture()
{
    auto context = make<KPActionContext>();
    ContextTest::DirectStore variables(*context);
    variables.set("name", "Ann");
    variables.set("n", 42);
    variables.set("pi", 3.14159);
    variables.set("list", list({ "a", "b" }));
    variables.set("map", map({ { "k", "v" } }));
    variables.set("macroText", "$(name)");
    variables.set("template", "$(spaced)");
    variables.set("spaced", "a b&c%");
    variables.set("d", Date(0));
    variables.set("tz", 7200);
    variables.set("tzText", "-3600");
    variables.set("empty", "");
    return context;
}

} // namespace

ORVEX_DEFINE_CLASS(CountingHolder)
ORVEX_DEFINE_CLASS(CountingProvider, b.property<&CountingProvider::title>("title"))

TEST(ActionContextExpansion, MacrosTable)
{
    auto context = expansionFixture();
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Hi $(name)!", "Hi Ann!" },
        { "$(name)$(name)", "AnnAnn" },
        { "no macros", "no macros" },
        { "cost $5 (or less)", "cost $5 (or less)" },
        { "$(", "$(" },
        { "$()", "" },
        { "$( name )", "Ann" },
        // Defaults: a variable's value, else the literal.
        { "$(missing=fallback)", "fallback" },
        { "$(missing=name)", "Ann" },
        { "$(missing=5)", "5" },
        { "$(missing=\"quoted\")", "quoted" },
        { "$(missing=)", "" },
        // Alternatives and literals.
        { "$(missing|name)", "Ann" },
        { "$(\"literal\"|name)", "literal" },
        { "$(missing|\"literal\")", "literal" },
        // Formats come before the default; a "%" after "=" belongs to the default.
        { "$(n%05d)", "00042" },
        { "$(pi%.2f)", "3.14" },
        { "$(pi%d)", "3" },
        { "$(n%x=0)", "2a" },
        { "$(missing%d=7)", "7" },
        { "$(missing=a%b)", "a%b" },
        { "$(name%d)", "Ann" },
        // Values are not expanded again; only the inner of two nested macros is expanded.
        { "$(macroText)", "$(name)" },
        { "$($(name))", "$(Ann)" },
        { "$(list[1]) $(map.k) $(map[\"k\"])", "b v v" },
        { "[$(empty)]", "[]" },
        // Dates with a pattern, in a zone named by a variable (seconds east of GMT) or by a number.
        { "$(d%%yyyy-MM-dd HH:mm@tz)", "2001-01-01 02:00" },
        { "$(d%%HH:mm@tzText)", "23:00" },
        { "$(d%%HH:mm@3600)", "01:00" },
        { "$(d%%HH:mm@0)", "00:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(context->expandMacro(c.text), String(c.expected));
    }
    EXPECT_TRUE(context->expandMacro(String()).isNull());
    EXPECT_EQ(context->expandMacro(String::empty()), String::empty());
}

TEST(ActionContextExpansion, MissingVariablesWithoutAllowNullRaise)
{
    auto context = expansionFixture();
    try {
        context->expandMacro("x $(missing) y", false);
        FAIL() << "no exception";
    } catch (const Exception& exception) {
        EXPECT_EQ(exception.name(), "MacroVariableNotFoundException");
        EXPECT_EQ(exception.reason(), "No macro localInVariable found: $(missing)");
    }
    EXPECT_EQ(context->expandMacro("x $(missing) y", true), "x  y");
    // A default saves the macro even without allow-null.
    EXPECT_EQ(context->expandMacro("$(missing=ok)", false), "ok");
}

TEST(ActionContextExpansion, URLEncodingOnlyAtTheTopLevel)
{
    auto context = expansionFixture();
    EXPECT_EQ(context->expandMacro("q=$(spaced)", true, true), "q=a%20b&c%25");
    // The indirect template is expanded without encoding; the outer macro encodes once.
    EXPECT_EQ(context->expandMacro("q=$(*template)", true, true), "q=a%20b&c%25");
    EXPECT_EQ(context->expandMacro("q=$(*template)", true, false), "q=a b&c%");
    // The last "#" of the value stays as the fragment separator; earlier ones are encoded.
    EXPECT_EQ(context->expandMacro("$(\"a#b#c\")", true, true), "a%23b#c");
}

TEST(ActionContextExpansion, DescriptionFormats)
{
    auto context = expansionFixture();
    EXPECT_TRUE(context->description({}, "%d").isNull());
    EXPECT_EQ(context->description(42, {}), "42");
    EXPECT_EQ(context->description(42, "%03d"), "042");
    EXPECT_EQ(context->description("text", "%d"), "text");
    EXPECT_EQ(context->description(Date(0), "%%yyyy@0"), "2001");
    EXPECT_FALSE(context->description(Date(0), {}).isEmpty());
}

TEST(ActionContextExpansion, DateObjectsFormatByTheirPickerMode)
{
    auto context = expansionFixture();
    struct Case {
        int64_t mode;
        const char* format;
        const char* equivalent;
    } cases[] = {
        { 0, "", "%,s" },
        { 1, "%", "%s" },
        { 2, "", "%s,s" },
        { 2, "%%yyyy", "%%yyyy" },
        { 3, "", "%" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto date = make<FakeDateObject>(86400.0 * 400, c.mode);
        String expected = context->description(Date(86400.0 * 400), String(c.equivalent) + "@0");
        EXPECT_EQ(context->description(Value(date.get()), String(c.format) + "@0"), expected);
    }
    EXPECT_EQ(context->description(Value(make<FakeDateObject>(0, 1).get()), "%%yyyy-MM-dd@0"), "2001-01-01");
}

TEST(ActionContextExpansion, ListVariablesForMacro)
{
    auto names = KPActionContext::listVariablesForMacro("a $(x.y) $( z = 1 ) $(w|v) $(x)");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->count(), 3u);
    EXPECT_TRUE(names->contains("x"));
    EXPECT_TRUE(names->contains("z"));
    EXPECT_TRUE(names->contains("w|v"));
    EXPECT_FALSE(KPActionContext::listVariablesForMacro("no macros"));
    EXPECT_EQ(KPActionContext::variableForMacro(" $(abc) "), "abc");
    EXPECT_EQ(KPActionContext::variableForMacro("abc)"), "abc)");
    EXPECT_EQ(KPActionContext::macroForVariable("a:x"), "$(a:x)");
}

TEST(ActionContextExpansion, DisplayExpansionReadsStoredValuesOnly)
{
    auto context = expansionFixture();
    auto holder = make<CountingHolder>();
    auto provider = make<CountingProvider>();
    ContextTest::DirectStore(*context).set("contact", holder);
    ContextTest::DirectStore(*context).set("people", list({ holder }));
    ContextTest::DirectStore(*context).set("object", provider);
    context->addDynamicVariable(provider, "dynamic");

    // What a display name may show: plain values, map entries and indexes.
    EXPECT_EQ(context->expandMacroForDisplay("$(name): $(map.k) $(list[0])"), "Ann: v a");
    // Nothing that could load or compute: holders, dynamic variables, properties of objects.
    EXPECT_EQ(context->expandMacroForDisplay("[$(contact)][$(contact.name)][$(people[0].name)]"), "[][][]");
    EXPECT_EQ(context->expandMacroForDisplay("[$(dynamic)][$(object.title)][$(dynamic.title=none)]"), "[][][none]");
    EXPECT_EQ(holder->loads, 0);
    EXPECT_EQ(provider->reads, 0);
    // A cycle in a name shown on screen leaves the text as written.
    ContextTest::DirectStore(*context).set("loop", "$(*loop)");
    OrvexTest::LogCapture log;
    EXPECT_EQ(context->expandMacroForDisplay("$(*loop)"), "$(*loop)");

    // The full expansion does reach them.
    EXPECT_EQ(context->expandMacro("$(contact.name) $(object.title) $(dynamic)"), "Loaded computed provider");
    EXPECT_GT(holder->loads, 0);
    EXPECT_EQ(provider->reads, 1);
}

TEST(ActionContextExpansion, LiteralReader)
{
    struct Case {
        const char* text;
        Value expected;
    } cases[] = {
        { "\"Hello\"", "Hello" },
        { "\"open", "open" },
        { "\"in \"side\"", "in \"side" },
        { "5", 5 },
        { "-7", -7 },
        { "2.5", 2.5 },
        { "05", "default" },
        { "+3", "default" },
        { "2.50", "default" },
        { "-0", "default" },
        { "12345678901", int64_t(12345678901) },
        { "total", "default" },
        { "", "default" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KPTaskInitVariablesLiteral::objectForValue(c.text, "default"), c.expected);
    }
    auto json = KPTaskInitVariablesLiteral::objectForValue("[1, \"two\"]", {});
    ASSERT_TRUE(json.asArray());
    EXPECT_EQ(json.asArray()->at(1), Value("two"));
    EXPECT_TRUE(KPTaskInitVariablesLiteral::objectForValue("{\"a\": 1}", {}).asDictionary());
    EXPECT_THROW(KPTaskInitVariablesLiteral::objectForValue("[1,]", {}), Exception);
    EXPECT_EQ(KPTaskInitVariablesLiteral::objectForValue("[1,", "d"), Value("d"));
}
