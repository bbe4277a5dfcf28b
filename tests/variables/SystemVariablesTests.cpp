/*
 * Checks the "s:" variables by reading, assigning and macro-expanding them through a run context,
 * whose lookups climb its parents to the system context. The fixture resets the system context and
 * empties the general pasteboard before a test, and puts back the app directory and the clock
 * after it. Settings and the location source are process-wide too, but the tests that change them
 * restore them in their own last lines. Results are compared either with the value read back or
 * with the shared object behind it, such as the pasteboard, so both directions are covered. Two
 * tests call static functions directly and need no fixture.
 */
#include "ContextTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPImageMaskDataSource.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPPasteboardWrapper.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPSystemVariables.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "location/LocationManager.h"
#include "location/ReplayLocationSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionAccess.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "services/KPLocationManager.h"
#include "utilities/KPLocation.h"
#include "support/TestSupport.h"
#include "tasks/personal/KPTask_AddReminder.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDate.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPObjectFactory.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>
#include <memory>

using namespace Orvex;

namespace {

using ContextTest::actionUID;

// Every test of the suite shares one data root, since the process's settings stay bound to the first.
class SystemVariables : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = std::make_unique<OrvexTest::TemporaryDirectory>();
        // The last argument makes setenv replace a value already present in the environment.
        setenv("ORVEX_HOME", s_root->path().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The variable goes first, so it does not outlive the directory object whose path it
        // holds.
        unsetenv("ORVEX_HOME");
        s_root.reset();
    }
    void SetUp() override
    {
        // Both objects are shared by the process. Without these two lines a name stored by one
        // test, such as "s:kept", or items left on the pasteboard could change the results of the
        // next.
        KPSystemActionContext::reset();
        Pasteboard::generalPasteboard()->setItems({});
    }
    void TearDown() override
    {
        // Cleanup stands here because a failed ASSERT leaves only the test body; TearDown still
        // runs. A directory left installed would break the test that expects two browsers without
        // one.
        KPAppDirectoryProvider::setAppDirectory(nullptr);
        Clock::useSystemTime();
    }

    // A run of an action: run -> local -> family -> system, as the engine builds it.
    static RefPtr<KPRuntimeActionContext> makeRun()
    {
        // The run gets no action here, so a test that depends on granted access has to call
        // setAction itself. All runs use the same action UID.
        auto run = make<KPRuntimeActionContext>();
        run->setParentContext(KPLocalActionContext::initWithActionUID(actionUID));
        return run;
    }

    static RefPtr<Pasteboard> general() { return Pasteboard::generalPasteboard(); }

private:
    static std::unique_ptr<OrvexTest::TemporaryDirectory> s_root;
};

std::unique_ptr<OrvexTest::TemporaryDirectory> SystemVariables::s_root;

// An app directory that knows the apps of a few link schemes.
class SchemeDirectory final : public KPAppDirectoryProvider {
public:
    // Only the incoming scheme is lowercased, so the table's keys must be lower case to match:
    // "WhatsApp" finds "whatsapp". The entry returned is the app's name itself, which is why
    // name() just reads the string back. An unknown scheme gives nil.
    Value entryByURLScheme(const String& scheme) const override
    {
        for (const auto& [known, name] : m_apps) {
            if (scheme.lowercased() == known)
                return name;
        }
        return {};
    }
    String name(const Value& entry) const override { return entry.string(); }

private:
    // The schemes cover three tables: two browsers, two kinds of call and one messaging app. The
    // counts in the test that installs this directory depend on that split.
    std::vector<std::pair<String, String>> m_apps { { "googlechrome", "Chrome Browser" }, { "sleipnir", "Sleipnir" },
        { "tel", "Phone" }, { "facetime", "FaceTime" }, { "whatsapp", "Chat App" } };
};

// A pixel is one 32-bit word with alpha in its top byte, so 0xFF000000 gives 255. The caller must
// keep x and y inside the bitmap.
uint8_t alphaAt(const Image& image, int x, int y)
{
    return static_cast<uint8_t>(image.bitmap().row(y)[x] >> 24);
}

