/*
 * Writes variables into action contexts and data sources, then checks what comes out of the
 * listings, stored records, JSON text, files, clones and key-value adapters. Helpers turn arrays
 * and dictionaries into plain string vectors, so a comparison covers order as well as content. The
 * fake image and its holder let a test follow a value that is replaced on its way into a context.
 * The clock and the holder factory are process-wide, so a test that changes either puts it back
 * for the tests that run after it.
 */
#include "ContextTestSupport.h"
#include "engine/KPActionContext.h"
#include "engine/KPActionContextDictionary.h"
#include "engine/KPActionContextFileDataSource.h"
#include "engine/KPActionContextKeyValueHelper.h"
#include "engine/KPActionContextKeyValueStringHelper.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPVariableStore.h"
#include "fs/FileSystem.h"
#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "utilities/KPValueHolder.h"
#include <gtest/gtest.h>
#include <optional>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

// Goes by each element's description, so an element that is not a string is compared by its text,
// and the order of the array is kept.
std::vector<std::string> texts(const Array& array)
{
    std::vector<std::string> result;
    for (const auto& element : array)
        result.push_back(element.description().utf8());
    return result;
}

// Keeps the dictionary's iteration order, which lets the record tests pin the order of the stored
// fields and not just their presence.
std::vector<std::string> keys(const Dictionary& dictionary)
{
    std::vector<std::string> result;
    for (const auto& [key, value] : dictionary)
        result.push_back(key.description().utf8());
    return result;
}

// A plain image as far as the contexts can tell: its runtime class is named "UIImage". The class is
// not registered, so it does not clash with the platform's image class.
ClassInfo& fakeImageClass()
{
    // One static object serves every fake image, so comparisons by class identity hold between
    // instances.
    static ClassInfo info("UIImage", &Object::staticClass());
    return info;
}

class FakeImage final : public Object {
public:
    const ClassInfo& classInfo() const override { return fakeImageClass(); }
};

class ImageHolder final : public KPValueHolder {
    ORVEX_OBJECT(ImageHolder, KPValueHolder)
public:
    // Matches the signature of a plain value factory. The holder keeps the image it is given and
    // gets a new ID, but no context: the image test expects that binding to be in place once the
    // variable has been stored.
    static RefPtr<KPValueHolder> holderWithImage(const Value& image)
    {
        auto holder = make<ImageHolder>();
        holder->setValue(image);
        holder->setValueID(newUUID());
        return holder;
    }
};

// Installs the image holder factory for one test and puts back what was there.
class ImageFactoryScope {
public:
    // Registering hands back the factory it replaces, so a single call both installs the new one
    // and saves the old one.
    ImageFactoryScope()
        : m_previous(KPValueHolder::registerPlainValueFactory("KPImageValueHolder", &ImageHolder::holderWithImage))
    {
    }
    ~ImageFactoryScope() { KPValueHolder::registerPlainValueFactory("KPImageValueHolder", m_previous); }

private:
    // Restored even when the test has registered something else in the meantime, as the image test
    // does with a null factory.
    KPValueHolder::PlainValueFactory m_previous;
};

} // namespace

ORVEX_DEFINE_CLASS(ImageHolder, b.conforms(KPSerializableProtocols::serializable))

