/*
 * Checks how a value becomes a type number, how that number becomes a presenter, and how the proxy
 * around the presenter treats values that do not fit. The tests follow that path: the number for
 * each kind of value, the presenter class and name for a number, then the proxy's gatekeeping and
 * its passing on of settings. The remaining tests cover work built on top of this: splitting parts
 * into title and subtitle, titling dictionary entries through their value's presenter, and
 * previewing a list.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPDataDescriptor_Contact.h"
#include "viewers/KPDataDescriptor_Data_QuickLook.h"
#include "viewers/KPDataDescriptor_DictionaryEntry.h"
#include "viewers/KPDataDescriptor_Unknown.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "glance/KPGlance.h"
#include "media/MediaItem.h"
#include "media/MediaItemCollection.h"
#include "model/KPAction.h"
#include "model/KPCustomActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPAccount.h"
#include "services/KPShortcut.h"
#include "utilities/KPAddress.h"
#include "utilities/KPChoice.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactEmail.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactURL.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPGroup.h"
#include "utilities/KPHTMLElement.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include "utilities/KPMediaItemValueHolder.h"
#include "utilities/KPMediaQuery.h"
#include "utilities/KPNamedValue.h"
#include "utilities/KPPhotoClassificationResult.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

namespace {

class DataDescriptorTypes : public ViewerTest { };

// The identifier is derived from title, artist and album run together without a separator, so
// songs that must differ need different joined texts. With the default arguments the title alone
// decides it.
RefPtr<MediaItem> songNamed(const char* title, const char* artist = "", const char* album = "")
{
    MediaItem::Fields fields;
    fields.persistentID = MediaItem::persistentIDFor("viewers", String(title) + artist + album);
    fields.title = title;
    fields.artist = artist;
    fields.albumTitle = album;
    return MediaItem::create(std::move(fields));
}

// A group is numbered by its own type and not by its class: a group set to 4 must test as 4, and
// one set to 5 as 5.
RefPtr<KPGroup> groupOfType(int64_t type)
{
    auto group = make<KPGroup>();
    group->setType(type);
    return group;
}

// Both variants hold the same bytes and the same type identifier, so the quick look flag alone
// must account for the number changing from 22 to 23.
RefPtr<KPDataValueHolder> dataHolder(bool quickLook)
{
    auto holder = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("abc"))), "public.plain-text");
    holder->setQuickLook(quickLook);
    return holder;
}

} // namespace

TEST_F(DataDescriptorTypes, TypeTestGivesEachKindItsNumber)
{
    // The content is no image, yet 12 is expected for this path, so the type cannot depend on a
    // successful decode.
    String imageFile = documentFile("photo.png", "not decoded here");
    String otherFile = documentFile("notes.txt", "notes");
    // The data folder exists on disk but is no file, so its path counts as ordinary text (1), just
    // like a path that leads nowhere.
    String folder = String::fromUTF8((dataRoot()).string());
    auto image = UIImageExtended::imageWithColor(*Color::create(1, 0, 0), { 4, 4 });
    auto song = songNamed("Song");
    auto collection = MediaItemCollection::create({ song }, MediaGrouping::Album, 7);
    auto element = make<KPHTMLElement>();
    element->setTagName("p");

    struct Case {
        const char* what;
        Value value;
        int64_t type;
    };
    // Each row stands by itself, so the order does not matter. Apart from the quick look case, a
    // holder shares the number of what it holds. Text is split by what it names: an image file
    // gives 12, another file in the system's folders 23, and other text 1. Nil, null and an object
    // of an unlisted class all give 0.
    const Case cases[] = {
        { "location", Value(KPLocation::locationWithLatitude(1, 2, Value(), 0)), 3 },
        { "contact", Value(make<KPContact>()), 2 },
        { "contact holder", Value(KPValueHolder::holderWithId<KPContactValueHolder>(Value("C1"))), 2 },
        { "phone group", Value(groupOfType(4)), 4 },
        { "e-mail group", Value(groupOfType(5)), 5 },
        { "action", Value(make<KPAction>()), 6 },
        { "event", Value(make<CalendarEvent>()), 7 },
        { "event holder", Value(KPValueHolder::holderWithId<KPEventValueHolder>(Value("E1"))), 7 },
        { "reminder", Value(make<CalendarReminder>()), 8 },
        { "reminder holder", Value(KPValueHolder::holderWithId<KPReminderValueHolder>(Value("R1"))), 8 },
        { "phone", Value(KPContactPhone::phoneWithLabel("home", "123")), 9 },
        { "e-mail", Value(KPContactEmail::emailWithLabel("home", "a@b.c")), 10 },
        { "contact link", Value(KPContactURL::urlWithLabel("home", "https://a.example")), 11 },
        { "image", Value(image), 12 },
        { "image holder", Value(KPImageValueHolder::holderWithImage(image)), 12 },
        { "choice", Value(make<KPChoice>()), 35 },
        { "address", Value(KPAddress::addressWithLabel("home", "Main St 1", "Town", "", "1000", "Land")), 13 },
        { "media item", Value(song), 14 },
        { "media item holder", Value(KPMediaItemValueHolder::holderWithMediaItem(song)), 14 },
        { "collection", Value(collection), 26 },
        { "collection holder", Value(KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(collection)), 26 },
        { "feed item", Value(make<KPFeedItem>()), 15 },
        { "text naming an image file", Value(imageFile), 12 },
        { "text naming another file", Value(otherFile), 23 },
        { "text naming a folder", Value(folder), 1 },
        { "text naming no file", Value(String::fromUTF8((dataRoot() / "missing.png").string())), 1 },
        { "text naming a file outside the system's folders", Value("/etc/hostname"), 1 },
        { "plain text", Value("hello"), 1 },
        { "named link", Value(KPURL::create("https://a.example/x")), 16 },
        { "link", Value(URL::create("https://a.example/x")), 16 },
        { "link holder", Value(KPURLValueHolder::holderWithUrl(*URL::create("https://a.example"), "A")), 16 },
        { "array", Value(Array::create({ Value(1) })), 17 },
        { "dictionary entry", Value(KPDictionaryEntry::entryWithKey("k", "v")), 18 },
        { "dictionary", Value(Dictionary::create()), 19 },
        { "number", Value(5), 20 },
        { "flag", Value(true), 20 },
        { "date", Value(Date(1000)), 21 },
        { "raw data", Value(Data::create(std::string_view("xyz"))), 22 },
        { "data holder", Value(dataHolder(false)), 22 },
        { "data holder for quick look", Value(dataHolder(true)), 23 },
        { "named value", Value(KPNamedValue::valueWithName("a", "b")), 24 },
        { "media query", Value(make<KPMediaQuery>()), 25 },
        { "icon", Value(KPCustomActionIcon::iconWithFileName("856-lightning-bolt-selected.png", nullptr, nullptr)), 27 },
        { "HTML element", Value(element), 28 },
        { "glance", Value(make<KPGlance>()), 29 },
        { "classification", Value(make<KPPhotoClassificationResult>()), 30 },
        { "account", Value(make<KPAccount>()), 33 },
        { "shortcut", Value(make<KPShortcut>()), 34 },
        { "nil", Value(), 0 },
        { "null", Value::null(), 0 },
        { "another object", Value(make<KPDataDescriptor>()), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPDataDescriptor::dataDescriptorTypeForData(c.value), c.type) << c.what;
}

// Class and name are looked up independently: 18 has a name but falls back to the Unknown
// presenter, while 23 has a presenter of its own but no name. Numbers such as -1 and 99 get the
// fallback instead of a null result.
TEST_F(DataDescriptorTypes, PresentersByNumberWithTheirNames)
{
    struct Case {
        int64_t type;
        const char* presenterClass;
        const char* name;
    };
    const Case cases[] = {
        { 0, "KPDataDescriptor_Unknown", "Autodetect" },
        { 18, "KPDataDescriptor_Unknown", "Dictionary Entry" },
        { 36, "KPDataDescriptor_Unknown", nullptr },
        { -1, "KPDataDescriptor_Unknown", nullptr },
        { 1, "KPDataDescriptor_Text", "Text" },
        { 5, "KPDataDescriptor_Group", "Group (Email Addresses)" },
        { 12, "KPDataDescriptor_Image", "Photo" },
        { 22, "KPDataDescriptor_Data", "Data" },
        { 23, "KPDataDescriptor_Data_QuickLook", nullptr },
        { 27, "KPDataDescriptor_ActionIcon", "Icon" },
        { 35, "KPDataDescriptor_Choice", "Choice" },
        { 99, "KPDataDescriptor_Unknown", nullptr },
    };
    for (const Case& c : cases) {
        auto presenter = KPDataDescriptor::obtainDataDescriptorForType(c.type);
        // The call hands back a proxy, so the wrapped presenter has to be fetched before its class
        // can be checked. ASSERT is needed because the next lines dereference the proxy.
        auto* proxy = Value(presenter).as<KPDataDescriptorProxy>();
        ASSERT_TRUE(proxy) << c.type;
        EXPECT_EQ(Value(proxy->dataDescriptor()).className(), String(c.presenterClass)) << c.type;
        // The requested number survives the fallback: asking for 99 yields a proxy around an
        // Unknown presenter that still answers 99.
        EXPECT_EQ(presenter->dataType(), c.type) << c.type;
        EXPECT_EQ(KPDataDescriptor::dataDescriptorTypeName(c.type), c.name ? String(c.name) : String()) << c.type;
    }
    // A new pair on every call.
    EXPECT_NE(KPDataDescriptor::obtainDataDescriptorForType(1), KPDataDescriptor::obtainDataDescriptorForType(1));
}

// The text tests as 1 while the presenter was requested with 2, so the proxy answers by itself: an
// error title, a null subtitle, no thumbnail, and a refusal to preview or edit.
TEST_F(DataDescriptorTypes, ProxyKeepsValuesOfOtherKindsAwayFromThePresenter)
{
    auto contacts = KPDataDescriptor::obtainDataDescriptorForType(2);
    EXPECT_EQ(contacts->titleForData(Value("Anne")), String("<ERROR: element is not a Contact>"));
    EXPECT_TRUE(contacts->subTitleForData(Value("Anne")).isNull());
    EXPECT_FALSE(contacts->thumbnailForData(Value("Anne")));
    EXPECT_FALSE(contacts->canPreviewData(Value("Anne"), nullptr));
    EXPECT_FALSE(contacts->canEditData(Value("Anne"), nullptr));

    // With a number no value tests as, every title is the error title without a type name.
    EXPECT_EQ(KPDataDescriptor::obtainDataDescriptorForType(36)->titleForData(Value("x")), String("<ERROR: element is not a (null)>"));
    // The fallback of 18 takes dictionary entries only.
    auto entries = KPDataDescriptor::obtainDataDescriptorForType(18);
    // Number 18 shares the Unknown presenter with 0 and 36, so accepting an entry and refusing
    // text depends on the number given, not on the class underneath.
    EXPECT_TRUE(entries->checkDataType(Value(KPDictionaryEntry::entryWithKey("k", "v"))));
    EXPECT_FALSE(entries->checkDataType(Value("v")));
}

TEST_F(DataDescriptorTypes, ProxyPassesSettingsAndKeysToThePresenter)
{
    auto delegate = make<RecordingDelegate>();
    auto presenter = KPDataDescriptor::obtainDataDescriptorForType(1);
    auto* proxy = Value(presenter).as<KPDataDescriptorProxy>();
    presenter->setDelegate(delegate.get());
    presenter->setDataDescriptorTypeName("Note");
    // Reading from the wrapped presenter, not from the proxy, proves that the setters reached it.
    EXPECT_EQ(proxy->dataDescriptor()->delegate(), delegate.get());
    EXPECT_EQ(proxy->dataDescriptor()->dataDescriptorTypeName(), String("Note"));
    // The addresses are compared, so the presenter must return the registered class object itself.
    EXPECT_EQ(&presenter->dataClass(), ClassInfo::named("NSString"));

    Value(presenter).setValueForKey(Value("Memo"), "dataDescriptorTypeName");
    EXPECT_EQ(Value(presenter).valueForKey("dataDescriptorTypeName"), Value("Memo"));
}

// The first part becomes the title and the others are joined into one subtitle, so the result has
// at most two elements. One part leaves the subtitle element out and no parts give an empty array,
// so the count must be checked before index 1 is read. Without a separator argument the parts are
// joined by a space.
TEST_F(DataDescriptorTypes, ComposedTitleAndSubtitle)
{
    auto three = KPDataDescriptor::composeTitleAndSubTitle(*Array::create({ Value("a"), Value("b"), Value("c") }), " | ");
    ASSERT_EQ(three->count(), 2u);
    EXPECT_EQ(three->at(0), Value("a"));
    EXPECT_EQ(three->at(1), Value("b | c"));
    EXPECT_EQ(KPDataDescriptor::composeTitleAndSubTitle(*Array::create({ Value("a") }))->count(), 1u);
    EXPECT_EQ(KPDataDescriptor::composeTitleAndSubTitle(*Array::create())->count(), 0u);
    EXPECT_EQ(KPDataDescriptor::composeTitleAndSubTitle(*Array::create({ Value("a"), Value("b"), Value("c") }))->at(1), Value("b c"));
}

TEST_F(DataDescriptorTypes, DictionaryEntryTitlesThroughItsValuesPresenter)
{
    // Both values below test as 16, one as a KPURL and one as a URL, so the presenter chosen for
    // the first entry also fits the second.
    auto entries = make<KPDataDescriptor_DictionaryEntry>();
    auto link = KPURL::create("https://a.example/page");
    link->setName("Home");
    Value named(KPDictionaryEntry::entryWithKey("start", Value(link)));
    // The first value decides the presenter (links); the link's subtitle makes the keyed title.
    EXPECT_EQ(entries->titleForData(named), String("\"start\" = Home"));
    EXPECT_EQ(entries->subTitleForData(named), String("https://a.example/page"));
    // A plain link has no subtitle: the key, with the link as second line.
    Value plain(KPDictionaryEntry::entryWithKey("next", Value(URL::create("https://b.example"))));
    EXPECT_EQ(entries->titleForData(plain), String("next"));
    EXPECT_EQ(entries->subTitleForData(plain), String("https://b.example"));
}

TEST_F(DataDescriptorTypes, PreviewListOfOneEntryOrOfSeveral)
{
    // Takes the place of the real editor screens, so that opening a list is recorded with its
    // arguments and can be examined afterwards.
    auto screens = make<RecordingEditorScreens>();
    KPValueEditorScreens::install(screens);
    auto base = make<KPDataDescriptor>();

    base->previewList(*Array::create(), &root(), "Nothing");
    EXPECT_TRUE(screens->opened.empty());
    EXPECT_FALSE(root().presentedViewController());

    // One entry: its value by its own presenter, titled with the key as type name.
    base->previewList(*Array::create({ Value(KPDictionaryEntry::entryWithKey("Greeting", "Hello")) }), &root(), "Ignored");
    drain();
    ASSERT_TRUE(root().presentedViewController());
    // The presented controller is a container, so the viewer is taken from its first child. Its
    // title is "View " plus the entry's key, and the title passed to the call does not appear.
    EXPECT_EQ(root().presentedViewController()->childViewControllers().front()->title(), String("View Greeting"));
    root().dismissViewController(false);
    drain();

    // Two values take the other path, through the installed editor screens. Their kinds differ (1
    // for the text, 20 for the number), and the list opens with type 0, the number named
    // Autodetect.
    base->previewList(*Array::create({ Value("a"), Value(2) }), &root(), "Parts");
    ASSERT_EQ(screens->lists.size(), 1u);
    EXPECT_EQ(screens->lists[0].title, String("Parts"));
    EXPECT_EQ(screens->lists[0].doneButtonTitle, String("Resume"));
    EXPECT_EQ(screens->lists[0].dataType, 0);
    EXPECT_TRUE(screens->lists[0].readOnly);
    ASSERT_TRUE(screens->lists[0].accessGranted);
    // Only the sizes are compared, so this shows how many access entries the list was given, not
    // which ones.
    EXPECT_EQ(screens->lists[0].accessGranted->count(), KPAction::accessAll()->count());
}