// The image of a mask, which comes in a PNG holder.
RefPtr<Image> maskImage(const Value& value)
{
    // A value of another kind and a holder of another store type both end as null, so a caller's
    // single check for an image also checks the holder.
    auto* holder = value.as<KPImageValueHolder>();
    if (!holder || holder->imageStoreType() != 1)
        return nullptr;
    return holder->value().asRef<Image>();
}

RefPtr<Image> solidImage(double width, double height)
{
    // The colour is the same for all images; the tests tell them apart by size or count.
    return UIImageExtended::imageWithColor(*Color::create(0, 0.5, 1, 1), { width, height });
}

} // namespace

// The date variables at one moment print in their own styles; each read is a fresh value.
TEST_F(SystemVariables, DatesAndTimesAreNowInTheirOwnStyles)
{
    // The clock must stand still here: the macro and the expected text read the time separately,
    // and a minute passing between them would make them differ.
    Clock::useVirtualTime(Date(700000000));
    auto run = makeRun();
    String expanded = run->expandMacro("$(s:date)|$(s:time)|$(s:dateTime)");
    // The expected text comes from KPDate itself, so the test does not fix the wording of any
    // style. It only relies on no style printing "|", which the split below needs.
    String expected = KPDate::date(KPDate::DateOnly)->description() + "|" + KPDate::date(KPDate::Time)->description()
        + "|" + KPDate::date(KPDate::DateAndTime)->description();
    EXPECT_EQ(expanded, expected);
    auto parts = expanded.split("|");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(parts[0], parts[1]);

    auto date = run->valueForVariable("s:date").asRef<KPDate>();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->datePickerMode(), KPDate::DateOnly);
    // The date-only style affects how the value prints; the moment inside keeps its full seconds.
    EXPECT_EQ(date->toDate().timeIntervalSinceReferenceDate(), 700000000);
    // 700000000 + 90 = 700000090. A date kept from an earlier read would still show the first
    // number.
    Clock::advance(std::chrono::seconds(90));
    EXPECT_EQ(run->valueForVariable("s:time").asRef<KPDate>()->toDate().timeIntervalSinceReferenceDate(), 700000090);
}