TEST(ActionContextStore, FreshContextsAndListing)
{
    auto context = make<KPActionContext>();
    // Both names are listed before anything has been assigned to them.
    EXPECT_EQ(texts(*context->listVariables()), (std::vector<std::string> { "input", "action_in" }));
    Value uid = context->valueForVariable("$uid");
    ASSERT_TRUE(uid.isString());
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters. The next check
    // pins the letters to upper case.
    EXPECT_EQ(uid.string().length(), 36u);
    EXPECT_EQ(uid.string(), uid.string().uppercased());
    EXPECT_NE(make<KPActionContext>()->valueForVariable("$uid"), uid);

    context->setValueForVariable("x", 1);
    // Shows up in the listing as "input". The hidden, error and action UID names set next must
    // stay out of it, and "action_in" must appear once although it is now stored as well as built
    // in.
    context->setValueForVariable("$current", 2);
    ContextTest::DirectStore(*context).set("a:$hidden", 3);
    ContextTest::DirectStore(*context).set("$errors", list({ "e" }));
    ContextTest::DirectStore(*context).set("a:actionUID", "u");
    ContextTest::DirectStore(*context).set("action_in", "in");
    EXPECT_EQ(texts(*context->listVariables()), (std::vector<std::string> { "x", "action_in", "input" }));

    // A "$" counts as internal at the start of a name or right after a one-letter scope, so "$z"
    // and "a:$y" go. In "s:sec:$k" it follows a second colon, and the name stays.
    auto names = list({ "a:x", "a:$y", "$z", "w", "s:sec:$k" });
    EXPECT_EQ(texts(*KPActionContext::excludeInternalVariables(*names)),
        (std::vector<std::string> { "a:x", "w", "s:sec:$k" }));
    // Pins the size of the set, so adding or removing a system variable means changing this number
    // too.
    EXPECT_EQ(KPActionContext::systemVariables()->count(), 17u);
    // The name is accepted in capitals and without the "$"; the next line covers mixed case with
    // it.
    EXPECT_TRUE(KPActionContext::isSelfVariable("SELF"));
    EXPECT_TRUE(KPActionContext::isSelfVariable("$Element"));
    EXPECT_FALSE(KPActionContext::isSelfVariable("$in"));
}

TEST(ActionContextStore, StoredForms)
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("n", 1);
    auto runRecord = run->store({});
    // A run's record has no timestamps field, while the system context below writes one after its
    // variables.
    EXPECT_EQ(keys(*runRecord), (std::vector<std::string> { "$class$", "variables" }));
    EXPECT_EQ(runRecord->get("$class$"), Value("KPRuntimeActionContext"));

    auto system = make<KPSystemActionContext>();
    system->setValueForVariable("s:n", 1);
    EXPECT_EQ(keys(*system->store({})), (std::vector<std::string> { "$class$", "variables", "variableTimestamps" }));

    // Through JSON and back, with scalar values in their stored text forms.
    auto context = make<KPActionContext>();
    // The half second is exact in binary and survives the six decimals of the text form, so the
    // date can be compared for equality after the round trip.
    context->setValueForVariable("when", Date(10.5));
    context->setValueForVariable("list", list({ 1, "two", map({ { "k", true } }) }));
    KPJSONSerializer serializer;
    String json = serializer.serializeToString(context, false);
    EXPECT_TRUE(json.contains("\"when\":\"NSDate(10.500000)\""));
    auto back = serializer.deSerializeFromString(json).asRef<KPActionContext>();
    ASSERT_TRUE(back);
    // Asks for the exact class, so a subclass created from the record would not pass.
    EXPECT_TRUE(back->isMemberOf(KPActionContext::staticClass()));
    EXPECT_EQ(back->valueForVariable("when"), Value(Date(10.5)));
    EXPECT_EQ(back->valueForVariable("list[2].k"), Value(true));
    EXPECT_EQ(back->valueForVariable("$uid"), context->valueForVariable("$uid"));
    // A context read from JSON must still accept assignments, which an immutable dictionary would
    // refuse.
    EXPECT_TRUE(back->variables()->isMutable());
    // Writing the restored context again gives the same text, so neither the order of the fields
    // nor any value form changes in a round trip.
    EXPECT_EQ(serializer.serializeToString(back, false), json);
}

TEST(ActionContextStore, StoreToFile)
{
    OrvexTest::TemporaryDirectory folder;
    auto context = make<KPActionContext>();
    context->setValueForVariable("x", "y");
    String path = String((folder.path() / "context.json").string());
    context->storeToFile(path);
    auto data = FileSystem::readFile(path);
    ASSERT_TRUE(data);
    auto back = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<KPActionContext>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->valueForVariable("x"), Value("y"));

    // Capturing starts after the successful save. The second path lies in folders that do not
    // exist: the save neither creates them nor throws, and the failure shows only in the log.
    OrvexTest::LogCapture log;
    context->storeToFile(String((folder.path() / "missing" / "folder" / "x.json").string()));
    EXPECT_TRUE(log.contains("Unable to save runtime context to file '"));
}

