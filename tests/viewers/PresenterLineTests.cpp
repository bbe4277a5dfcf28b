/*
 * Checks the short texts and previews that the data presenters give for a value. Most tests fill a
 * table of values with the title and subtitle expected, and a shared helper looks up the presenter
 * by its numeric type and compares both lines. Presenters with setters or static helpers of their
 * own are built directly. The preview tests first install a recording set of editor screens, then
 * preview from the root controller and look at the list request recorded or the text screen
 * presented. Values are built in memory, and expected dates and addresses come from the same
 * helpers as the values.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPDataDescriptor_Data.h"
#include "viewers/KPDataDescriptor_Image.h"
#include "viewers/KPDataDescriptor_Location.h"
#include "viewers/KPDataDescriptor_NamedValue.h"
#include "viewers/KPDataDescriptor_Shortcut.h"
#include "viewers/KPDataDescriptor_HTMLElement.h"
#include "viewers/KPDataDescriptor_Unknown.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "media/MediaItem.h"
#include "model/KPAction.h"
#include "engine/KPTasks.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPAccount.h"
#include "services/KPShortcut.h"
#include "text/AttributedString.h"
#include "utilities/KPAddress.h"
#include "utilities/KPChoice.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactPhone.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/KPGroup.h"
#include "utilities/KPHTMLElement.h"
#include "utilities/KPLocation.h"
#include "utilities/KPMediaQuery.h"
#include "utilities/KPNamedValue.h"
#include "utilities/KPPhotoClassificationResult.h"
#include "utilities/KPURL.h"
#include "utilities/NSDateExtended.h"
#include "utilities/UIImageExtended.h"
#include "utilities/NSStringAttributed.h"
#include "viewers/KPDataDescriptor_Contact.h"
#include "viewers/KPTextViewController.h"
#include "media/MediaItemCollection.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPReminderValueHolder.h"
#include "image/Image.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

// An account whose sign-in state is a plain public field, so a test can switch it between two
// reads without a real sign-in.
class ViewersSignedInAccount final : public KPAccount {
    ORVEX_OBJECT(ViewersSignedInAccount, KPAccount)
public:
    ViewersSignedInAccount() = default;
    bool allowAuthentication() const override { return true; }
    bool authenticated() const override { return m_authenticated; }
    String signedInUser() const override { return m_user; }
    bool m_authenticated { true };
    // Left unset by the tests, so signedInUser() returns a default String and the presenter has to
    // fall back to the bare "Signed in".
    String m_user;
};
ORVEX_DEFINE_CLASS(ViewersSignedInAccount)

namespace {

class PresenterLines : public ViewerTest { };

// One row of a table: the presenter is chosen by type and asked about value, and what names the
// row in a failure. The two text pointers are borrowed, so the strings behind them must live until
// expectLines returns. A temporary made inside the call itself lives long enough.
struct LineCase {
    const char* what;
    int64_t type;
    Value value;
    const char* title; // null: none
    const char* subtitle; // null: none
};

// Looks up the presenter anew for each row and uses EXPECT, not ASSERT, so one wrong row does not
// hide the rows after it.
void expectLines(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        auto presenter = KPDataDescriptor::obtainDataDescriptorForType(c.type);
        // A null pointer is compared with a default String(), while "" is converted like other
        // text. Write nullptr in a row where the presenter returns no line at all.
        EXPECT_EQ(presenter->titleForData(c.value), c.title ? String::fromUTF8(c.title) : String()) << c.what;
        EXPECT_EQ(presenter->subTitleForData(c.value), c.subtitle ? String::fromUTF8(c.subtitle) : String()) << c.what;
    }
}

// Each contact built here gets the same identifier, "C-1", whatever its name. The contact list
// test relies on that: two differently named contacts count as one until one of them is given
// another identifier.
RefPtr<KPContact> contactNamed(const char* first, const char* last, const char* organization)
{
    auto contact = make<KPContact>();
    contact->setContactID("C-1");
    contact->setFirstName(first);
    contact->setLastName(last);
    contact->setOrganization(organization);
    return contact;
}

} // namespace

TEST_F(PresenterLines, TextNumberLinkAndFallback)
{
    auto named = KPURL::create("https://a.example/page");
    named->setName("Home");
    // Holds both keys so the two presenters can be told apart: the type 19 presenter ignores them
    // and counts entries, while the unknown presenter takes "title" in preference to "name".
    auto titled = Dictionary::create({ { Value("name"), Value("By name") }, { Value("title"), Value("By title") } });
    // The text row loses its outer blanks, and its line break turns into the two visible
    // characters backslash and n, which keeps the title on one line. A link shows its address as
    // subtitle when a name has taken the title; a plain link has the address as title and no
    // subtitle.
    expectLines({
        { "two lines of text", 1, Value("  first\nsecond \t"), "first\\nsecond", nullptr },
        { "number", 20, Value(7.5), "7.5", nullptr },
        { "named link", 16, Value(named), "Home", "https://a.example/page" },
        { "plain link", 16, Value(URL::create("https://b.example/")), "https://b.example/", nullptr },
        { "dictionary with name and title", 19, Value(titled), "Map", "2 entry(s)" },
    });
    auto unknown = make<KPDataDescriptor_Unknown>();
    EXPECT_EQ(unknown->titleForData(Value(titled)), String("By title"));
    // An entry offers no title of its own, so its description is shown. Here the line break
    // becomes a space, unlike in the text presenter above.
    EXPECT_EQ(unknown->titleForData(Value(KPDictionaryEntry::entryWithKey("k", "line\nbreak"))), String("{k: line break}"));
    // A missing value and an empty string both leave nothing to preview; a single character is
    // enough.
    EXPECT_FALSE(unknown->canPreviewData(Value(), nullptr));
    EXPECT_FALSE(unknown->canPreviewData(Value(""), nullptr));
    EXPECT_TRUE(unknown->canPreviewData(Value("x"), nullptr));
}

TEST_F(PresenterLines, ContactsGroupsAndPlaces)
{
    auto full = contactNamed("Anne", "Berg", "Acme");
    auto home = KPAddress::addressWithLabel("home", "Main St 1", "Town", "", "1000", "Land");
    auto work = KPAddress::addressWithLabel("work", "Side St 2", "City", "", "2000", "Land");
    // Two addresses are given, but the expected subtitle contains the first one alone. Swapping
    // them here would change the result.
    full->setAddresses(Array::create({ Value(home), Value(work) }));
    full->setPhones(Array::create({ Value(KPContactPhone::phoneWithLabel("mobile", "555 123")) }));
    // The parts are joined with " | " in the order organization, address, phone number. The
    // address text is taken from the address itself, so this test does not depend on how an
    // address is laid out.
    std::string fullSubtitle = "Acme | " + home->composeDescription(false).utf8() + " | 555 123";

    auto group = make<KPGroup>();
    group->setType(4);
    group->setName("Family");

    auto bare = KPLocation::locationWithLatitude(48.5, 9.25, Value(), 0);
    auto named = KPLocation::locationWithLatitude(1, 2, Value(), 0);
    named->setName("Office");
    named->setAddress(home);
    // Coordinates are written with six decimals after "@", so 1 and 2 become "@1.000000,
    // 2.000000". With an address set, they follow it after a space.
    std::string namedSubtitle = home->description().utf8() + " @1.000000, 2.000000";

    // When a contact has no personal name, the organization moves up to the title and is not
    // repeated below. A place without a name does the same with its coordinates. For an address or
    // a phone number the label is the title and the content the subtitle.
    expectLines({
        { "contact with everything", 2, Value(full), "Anne Berg", fullSubtitle.c_str() },
        { "organization only", 2, Value(contactNamed("", "", "Acme")), "Acme", nullptr },
        { "group", 4, Value(group), "Family", "" },
        { "place without name or address", 3, Value(bare), "@48.500000, 9.250000", nullptr },
        { "named place", 3, Value(named), "Office", namedSubtitle.c_str() },
        { "address", 13, Value(home), "home", home->address().utf8().c_str() },
        { "phone", 9, Value(KPContactPhone::phoneWithLabel("mobile", "555 123")), "mobile", "555 123" },
    });

    // A holder whose contact cannot be read says so.
    auto gone = KPValueHolder::holderWithId<KPContactValueHolder>(Value("GONE-7"));
    auto contacts = make<KPDataDescriptor_Contact>();
    // The title is built from the identifier held by the value holder, so it can still be shown
    // when there is no contact to take a name from. The subtitle explains why, and the preview is
    // refused.
    EXPECT_EQ(contacts->titleForData(Value(gone)), String("Contact (ID : GONE-7)"));
    EXPECT_EQ(contacts->subTitleForData(Value(gone)), String("Contacts is either deleted or inaccessible"));
    EXPECT_FALSE(contacts->canPreviewData(Value(gone), nullptr));

    // The same place goes through three states: both flags set, then one cleared, then both
    // cleared. The parts are joined with " | " when both apply, and the last state gives an empty
    // text.
    named->setNotifyWhenArrive(true);
    named->setNotifyWhenLeave(true);
    EXPECT_EQ(KPDataDescriptor_Location::geoFenceTypeDescription(*named), String("Arrive | Leave"));
    named->setNotifyWhenArrive(false);
    EXPECT_EQ(KPDataDescriptor_Location::geoFenceTypeDescription(*named), String("Leave"));
    named->setNotifyWhenLeave(false);
    EXPECT_EQ(KPDataDescriptor_Location::geoFenceTypeDescription(*named), String(""));
}

TEST_F(PresenterLines, ContactListsAndAccessKinds)
{
    auto contacts = make<KPDataDescriptor_Contact>();
    // The second contact has no identifier. It is there for the last of the three lookups below.
    auto list = Array::create({ Value(contactNamed("Anne", "Berg", "")), Value(make<KPContact>()) });
    // Found although the name differs, because both carry "C-1". Membership goes by identifier,
    // not by name.
    EXPECT_TRUE(contacts->array(*list, Value(contactNamed("Other", "Name", ""))));
    auto stranger = contactNamed("Anne", "Berg", "");
    // The opposite case: the name equals that of a listed contact, but the identifier does not, so
    // the stranger is not found.
    stranger->setContactID("C-2");
    EXPECT_FALSE(contacts->array(*list, Value(stranger)));
    // Contacts without an identifier take no part.
    EXPECT_FALSE(contacts->array(*list, Value(make<KPContact>())));

    // Two access lists with no kind in common. The contact presenter accepts the list holding 2
    // and refuses the one holding 0 and 1, while a null list sets no limit.
    auto withoutContacts = Array::create({ Value(0), Value(1) });
    auto withContacts = Array::create({ Value(2) });
    EXPECT_FALSE(contacts->canCreateData(withoutContacts.get()));
    EXPECT_TRUE(contacts->canCreateData(withContacts.get()));
    EXPECT_TRUE(contacts->canCreateData(nullptr));
    auto groups = KPDataDescriptor::obtainDataDescriptorForType(5);
    auto group = make<KPGroup>();
    group->setType(5);
    // Editing a group follows the same access rule as creating a contact: the list with 2 is
    // accepted, the list with 0 and 1 is not.
    EXPECT_FALSE(groups->canEditData(Value(group), withoutContacts.get()));
    EXPECT_TRUE(groups->canEditData(Value(group), withContacts.get()));
    auto images = KPDataDescriptor::obtainDataDescriptorForType(12);
    // For images the answers are the other way round, which shows that each presenter asks for its
    // own kind of access and that holding some access is not enough.
    EXPECT_FALSE(images->canCreateData(withContacts.get()));
    EXPECT_TRUE(images->canCreateData(withoutContacts.get()));
}

TEST_F(PresenterLines, DataSizesAndImages)
{
    // The holder brings its own type and file name, so the title is the file name and the subtitle
    // starts with the MIME type for that type identifier. 2048 bytes divided by 1024 give 2.00 KB.
    auto pdf = KPDataValueHolder::holderWithData(Value(Data::create(std::string(2048, 'p'))), "com.adobe.pdf", "report.pdf");
    // Raw data has neither name nor type, so it is titled "Data" and shows its size alone. Empty
    // data has no subtitle at all, not "0.00 B".
    expectLines({
        { "PDF holder", 22, Value(pdf), "report.pdf", "application/pdf, 2.00 KB" },
        { "raw data", 22, Value(Data::create(std::string(499, 'x'))), "Data", "499.00 B" },
        { "empty data", 22, Value(Data::create()), "Data", nullptr },
    });
    struct Size {
        int64_t bytes;
        const char* text;
    };
    // Units are steps of 1024, but the change to the next unit comes at 500, not at 1024. So 499
    // stays in bytes, while 500 / 1024 = 0.488 is shown as 0.49 KB. In the same way 511999 / 1024
    // rounds to 500.00 KB, and one byte more, 512000, is already 0.49 MB. Each pair of neighbours
    // pins one such border.
    for (auto [bytes, text] : { Size { 1, "1.00 B" }, Size { 499, "499.00 B" }, Size { 500, "0.49 KB" }, Size { 511999, "500.00 KB" },
             Size { 512000, "0.49 MB" }, Size { 524287999, "500.00 MB" }, Size { 524288000, "0.49 GB" } })
        EXPECT_EQ(KPDataDescriptor_Data::formatDataSize(bytes), String(text)) << bytes;
    // Zero gives a null string and not a text with a unit, which agrees with the missing subtitle
    // of empty data above.
    EXPECT_TRUE(KPDataDescriptor_Data::formatDataSize(0).isNull());

    // Large and not square, so the thumbnail checks below mean something: it has to be scaled down
    // from 4000 and also be brought from 4:3 to a square.
    auto large = UIImageExtended::imageWithColor(*Color::create(0, 0, 1), { 4000, 3000 });
    auto images = make<KPDataDescriptor_Image>();
    EXPECT_EQ(images->titleForData(Value(large)), String("Image"));
    EXPECT_EQ(images->subTitleForData(Value(large)), String("4000x3000"));
    auto thumbnail = images->thumbnailForData(Value(large));
    // Stops the test here if there is no thumbnail, since the next lines read its size.
    ASSERT_TRUE(thumbnail);
    EXPECT_LE(thumbnail->size().width, 60);
    EXPECT_EQ(thumbnail->size().width, thumbnail->size().height);
    // A value that gives no image: 0x0 and the warning thumbnail.
    EXPECT_EQ(images->subTitleForData(Value(42)), String("0x0"));
    // The thumbnail must exist even for a number, so a caller has something to draw for a value
    // that is not an image.
    EXPECT_TRUE(images->thumbnailForData(Value(42)));
}

TEST_F(PresenterLines, ModelValues)
{
    auto store = KPActionDataSource::dataSource();
    auto action = KPAction::actionWithUid("viewers-action-1", "Morning", nullptr, 0, nullptr, nullptr, nullptr);
    action->setDescription("Says good morning");
    action->setShortUID("mrn1");
    // The action rows below pass identifiers, not the action itself, so it is put into the data
    // source before the table runs.
    store->addAction(action, nullptr);
    // Read back from the action instead of repeating the literal, so the row uses the short
    // identifier the action really has after being added.
    String shortUID = action->shortUID();

    // The title is the file name without its leading number and its extension:
    // "856-lightning-bolt-selected.png" gives "lightning-bolt-selected". Colours left null are
    // shown as "Auto" and "Clear".
    auto icon = KPCustomActionIcon::iconWithFileName("856-lightning-bolt-selected.png", nullptr, nullptr);
    // Colours that are set appear as hexadecimal RGB in argument order: white gives FFFFFF, then
    // black gives 000000.
    auto colored = KPCustomActionIcon::iconWithFileName("769-male.png", Color::create(1, 1, 1), Color::create(0, 0, 0));

    auto choice = make<KPChoice>();
    choice->setName("Red");
    choice->setValue(Value("#f00"));

    auto account = make<ViewersSignedInAccount>();
    account->setDisplayName("Cloud");

    // An identifier that matches no action is still shown as the title, so the reader can see
    // which reference is broken. The last two rows differ in the account class: the plain account
    // has no sign-in state to report and therefore no subtitle.
    expectLines({
        { "action by identifier", 6, Value(action->uid()), "Morning", "Says good morning" },
        { "action by short identifier", 6, Value(shortUID), "Morning", "Says good morning" },
        { "unknown reference", 6, Value("nothing-here"), "nothing-here", "No action found" },
        { "choice", 35, Value(choice), "Red", "#f00" },
        { "glyph icon", 27, Value(icon), "lightning-bolt-selected", "Auto, Clear" },
        { "coloured glyph icon", 27, Value(colored), "male", "FFFFFF, 000000" },
        { "signed-in account without user", 33, Value(account), "Cloud", "Signed in" },
        { "account without sign-in", 33, Value(KPAccount::accountWithId("acc-1", "Plain", String(), nullptr)), "Plain", nullptr },
    });
    // The same account object is read again after the change, so the presenter must ask it for its
    // state each time and not keep the earlier answer.
    account->m_authenticated = false;
    EXPECT_EQ(KPDataDescriptor::obtainDataDescriptorForType(33)->subTitleForData(Value(account)), String("Not signed in"));
}

TEST_F(PresenterLines, NamedValuesAndTheirTitleBlock)
{
    auto presenter = make<KPDataDescriptor_NamedValue>();
    // Without further settings the title ends in " = ", because the value follows separately as
    // the subtitle.
    EXPECT_EQ(presenter->titleForData(Value(KPNamedValue::valueWithName("count", "3"))), String("count = "));
    EXPECT_EQ(presenter->subTitleForData(Value(KPNamedValue::valueWithName("count", "3"))), String("3"));
    // Both settings stay on this presenter. The default name replaces an empty name, and the
    // result takes the place of %@ in the format, so "" becomes "Set output".
    presenter->setDefaultName("output");
    presenter->setTitleFormat("Set %@");
    EXPECT_EQ(presenter->titleForData(Value(KPNamedValue::valueWithName("", "3"))), String("Set output"));

    // The expected markup is put together from the same tag helpers the program offers, so the
    // cases check which parts appear and in what order, not how a tag is written.
    struct Case {
        const char* name;
        const char* defaultType;
        std::string markup;
    };
    // A name can carry its type after "::", so "total::Number" yields the variable "total" and the
    // type "Number". Without one, the default type is used if there is any; with neither, the type
    // part is left out together with its colons. An empty name becomes "output".
    const Case cases[] = {
        { "total::Number", "", NSStringAttributed::taggedVariable(Value("total")).utf8() + ":: " + NSStringAttributed::taggedType(Value("Number")).utf8() + " =" },
        { "total", "", NSStringAttributed::taggedVariable(Value("total")).utf8() + " =" },
        { "", "", NSStringAttributed::taggedVariable(Value("output")).utf8() + " =" },
        { "total", "Text", NSStringAttributed::taggedVariable(Value("total")).utf8() + ":: " + NSStringAttributed::taggedType(Value("Text")).utf8() + " =" },
    };
    for (const Case& c : cases) {
        auto value = KPNamedValue::valueWithName(c.name, "");
        EXPECT_EQ(KPDataDescriptor_NamedValue::formatTitleMarkup(*value, "output", c.defaultType).utf8(), c.markup) << c.name;
    }
    // The created formatter must be set before the styled title is asked for.
    presenter->setFormatAttributedTitle(KPDataDescriptor_NamedValue::createFormatAttributedTitleForVariable("output", ""));
    auto styled = presenter->attributedTitleForData(Value(KPNamedValue::valueWithName("total", "")));
    ASSERT_TRUE(styled);
    // The styled title's plain text no longer contains the tags, just the characters a reader
    // sees.
    EXPECT_EQ(styled->string(), String("total ="));
}

TEST_F(PresenterLines, ShortcutArguments)
{
    auto shortcut = make<KPShortcut>();
    shortcut->setName("Greet");
    shortcut->setLaunchInBackground(true);
    // Arguments are shown in array order as name=value pairs joined with "&", here "to=Anne&n=2"
    // after the sign for a background launch.
    shortcut->setArguments(Array::create({ Value(KPNamedValue::valueWithName("to", "Anne")), Value(KPNamedValue::valueWithName("n", "2")) }));
    expectLines({ { "background shortcut", 34, Value(shortcut), "Greet", "⇉ to=Anne&n=2" } });
    String styled = KPDataDescriptor_Shortcut::styledSubTitleMarkup(*shortcut);
    // Checks the beginning alone: the background tag comes first, followed by the first argument
    // with its name and value in separate tags.
    EXPECT_TRUE(styled.utf8().starts_with("<tag> B </tag> <var>to</var>=<text>Anne</text>")) << styled.utf8();

    auto plain = make<KPShortcut>();
    plain->setXCallbackURL(true);
    plain->setPromptToLaunch(true);
    // With no arguments the plain text is empty, while the styled line says so in words after the
    // tags. The X tag comes before the P tag when both flags are set.
    EXPECT_EQ(KPDataDescriptor_Shortcut::argumentText(*plain), String(""));
    EXPECT_EQ(KPDataDescriptor_Shortcut::styledSubTitleMarkup(*plain), String("<tag> X </tag> <tag> P </tag> <i>no arguments</i>"));
}

TEST_F(PresenterLines, CollectionsCalendarItemsMediaFeedsAndElements)
{
    auto event = make<CalendarEvent>();
    event->setTitle("Trip");
    event->setTimeZone("UTC");
    event->setAllDay(true);
    event->setStartDate(OrvexTest::utc(2026, 3, 1));
    event->setEndDate(OrvexTest::utc(2026, 3, 2));
    // Both ends are formatted with the program's own date helper, so the test fixes the "All Day:
    // " prefix and the dash between the dates without depending on one date format.
    std::string allDay = "All Day: " + NSDateExtended::descriptionWithFormat(OrvexTest::utc(2026, 3, 1), "%s").utf8() + " - "
        + NSDateExtended::descriptionWithFormat(OrvexTest::utc(2026, 3, 2), "%s").utf8();
    auto meeting = make<CalendarEvent>();
    meeting->setTitle("Meeting");
    meeting->setStartDate(OrvexTest::utc(2026, 3, 1, 9));
    meeting->setEndDate(OrvexTest::utc(2026, 3, 1, 10));
    // Timed events use another format, "%s,s", and have no prefix, so a timed event taken for an
    // all-day one fails here.
    std::string timed = NSDateExtended::descriptionWithFormat(OrvexTest::utc(2026, 3, 1, 9), "%s,s").utf8() + " - "
        + NSDateExtended::descriptionWithFormat(OrvexTest::utc(2026, 3, 1, 10), "%s,s").utf8();

    auto reminder = make<CalendarReminder>();
    reminder->setTitle("Call");
    // With no due date set, the subtitle begins directly with the priority part and keeps its
    // leading space, as the expected " Priority: High" shows.
    reminder->setPriority(1);

    MediaItem::Fields fields;
    fields.persistentID = 11;
    fields.title = "Song";
    fields.artist = "Band";
    auto song = MediaItem::create(std::move(fields));

    auto query = make<KPMediaQuery>();
    // Query type 0 is titled as 'Albums', and each filter entry is written as name='value' after
    // "where".
    query->setMediaQueryType(0);
    query->setFilter(Dictionary::create({ { Value("artist"), Value("Band") } }));

    // Gets no label on purpose, so the title has to fall back to "<UNCLASSIFIED>".
    auto result = make<KPPhotoClassificationResult>();

    auto element = make<KPHTMLElement>();
    element->setTagName("p");
    // The blanks and the tab around the markup must not reach the title.
    element->setRaw("  <p>Hi</p>\t");

    expectLines({
        { "array of three", 17, Value(Array::create({ Value(1), Value(2), Value(3) })), "Array", "3 element(s)" },
        { "all-day event", 7, Value(event), "Trip", allDay.c_str() },
        { "timed event", 7, Value(meeting), "Meeting", timed.c_str() },
        { "reminder of priority 1 without due date", 8, Value(reminder), "Call", " Priority: High" },
        { "song with title and artist", 14, Value(song), "Song", "Band" },
        { "albums by artist", 25, Value(query), "Media Query for 'Albums'", "where artist='Band'" },
        { "classification without label", 30, Value(result), "<UNCLASSIFIED>", nullptr },
        { "HTML element", 28, Value(element), "<p>Hi</p>", nullptr },
    });

    // A query without a filter has no subtitle, and no "where" with nothing after it.
    auto empty = make<KPMediaQuery>();
    EXPECT_TRUE(KPDataDescriptor::obtainDataDescriptorForType(25)->subTitleForData(Value(empty)).isNull());
}

TEST_F(PresenterLines, HTMLElementPartsInKeyOrder)
{
    // A text child is needed for the "First Text Child" part of the element below.
    auto text = make<KPHTMLElement>();
    text->setTagName("text");
    text->setContent("Hi");
    auto element = make<KPHTMLElement>();
    element->setTagName("p");
    element->setRaw("<p class=\"x\">Hi</p>");
    // Just four fields are set on the element, yet seven parts are expected: "First Text Child",
    // "Inner HTML" and "Text" are worked out from the others.
    element->setAttributes(Dictionary::create({ { Value("class"), Value("x") } }));
    element->setChildren(Array::create({ Value(text) }));
    auto parts = KPDataDescriptor_HTMLElement::previewParts(*element);
    std::vector<std::string> keys;
    for (const Value& part : parts->items())
        keys.push_back(part.as<KPDictionaryEntry>()->key().description().utf8());
    // The comparison covers order as well as content, so the parts must come out sorted by key.
    EXPECT_EQ(keys, (std::vector<std::string> { "Attributes", "Children", "First Text Child", "Inner HTML", "Raw", "Tag Name", "Text" }));

    // Only a tag name: that one part goes straight to the text presenter.
    auto screens = make<RecordingEditorScreens>();
    // Installed before the preview, so that a list opened by mistake would be recorded and fail
    // the check for an empty record below.
    KPValueEditorScreens::install(screens);
    auto bare = make<KPHTMLElement>();
    bare->setTagName("br");
    KPDataDescriptor::obtainDataDescriptorForType(28)->previewData(Value(bare), String(), &root());
    // Lets the pending work finish before the presented controller is looked at.
    drain();
    EXPECT_TRUE(screens->lists.empty());
    ASSERT_TRUE(root().presentedViewController());
    // The text screen is the first child of the presented controller, and its title is "View "
    // followed by the key of the single part.
    EXPECT_EQ(root().presentedViewController()->childViewControllers().front()->title(), String("View Tag Name"));
}

// Composite values open the read-only list, under "<name>|<kind>" when named, with every access granted
// and "Resume" to go on; simple ones open the read-only text screen.
TEST_F(PresenterLines, CompositeValuesPreviewAsReadOnlyLists)
{
    auto screens = make<RecordingEditorScreens>();
    KPValueEditorScreens::install(screens);
    // The keys (or descriptions) of the elements of the last list opened.
    auto lastList = [&] {
        std::vector<std::string> keys;
        // Stays empty when the list is no array, so the comparison fails with a readable
        // difference.
        if (auto* list = screens->lists.back().list.asArray()) {
            for (const Value& element : list->items()) {
                auto* entry = element.as<KPDictionaryEntry>();
                // Parts and map entries are listed by key, plain elements by their description, so
                // one helper serves both kinds of list.
                keys.push_back(entry ? entry->key().description().utf8() : element.description().utf8());
            }
        }
        return keys;
    };
    // Checks the most recent request, so it must be called right after the preview it belongs to.
    // An ASSERT in here leaves the lambda, not the test.
    auto expectReadOnly = [&](const char* title) {
        ASSERT_FALSE(screens->lists.empty());
        const KPListEditorRequest& request = screens->lists.back();
        EXPECT_EQ(request.title, String(title));
        EXPECT_TRUE(request.readOnly) << title;
        EXPECT_EQ(request.doneButtonTitle, String("Resume")) << title;
        EXPECT_EQ(request.dataType, 0) << title;
        EXPECT_FALSE(request.presentModal) << title;
        ASSERT_TRUE(request.accessGranted) << title;
        EXPECT_TRUE(request.accessGranted->isEqual(*KPAction::accessAll())) << title;
    };

    auto arrays = KPDataDescriptor::obtainDataDescriptorForType(17);
    auto three = Array::create({ Value(1), Value(2), Value(3) });
    // An empty access list is enough to preview an array.
    EXPECT_TRUE(arrays->canPreviewData(Value(three), Array::create().get()));
    arrays->previewData(Value(three), "numbers", &root());
    expectReadOnly("numbers|Array");
    EXPECT_EQ(lastList(), (std::vector<std::string> { "1", "2", "3" }));
    // With no name given, the title is the kind alone, without the "|".
    arrays->previewData(Value(three), String(), &root());
    expectReadOnly("Array");

    auto maps = KPDataDescriptor::obtainDataDescriptorForType(19);
    // The keys are put in out of order, so the sorted list expected below cannot come about by
    // chance.
    auto map = Dictionary::create({ { Value("zeta"), Value(1) }, { Value("alpha"), Value(2) }, { Value("mid"), Value(3) } });
    maps->previewData(Value(map), "settings", &root());
    expectReadOnly("settings|Map");
    EXPECT_EQ(lastList(), (std::vector<std::string> { "alpha", "mid", "zeta" }));

    auto item = make<KPFeedItem>();
    item->setTitle("Launch");
    item->setSummary("<p>It <b>flew</b>.</p>");
    item->setLink("https://news.example.com/launch");
    auto feeds = KPDataDescriptor::obtainDataDescriptorForType(15);
    feeds->previewData(Value(item), String(), &root());
    // A feed item opened without a name uses its own title line, not the name of its kind.
    expectReadOnly(feeds->titleForData(Value(item)).utf8().c_str());
    // Unlike the parts of a map, these are not sorted: the summary comes before the link.
    EXPECT_EQ(lastList(), (std::vector<std::string> { "Summary", "Link" }));
    auto* parts = screens->lists.back().list.asArray();
    String summary = parts->at(0).as<KPDictionaryEntry>()->value().string();
    // The summary part starts with the item's title in capitals and a blank line, then the text
    // with its HTML tags removed.
    EXPECT_TRUE(summary.startsWith("LAUNCH\n\nIt flew")) << summary.utf8();
    // The link was set as text but must arrive as a URL object, not as a string.
    ASSERT_TRUE(parts->at(1).as<KPDictionaryEntry>()->value().as<URL>());
    EXPECT_EQ(parts->at(1).as<KPDictionaryEntry>()->value().as<URL>()->absoluteString(), String("https://news.example.com/launch"));

    // A collection opens its items as the array preview; an empty one cannot be previewed.
    MediaItem::Fields first;
    first.persistentID = 21;
    first.title = "One";
    MediaItem::Fields second;
    second.persistentID = 22;
    second.title = "Two";
    auto album = MediaItemCollection::create({ MediaItem::create(std::move(first)), MediaItem::create(std::move(second)) }, MediaGrouping::Album, 7);
    auto collections = KPDataDescriptor::obtainDataDescriptorForType(26);
    EXPECT_TRUE(collections->canPreviewData(Value(album), nullptr));
    EXPECT_FALSE(collections->canPreviewData(Value(MediaItemCollection::create({}, MediaGrouping::Album, 8)), nullptr));
    // Remembered because earlier previews already left requests in the record; exactly one more
    // must be added.
    size_t opened = screens->lists.size();
    collections->previewData(Value(album), String(), &root());
    ASSERT_EQ(screens->lists.size(), opened + 1);
    // The items are handed on as an array, so the title is "Array" and the collection's own kind
    // does not appear.
    expectReadOnly("Array");
    ASSERT_EQ(screens->lists.back().list.asArray()->count(), 2u);
    EXPECT_TRUE(screens->lists.back().list.asArray()->at(0).as<MediaItem>());

    // A reminder is read in the text screen.
    auto reminder = make<CalendarReminder>();
    reminder->setTitle("Call");
    reminder->setPriority(1);
    KPDataDescriptor::obtainDataDescriptorForType(8)->previewData(Value(reminder), String(), &root());
    drain();
    ASSERT_TRUE(root().presentedViewController());
    auto text = Value(root().presentedViewController()->childViewControllers().front()).asRef<KPTextViewController>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->title(), String("View Reminder"));
    EXPECT_TRUE(text->readOnly());
    // The whole text must equal the detailed description; the next check makes sure that this
    // description really includes the priority. find gives -1 when nothing is found.
    EXPECT_EQ(text->text(), KPReminderValueHolder::detailedDescription(reminder.get()));
    EXPECT_NE(text->text().find("Priority: High"), -1) << text->text().utf8();
}