// Identifiers are new at each read; the session and its call-back links belong to the run where the
// lookup began and are unknown outside a run.
TEST_F(SystemVariables, IdentifiersSessionAndCallBackLinks)
{
    auto run = makeRun();
    // The run's own "$uid" is the value that the session variable and all the links below must
    // carry.
    String uid = run->valueForVariable("$uid").string();
    // One identifier is read directly and one through a macro, so both ways of reading must
    // produce a new one.
    String first = run->valueForVariable("s:uuid").string();
    String second = run->expandMacro("$(s:uuid)");
    EXPECT_TRUE(UUID::isUUIDShaped(first));
    EXPECT_TRUE(UUID::isUUIDShaped(second));
    EXPECT_NE(first, second);

    EXPECT_EQ(run->expandMacro("$(s:sessionUID)"), uid);
    String resume = "orvex://resumeAction?orvex-session=" + uid;
    EXPECT_EQ(run->valueForVariable("s:resumeAction").string(), resume);
    // The three links go into the query as they are: ":", "/", "?" and "=" stay unencoded.
    EXPECT_EQ(run->valueForVariable("s:x-callback").string(),
        "x-source=Orvex&x-success=" + resume + "&x-error=orvex://failAction?orvex-session=" + uid
            + "&x-cancel=orvex://cancelAction?orvex-session=" + uid);

    // These lookups start above the run. The contexts know their parents, not the run below them,
    // so there is no "$uid" to build from.
    auto local = run->parentContext();
    for (const char* name : { "s:sessionUID", "s:resumeAction", "s:x-callback" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(local->valueForVariable(name).isNil());
        EXPECT_TRUE(KPSystemActionContext::instance()->valueForVariable(name).isNil());
    }

    // A session that is no UUID never goes into a link.
    run->setValueForVariable("$uid", "x&orvex-ask=NO");
    // Put in as it is, this value would give "orvex-session=x&orvex-ask=NO", where the "&" starts
    // a second query parameter. The variables turn nil instead of returning such a link.
    EXPECT_TRUE(run->valueForVariable("s:resumeAction").isNil());
    EXPECT_TRUE(run->valueForVariable("s:x-callback").isNil());
}

// What is assigned to the clipboard lands on the general pasteboard, and reading it gives the
// pasteboard's text.
TEST_F(SystemVariables, ClipboardAssignments)
{
    auto run = makeRun();
    run->setValueForVariable("s:clipboard", "first");
    EXPECT_EQ(general()->string(), "first");
    EXPECT_EQ(run->expandMacro("[$(s:clipboard)]"), "[first]");

    // A list adds one item per element it can take, after the items there.
    run->setValueForVariable("s:clipboard", Array::create({ "two", "<p>three</p>", 4 }));
    auto items = general()->items();
    // "first" is still there, "two" and the HTML text are added, and the number 4 is skipped: 1 +
    // 2 = 3.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1]->contains(kUTTypePlainText));
    EXPECT_TRUE(items[2]->contains(kUTTypeHTML));
    auto strings = run->valueForVariable("s:clipboard.strings").asRef<Array>();
    ASSERT_TRUE(strings);
    // The HTML item does not count as a string, which leaves "first" at index 0 and "two" at index
    // 1.
    EXPECT_EQ(strings->count(), 2u);
    EXPECT_EQ(strings->at(1), Value("two"));

    // Assigning nil empties the pasteboard, and a macro reading it then expands to nothing rather
    // than staying in the text.
    run->setValueForVariable("s:clipboard", Value());
    EXPECT_TRUE(general()->items().empty());
    EXPECT_EQ(run->expandMacro("[$(s:clipboard)]"), "[]");

    // Other values become their text; a URL and an image keep their kinds.
    run->setValueForVariable("s:clipboard", 42);
    EXPECT_EQ(general()->string(), "42");
    run->setValueForVariable("s:clipboard", URL::create("https://example.org/a?b=c"));
    EXPECT_EQ(run->valueForVariable("s:clipboard.URL"), Value(URL::create("https://example.org/a?b=c")));
    run->setValueForVariable("s:clipboard", KPImageValueHolder::holderWithImage(solidImage(3, 2)));
    // The image was assigned inside a holder, but this key returns the plain image.
    auto image = run->valueForVariable("s:clipboard.image").asRef<Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    // No text remains from "42": a single value replaces what is there, whereas a list is added to
    // it.
    EXPECT_TRUE(general()->string().isNull());

    // A list of images held in holders, as variables keep them, copies every image.
    run->setValueForVariable("pictures", Array::create({ solidImage(1, 1), solidImage(2, 2) }));
    // The clearing is needed because lists append; the 3 by 2 image from above would otherwise
    // make the count three.
    run->setValueForVariable("s:clipboard", Value());
    run->setValueForVariable("s:clipboard", run->valueForVariable("pictures"));
    EXPECT_EQ(general()->images().size(), 2u);

    // Other dynamic names ignore assignments.
    run->setValueForVariable("s:browsers", "x");
    EXPECT_TRUE(run->valueForVariable("s:browsers").asDictionary());
}

// Writes by key convert the value first; the PNG images come as holders of store type 1.
TEST_F(SystemVariables, ClipboardPropertiesConvertWhatIsWritten)
{
    auto run = makeRun();
    // A list written to the key for a single image is accepted, and the read below still yields
    // one holder, not an array.
    run->setValueForVariable("s:clipboard.image", Array::create({ solidImage(4, 4), solidImage(1, 1) }));
    auto holder = run->valueForVariable("s:clipboard.pngImage", {}, true, nullptr).asRef<KPImageValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->imageStoreType(), 1);

    run->setValueForVariable("s:clipboard.images", Array::create({ solidImage(1, 1), "no image", solidImage(2, 2) }));
    // The text element is dropped, leaving two of three. The count also shows that writing this
    // key replaces the image written before, since adding to it would give more.
    EXPECT_EQ(general()->images().size(), 2u);
    auto holders = run->valueForVariable("s:clipboard.pngImages").asRef<Array>();
    ASSERT_TRUE(holders);
    EXPECT_EQ(holders->count(), 2u);

    run->setValueForVariable("s:clipboard.string", 7.5);
    EXPECT_EQ(general()->string(), "7.5");
    run->setValueForVariable("s:clipboard.colors", Array::create({ Color::create(1, 0, 0, 1), "red" }));
    auto colors = general()->colors();
    // Only the Color object is taken; the word "red" is not converted to a colour.
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0]->red(), 1);

    auto wrapper = run->valueForVariable("s:clipboard").asRef<KPPasteboardWrapper>();
    ASSERT_TRUE(wrapper);
    // The item is stored on the wrapper, not on the pasteboard, so the one colour written above
    // must still be there afterwards.
    wrapper->setItem("kept");
    EXPECT_EQ(Value(wrapper).valueForKey("item"), Value("kept"));
    EXPECT_EQ(general()->colors().size(), 1u);
}