TEST(ActionContextStore, Timestamps)
{
    // The .9 shows that timestamps drop the fraction: rounding would give 1'600'000'001 where the
    // checks expect 1'600'000'000.
    Clock::useVirtualTime(Date::fromUnixTime(1'600'000'000.9));
    auto system = make<KPSystemActionContext>();
    auto run = make<KPRuntimeActionContext>();
    // The run passes names with the "s:" prefix on to this parent, so the link must exist before
    // the first such assignment.
    run->setParentContext(system);
    run->setValueForVariable("s:x", 1);
    run->setValueForVariable("s:cfg", map({}));
    Clock::advance(std::chrono::seconds(5));
    run->setValueForVariable("s:cfg[\"k\"]", 2);
    run->setValueForVariable("local", 1);
    EXPECT_EQ(system->timestampForVariable("s:x"), 1'600'000'000);
    // The virtual time is now 1'600'000'005.9, stored as 1'600'000'005. An assignment to one entry
    // can be looked up by its indexed name, while "s:x" keeps its earlier time.
    EXPECT_EQ(system->timestampForVariable("s:cfg[\"k\"]"), 1'600'000'005);
    EXPECT_EQ(run->timestampForVariable("s:x"), 1'600'000'000);
    // Zero means that no time is known: the run answers for "s:x" through its parent but has none
    // for its own variable.
    EXPECT_EQ(run->timestampForVariable("local"), 0);
    EXPECT_EQ(make<KPActionContext>()->timestampForVariable("anything"), 0);
    Clock::useSystemTime();
}

TEST(ActionContextStore, ImagesBecomeHoldersBoundToTheContext)
{
    // Declared first so that it is destroyed last, after the context and the holders made through
    // the factory.
    ImageFactoryScope factory;
    auto context = make<KPActionContext>();
    auto image = make<FakeImage>();
    context->setValueForVariable("picture", image);
    auto* holder = context->valueForVariable("picture").as<ImageHolder>();
    ASSERT_TRUE(holder);
    // The holder wraps the very image that was assigned, not a copy of it.
    EXPECT_EQ(holder->value().object(), image.get());
    EXPECT_EQ(holder->context().get(), context.get());

    // An immutable list given by the caller stays as it was; a mutable one is changed in place.
    auto frozen = list({ make<FakeImage>(), make<FakeImage>() }, false);
    context->setValueForVariable("frozen", frozen);
    EXPECT_TRUE(frozen->at(0).object()->classInfo().name() == "UIImage");
    auto stored = context->valueForVariable("frozen").asRef<Array>();
    ASSERT_TRUE(stored);
    // The context has put its own mutable list in place of the frozen one, which is how the
    // elements could be replaced by holders.
    EXPECT_TRUE(stored->isMutable());
    ASSERT_EQ(stored->count(), 2u);
    EXPECT_TRUE(stored->at(1).as<ImageHolder>());
    EXPECT_EQ(stored->at(1).as<ImageHolder>()->context().get(), context.get());

    auto open = list({ make<FakeImage>() });
    context->setValueForVariable("open", open);
    EXPECT_TRUE(open->at(0).as<ImageHolder>());
    // Without a registered holder kind the image is stored as it is.
    KPValueHolder::registerPlainValueFactory("KPImageValueHolder", nullptr);
    context->setValueForVariable("plain", image);
    EXPECT_EQ(context->valueForVariable("plain").object(), image.get());
}

TEST(ActionContextStore, CloneIterateAndTypes)
{
    auto context = make<KPRuntimeActionContext>();
    auto shared = list({ "a", map({ { "k", "v" } }) });
    context->setValueForVariable("list", shared);
    context->setValueForVariable("text", "t");
    context->setValueForVariable("numbers", map({ { "one", 1 } }));
    context->setValueForVariable("empty", list({}));

    auto copy = context->clone();
    // The cast fails unless the clone has the dynamic class of its source, not just that of the
    // base.
    auto* clone = dynamic_cast<KPRuntimeActionContext*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->valueForVariable("$uid"), context->valueForVariable("$uid"));
    // One level: the same stored objects.
    EXPECT_EQ(clone->valueForVariable("list").object(), context->valueForVariable("list").object());

    std::vector<std::string> visited;
    // The callback's result steers the walk: true goes on to the next name, false ends it.
    context->iterateVariables([&visited](const String& name, const Value&) {
        visited.push_back(name.utf8());
        return true;
    });
    // A container comes before its elements, and nested ones are walked in depth. Map keys appear
    // in brackets without quotes, and the empty list adds nothing beyond its own name.
    EXPECT_EQ(visited,
        (std::vector<std::string> { "list", "list[0]", "list[1]", "list[1][k]", "text", "numbers", "numbers[one]",
            "empty", "input", "action_in" }));
    visited.clear();
    context->iterateVariables([&visited](const String& name, const Value&) {
        visited.push_back(name.utf8());
        // Returns true at sizes 1 and 2 and false at 3, so a fourth visit would mean that the
        // result was ignored.
        return visited.size() < 3;
    });
    EXPECT_EQ(visited.size(), 3u);

    auto listType = context->variableType("list");
    ASSERT_TRUE(listType);
    EXPECT_EQ(listType->collectionClass(), &Array::staticClass());
    // The list holds a text and then a map, yet its element class is the text's. An empty list
    // offers no element to go by and reports the root class.
    EXPECT_EQ(listType->elementClass(), &Classes::NSString());
    EXPECT_EQ(context->variableType("empty")->elementClass(), &Object::staticClass());
    EXPECT_EQ(context->variableType("numbers")->collectionClass(), &Dictionary::staticClass());
    EXPECT_EQ(context->variableType("numbers")->elementClass(), &Classes::NSNumber());
    EXPECT_EQ(context->variableType("text")->collectionClass(), nullptr);
    EXPECT_EQ(context->variableType("text")->elementClass(), &Classes::NSString());
    EXPECT_FALSE(context->variableType("unset"));
}

TEST(ActionContextStore, Adapters)
{
    auto context = make<KPActionContext>();
    context->setValueForVariable("x", 1);
    context->setValueForVariable("a:y", 2);
    ContextTest::DirectStore(*context).set("a:y", 2);

    auto dictionary = context->dictionary();
    EXPECT_EQ(dictionary->count(), 4u);
    EXPECT_EQ(dictionary->objectForKey("x"), Value(1));
    EXPECT_EQ(Value(dictionary).valueForKey("x"), Value(1));
    // Keys can be looked up but not enumerated: the list of keys is empty although the count is 4.
    EXPECT_TRUE(dictionary->allKeys()->isEmpty());

    auto element = map({ { "name", "Ann" } });
    auto helper = KPActionContextKeyValueHelper::helperWithContext(context, element);
    Value target(helper);
    // "@value" returns the wrapped element itself, while other keys are looked up inside it.
    EXPECT_EQ(target.valueForKey("@value"), Value(element));
    EXPECT_EQ(target.valueForKey("name"), Value("Ann"));
    // A key the element lacks is read as a variable, "__" standing for ":".
    EXPECT_EQ(target.valueForKey("x"), Value(1));
    EXPECT_EQ(target.valueForKey("a__y"), Value(2));
    auto textHelper = KPActionContextKeyValueHelper::helperWithContext(context, "abc");
    EXPECT_EQ(Value(textHelper).valueForKey("x"), Value(1));
    // With a text as its element, the helper also answers as a string, so length and characters
    // come from "abc".
    EXPECT_EQ(textHelper->length(), 3u);
    EXPECT_EQ(textHelper->characterAtIndex(1), u'b');

    auto stringHelper = KPActionContextKeyValueStringHelper::helperWithContext(context, "text");
    EXPECT_EQ(Value(stringHelper).valueForKey("@value"), Value("text"));
    EXPECT_EQ(Value(stringHelper).valueForKey("x"), Value(1));
    EXPECT_EQ(stringHelper->description(), "text");

    auto localization = KPActionContext::localizationContext();
    // A text with no translation comes back as its own key.
    EXPECT_EQ(localization->valueForVariable("$l.Hello"), Value("Hello"));
    // Repeated calls return the same instance, so what one caller stores in it is seen by the
    // next.
    EXPECT_EQ(localization.get(), KPActionContext::localizationContext().get());
}

TEST(ActionContextStore, FreeStandingDataSources)
{
    Clock::useVirtualTime(Date::fromUnixTime(1'500'000'000));
    OrvexTest::TemporaryDirectory folder;
    String path = String((folder.path() / "store.json").string());
    auto source = KPActionContextFileDataSource::sourceWithFileName(path);
    // Switched on before the first assignment so that the timestamp checks below have something to
    // find.
    source->setTrackVariableModifications(true);
    source->setValue(list({ 1 }), "cfg.key");
    source->setValue("v", "plain");
    EXPECT_TRUE(source->dirty());
    // The assignment went to "cfg.key", but its time is kept under "cfg", the part before the dot.
    EXPECT_EQ(source->timestampForVariable("cfg"), 1'500'000'000);
    // Assigning nil removes the value, and reading the key afterwards gives nil.
    source->setValue({}, "plain");
    EXPECT_TRUE(source->valueForKey("plain").isNil());
    source->store();
    EXPECT_FALSE(source->dirty());
    ASSERT_TRUE(FileSystem::fileExists(path));

    // A second source on the same path starts without the first one's memory, so what it returns
    // after loading, timestamps included, came from the file.
    auto reloaded = KPActionContextFileDataSource::sourceWithFileName(path);
    reloaded->load();
    EXPECT_EQ(reloaded->valueForKey("cfg.key").asArray()->count(), 1u);
    EXPECT_EQ(reloaded->timestampForVariable("cfg"), 1'500'000'000);

    // An unreadable file keeps what the store had.
    FileSystem::writeAtomically(path, std::string_view("{not json"));
    OrvexTest::LogCapture log;
    reloaded->load();
    EXPECT_TRUE(reloaded->valueForKey("cfg.key"));
    EXPECT_TRUE(log.contains("Exception occurred: "));
    Clock::useSystemTime();
}

// Names are the same by buffer or by their units, at every length the comparison reads in words of
// another width; a missing name is the same only as another missing one, never as the empty one.
TEST(ActionContextStore, NamesAreTheSameByTheirUnits)
{
    using Name = std::optional<std::u16string>;
    struct Case {
        // An absent optional becomes a null string, which the table keeps apart from the empty
        // one.
        Name name;
        Name other;
        bool same;
    };
    std::vector<Case> cases {
        { std::nullopt, std::nullopt, true },
        { std::nullopt, u"", false },
        { std::nullopt, u"a", false },
        { u"", u"", true },
        { u"", u"a", false },
        { u"abc", u"abcd", false },
    };
    // Four UTF-16 units fill 8 bytes, so 4 and 8 end on such a boundary, while 5 and 9 leave one
    // unit over. The shortest lengths never fill one.
    for (size_t length : { 1, 2, 3, 4, 5, 8, 9, 20 }) {
        std::u16string text;
        for (size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        std::u16string lastChanged = text;
        // The text has lower-case letters only, so a "Z" always makes a difference. Changing the
        // last and the first unit catches a comparison that skips the tail or the head.
        lastChanged.back() = u'Z';
        std::u16string firstChanged = text;
        firstChanged.front() = u'Z';
        cases.push_back({ text, text, true });
        cases.push_back({ text, lastChanged, false });
        cases.push_back({ text, firstChanged, false });
    }
    // Each call builds a new string. Inside this test the name hides the object-creating template
    // used elsewhere.
    auto make = [](const Name& units) { return units ? String::fromUTF16(*units) : String(); };
    for (const auto& testCase : cases) {
        String name = make(testCase.name);
        String other = make(testCase.other);
        SCOPED_TRACE(OrvexTest::orNull(name).utf8() + " and " + OrvexTest::orNull(other).utf8());
        if (!name.isNull() && !other.isNull()) {
            // Equal texts must sit in different buffers here, or the checks below would pass by
            // pointer and never compare units.
            ASSERT_NE(name.impl(), other.impl());
        }
        EXPECT_EQ(KPVariableStore::sameName(name, other.impl(), other.view()), testCase.same);
        EXPECT_EQ(KPVariableStore::sameName(other, name.impl(), name.view()), testCase.same);
        // The same buffer on both sides covers the match by identity, and for a null name the
        // match of missing with missing.
        EXPECT_TRUE(KPVariableStore::sameName(name, name.impl(), name.view()));
    }
}