// Masks read through the variable: their size, and the clear rectangle of their placement.
TEST_F(SystemVariables, ImageMasksBySizeAndPlacement)
{
    struct Case {
        const char* reference;
        int width;
        int height;
        // Points inside and outside the clear rectangle.
        std::pair<int, int> clear;
        std::pair<int, int> opaque;
    };
    // Half-right of 100 by 50 is clear from x = 50, so (99, 0) is inside and (49, 49) just
    // outside. Quarter-right-bottom starts at (50, 25), which puts (51, 26) just inside. A width
    // of 0 and a height that is no number both become 1024, and the missing placement gives the
    // centred half, 256 to 767 on each axis. Keys work in any letter case, and in dotted form as
    // well as in brackets.
    const Case cases[] = {
        { "s:imageMasks[\"width:100;height:50;placement:half-right\"]", 100, 50, { 75, 25 }, { 25, 25 } },
        { "s:imageMasks[\"Width:100;HEIGHT:50;PLACEMENT:Half-Right\"]", 100, 50, { 99, 0 }, { 49, 49 } },
        { "s:imageMasks[\"width:100;height:50;placement:quarter-right-bottom\"]", 100, 50, { 75, 40 }, { 75, 10 } },
        { "s:imageMasks.width:100;height:50;placement:quarter-right-bottom", 100, 50, { 51, 26 }, { 25, 40 } },
        { "s:imageMasks[\"width:0;height:x\"]", 1024, 1024, { 512, 512 }, { 100, 100 } },
    };
    auto run = makeRun();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        auto mask = maskImage(run->valueForVariable(c.reference));
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->pixelWidth(), c.width);
        EXPECT_EQ(mask->bitmap().height(), c.height);
        // The placed rectangle is fully transparent and the rest fully opaque, so alpha alone
        // tells the two apart.
        EXPECT_EQ(alphaAt(*mask, c.clear.first, c.clear.second), 0);
        EXPECT_EQ(alphaAt(*mask, c.opaque.first, c.opaque.second), 255);
    }

    auto provider = run->valueForVariable("s:imageMasks").asRef<KPImageMaskDataSource>();
    ASSERT_TRUE(provider);
    // Reads return the system context's own provider, not a new one each time.
    EXPECT_EQ(provider.get(), KPSystemActionContext::instance()->imageMaskDataSource().get());
    // Masks are made from the key that is asked for, so there are no entries to count.
    EXPECT_EQ(Value(provider).valueForKey("@count"), Value(0));
    EXPECT_EQ(run->valueForVariable("s:imageMasks", {}, true, nullptr).asRef<KPImageMaskDataSource>(), provider);
}

TEST(ImageMaskPlacement, Rectangles)
{
    struct Case {
        const char* placement;
        Rect rect;
    };
    // The sides differ so that a mix-up of width and height shows. A half is 50 or 20, and
    // centring starts at (100 - 50) / 2 = 25 and (40 - 20) / 2 = 10.
    const Size size { 100, 40 };
    // A quarter names its horizontal part first, then its vertical one: "right-center" gives x =
    // 50 and y = 10. Words it does not know count as left and top. An empty placement or "full"
    // covers the whole size.
    const Case cases[] = {
        { "half-left", { { 0, 0 }, { 50, 40 } } },
        { "half-right", { { 50, 0 }, { 50, 40 } } },
        { "half-top", { { 0, 0 }, { 100, 20 } } },
        { "half-bottom", { { 0, 20 }, { 100, 20 } } },
        { "half", { { 25, 10 }, { 50, 20 } } },
        { "quarter-left-top", { { 0, 0 }, { 50, 20 } } },
        { "quarter-right-center", { { 50, 10 }, { 50, 20 } } },
        { "quarter-center-bottom", { { 25, 20 }, { 50, 20 } } },
        { "quarter-elsewhere-nowhere", { { 0, 0 }, { 50, 20 } } },
        { "", { { 0, 0 }, { 100, 40 } } },
        { "full", { { 0, 0 }, { 100, 40 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement);
        EXPECT_EQ(KPImageMaskDataSource::maskRect(size, c.placement), c.rect);
    }
    // A null placement is not the same as an empty one: null gives the centred half, empty the
    // full area.
    EXPECT_EQ(KPImageMaskDataSource::maskRect(size, String()), (Rect { { 25, 10 }, { 50, 20 } }));
}

// The option tables read as maps from name to number, as workflows use them in macros.
TEST_F(SystemVariables, OptionTables)
{
    struct Case {
        const char* macro;
        const char* expected;
    };
    // "Gallery" is a photo source but not a video source, so the macro with "=none" falls back to
    // the text after the equals sign. The photo filters map to names instead of numbers.
    const Case cases[] = {
        { "$(s:alerts[\"1 hour\"])", "60" },
        { "$(s:alerts[\"None\"])", "-1" },
        { "$(s:photoSources[\"Gallery\"])", "7" },
        { "$(s:videoSources[\"All Videos\"])", "10" },
        { "$(s:videoSources[\"Gallery\"]=none)", "none" },
        { "$(s:shareTypes[\"Flickr\"])", "5" },
        { "$(s:cloudServices[\"FTP\"])", "1" },
        { "$(s:photoFilters[\"Sepia\"])", "photoEffectSepia" },
        { "$(s:transportTypes[\"Any Transport\"])", "268435455" },
        { "$(s:shuffleModes[\"Shuffle Albums\"])", "3" },
        { "$(s:mediaQueryTypes[\"Genres\"])", "8" },
        { "$(s:mediaPlayerActions[\"Beginning\"])", "5" },
        { "$(s:mapTypes[\"Google Map\"])", "1" },
        { "$(s:smsTypes[\"iPhone / iMessages\"])", "0" },
        { "$(s:browsers[\"Safari\"])", "1" },
    };
    auto run = makeRun();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.macro);
        EXPECT_EQ(run->expandMacro(c.macro), c.expected);
    }
    // The macros above read only one or two entries of a table; the counts catch an entry that was
    // added or lost elsewhere in it.
    EXPECT_EQ(run->valueForVariable("s:photoSources").asDictionary()->count(), 11u);
    EXPECT_EQ(run->valueForVariable("s:videoSources").asDictionary()->count(), 10u);
    EXPECT_EQ(run->valueForVariable("s:alerts").asDictionary()->count(), 12u);
    EXPECT_EQ(run->valueForVariable("s:photoFilters").asDictionary()->count(), 17u);
}

// Browsers, calls and messages are named after the apps the app directory knows by their schemes;
// numbers whose app it does not know are left out.
TEST_F(SystemVariables, BrowserCallAndMessageNamesComeFromTheAppDirectory)
{
    auto run = makeRun();
    auto browsers = run->valueForVariable("s:browsers").asRef<Dictionary>();
    ASSERT_TRUE(browsers);
    // With no directory installed, "Default" and "Safari" are what remains, while the call types
    // have no such fixed names and come out empty.
    EXPECT_EQ(browsers->count(), 2u);
    EXPECT_EQ(browsers->get("Default"), Value(0));
    EXPECT_TRUE(run->valueForVariable("s:callTypes").asDictionary()->isEmpty());

    // The same run is used before and after this line, so the tables must be built at each read.
    // Two known browsers join the two fixed ones, making four.
    KPAppDirectoryProvider::setAppDirectory(make<SchemeDirectory>());
    browsers = run->valueForVariable("s:browsers").asRef<Dictionary>();
    EXPECT_EQ(browsers->count(), 4u);
    EXPECT_EQ(browsers->get("Chrome Browser"), Value(2));
    EXPECT_EQ(browsers->get("Sleipnir"), Value(10));
    auto calls = run->valueForVariable("s:callTypes").asRef<Dictionary>();
    EXPECT_EQ(calls->count(), 2u);
    // The directory supplies only the name. The number belongs to the scheme, and callers store or
    // compare that number.
    EXPECT_EQ(calls->get("FaceTime"), Value(3));
    EXPECT_EQ(run->expandMacro("$(s:smsTypes[\"Chat App\"])"), "1");
}

TEST(AlertOffsets, Texts)
{
    // Any negative offset means no alert. Exact hours and days have their own wording, and other
    // values are divided without rounding: 90 / 60 gives 1 with the plural text, and 4000 / 1440
    // gives 2.
    const std::pair<int32_t, const char*> cases[] = { { -5, "None" }, { 0, "At time of event or reminder" },
        { 1, "1 minute before" }, { 45, "45 minutes before" }, { 60, "1 hour" }, { 90, "1 hours before" },
        { 120, "2 hours before" }, { 1440, "1 day" }, { 4000, "2 days before" } };
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(KPTask_AddReminder::alertAsString(minutes), text) << minutes;
    // The table maps the text back to 2 * 1440 = 2880. Since 4000 minutes prints the same text,
    // going through the text does not always return the original offset.
    EXPECT_EQ(KPTask_AddReminder::alertDataSource()->get("2 days before"), Value(2880));
}

// Every engine's template is https and ends with the term's macro; a host from the settings replaces
// the built-in one.
TEST_F(SystemVariables, SearchEnginesUseHttpsAndTheHostsOfTheSettings)
{
    auto run = makeRun();
    auto engines = run->valueForVariable("s:searchEngines").asRef<Dictionary>();
    ASSERT_TRUE(engines);
    EXPECT_EQ(engines->count(), 18u);
    for (const auto& [name, link] : *engines) {
        SCOPED_TRACE(name.string().utf8());
        EXPECT_TRUE(link.string().startsWith("https://"));
        // The term's macro must stay unexpanded in the table, because the search term is filled in
        // later.
        EXPECT_TRUE(link.string().endsWith("$(term.urlEncode)"));
    }
    EXPECT_EQ(engines->get("Google"), Value("https://www.google.com/search?q=$(term.urlEncode)"));

    // The spaces around the host are trimmed, and only the host changes: the path and query of the
    // built-in template remain. Engines not named in the dictionary, such as Bing, keep their own
    // host.
    KPSettings::getInstance().setSearchEngineHosts(Dictionary::create({ { "Google", " search.example.org " } }));
    // The result still contains "$(term.urlEncode)", so text that comes out of a macro is not
    // expanded a second time.
    EXPECT_EQ(
        run->expandMacro("$(s:searchEngines[\"Google\"])"), "https://search.example.org/search?q=$(term.urlEncode)");
    EXPECT_EQ(run->expandMacro("$(s:searchEngines[\"Bing\"])"), "https://www.bing.com/search?q=$(term.urlEncode)");
    // TearDown does not touch this setting, so it is undone here. The checks above use EXPECT,
    // which lets the test reach this line even when one fails.
    KPSettings::getInstance().setSearchEngineHosts(nullptr);
}

// The scope lists the computed names with the stored ones, reads the factory and the time zone, and
// declares the types of its computed and stored names.
TEST_F(SystemVariables, ListingProvidersAndTypes)
{
    auto system = KPSystemActionContext::instance();
    // A stored name sits beside the computed ones, so the listing has to merge both sources.
    system->setValueForVariable("s:kept", 1);
    auto names = system->listVariables();
    EXPECT_TRUE(names->contains("s:kept"));
    EXPECT_TRUE(names->contains("s:x-callback"));
    EXPECT_TRUE(names->contains("s:timeZone"));
    // The type table below must have the same 27 entries, so a new computed name needs its type
    // declared as well.
    EXPECT_EQ(KPSystemVariables::dynamicVariableNames().size(), 27u);

    auto run = makeRun();
    EXPECT_TRUE(run->valueForVariable("s:location").isNil());
    EXPECT_TRUE(run->valueForVariable("s:timeZone").isObject());
    Value factory = run->valueForVariable("s:objectFactory");
    EXPECT_EQ(factory, Value(KPSystemActionContext::instance()->objectFactory()));
    EXPECT_TRUE(run->valueForVariable("s:nothing").isNil());

    auto types = KPSystemVariables::dynamicVariables();
    EXPECT_EQ(types->count(), 27u);
    EXPECT_EQ(types->get("s:clipboard").description(), "Clipboard");
    EXPECT_EQ(types->get("s:browsers").description(), "Map of String->Number");
    auto stored = KPSystemVariables::systemVariables();
    EXPECT_EQ(stored->count(), 6u);
    EXPECT_EQ(stored->get("s:savedParkings").description(), "Array of Location");
}

// "s:location" is the location service's last fix: outside a run, and in runs of actions granted
// location access; other runs see nothing.
TEST_F(SystemVariables, LocationIsTheServicesFixWhereAccessAllows)
{
    Clock::useVirtualTime(Date(700000000));
    auto track = ReplayLocationSource::parseGPX(
        "<gpx><trk><trkseg><trkpt lat=\"52.52\" lon=\"13.405\"><time>1992-03-07T08:26:40Z</time><hdop>2</hdop>"
        "</trkpt></trkseg></trk></gpx>");
    // The track is dereferenced on the next line, so a failed parse has to stop the test here.
    ASSERT_TRUE(track);
    LocationManager::setSource(make<ReplayLocationSource>(*track));
    auto manager = KPLocationManager::locationManager();
    manager->resume();
    // The fix arrives through the run loop, so pending work is drained before the virtual clock
    // moves on by a second. No real time is waited for, and the limit of five rounds turns a
    // missing fix into a failed assertion instead of an endless loop.
    for (int second = 0; second < 5 && !manager->location(); ++second) {
        while (RunLoop::main().runOnce()) { }
        Clock::advance(std::chrono::seconds(1));
    }
    RefPtr<KPLocation> fix = manager->location();
    ASSERT_TRUE(fix);

    // Asked directly, the system context has no run and therefore no action whose access could be
    // checked.
    EXPECT_EQ(KPSystemActionContext::instance()->valueForVariable("s:location"), Value(fix));

    auto run = makeRun();
    auto action = make<KPAction>();
    // The same run is asked three times while its action's grants change, so access must be looked
    // up at each read. No grant and a grant for photos alone both give nil.
    run->setAction(action);
    EXPECT_TRUE(run->valueForVariable("s:location").isNil());
    action->setAccessGranted(Array::create({ Value(int64_t(KPActionAccess::Photos)) }));
    EXPECT_TRUE(run->valueForVariable("s:location").isNil());
    action->setAccessGranted(Array::create({ Value(int64_t(KPActionAccess::Location)) }));
    EXPECT_EQ(run->valueForVariable("s:location"), Value(fix));

    // The manager stops before its source is taken away, and the last loop drains work still
    // queued so that it does not run during a later test.
    manager->suspend();
    LocationManager::setSource(nullptr);
    while (RunLoop::main().runOnce()) { }
}
