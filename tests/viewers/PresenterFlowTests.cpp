/*
 * Takes the value presenters through whole flows: create, edit, preview and cancel, with the
 * results read from a recording delegate. A presenter is obtained by type number as a proxy and
 * given the delegate; it then opens a screen, and the test types into that screen and saves or
 * leaves it. Where a test needs the concrete presenter, it unwraps the proxy or makes the
 * presenter directly. Time is virtual, so the waits after a save or a push let transitions finish
 * without real delay. Reports pile up in the delegate within a test, which is why later checks
 * look at the last entry or at an unchanged count.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPDataDescriptor_Choice.h"
#include "viewers/KPDataDescriptor_Data_QuickLook.h"
#include "viewers/KPDataDescriptor_Group.h"
#include "viewers/KPDataDescriptor_Image.h"
#include "viewers/KPDataDescriptor_Number.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPTextViewController.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPContactPickerViewController.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "privacy/PrivacyAccess.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "model/KPCustomActionIcon.h"
#include "ui/SegmentedControl.h"
#include "fs/FileSystem.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPFilePreviewController.h"
#include "support/VirtualClock.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/BarButtonItem.h"
#include "ui/TextView.h"
#include "utilities/KPChoice.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPGroup.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/KPURL.h"
#include "utilities/UIImageExtended.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

namespace {

// The clock belongs to the fixture, so each test starts again at the same moment.
class PresenterFlows : public ViewerTest {
protected:
    OrvexTest::VirtualClock m_clock { Date(800000000) };
};

// Counts the direct entries of the folder, without descending into subfolders. The folder has to
// exist, because the directory iterator throws otherwise. Callers compare the count with an
// earlier one, so files that were there before do no harm.
size_t temporaryFileCount()
{
    std::filesystem::path folder(KPActionDataSource::temporaryFolder(true).utf8());
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

TEST_F(PresenterFlows, NumberEditorReadsTheNumberATextStartsWithExactly)
{
    auto delegate = make<RecordingDelegate>();
    auto numbers = KPDataDescriptor::obtainDataDescriptorForType(20);
    numbers->setDelegate(delegate.get());

    // Letters are no number: they make 0, without a question.
    numbers->createData(&root());
    drain();
    auto screen = Value(presentedScreen()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), String("New Number"));
    // No leading number can be read from this text, so the save goes through with 0 and raises no
    // alert.
    screen->edtText()->setText("twelve");
    screen->doSave();
    later(0.6);
    EXPECT_TRUE(presenter->presentedAlerts().empty());
    ASSERT_EQ(delegate->reports, (std::vector<std::string> { "created 0" }));
    EXPECT_FALSE(root().presentedViewController());

    numbers->createData(&root());
    drain();
    screen = Value(presentedScreen()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold. A detour through
    // float would report 16777216.
    screen->edtText()->setText("16777217");
    screen->doSave();
    later(0.6);
    EXPECT_EQ(delegate->reports.back(), "created 16777217");
    EXPECT_TRUE(delegate->values.back().isInteger());

    // An edit of 5 to 7.5 reports the number at the index.
    numbers->editData(Value(5), 3, &root());
    drain();
    screen = Value(presentedScreen()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), String("Edit Number"));
    screen->edtText()->setText("7.5");
    screen->doSave();
    later(0.6);
    EXPECT_EQ(delegate->reports.back(), "edited 3 YES 7.5");

    struct Case {
        const char* text;
        Value number;
    };
    // Reading stops at the first character that no longer fits a number: "12abc" gives 12, and
    // "0x10" gives 0 because the x ends it. An exponent or a decimal point makes a double, as in
    // "1e3". 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole numbers must be
    // parsed as integers. A text without digits gives 0.
    const Case cases[] = {
        { "-3", Value(int64_t(-3)) },
        { " +42 ", Value(int64_t(42)) },
        { "1e3", Value(1000.0) },
        { "-.5x", Value(-0.5) },
        { "12abc", Value(int64_t(12)) },
        { "9007199254740993", Value(int64_t(9007199254740993LL)) },
        { "0x10", Value(int64_t(0)) },
        { "nan", Value(int64_t(0)) },
        { "inf", Value(int64_t(0)) },
        { "-", Value(int64_t(0)) },
        { "", Value(int64_t(0)) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPDataDescriptor_Number::numberForText(c.text), c.number) << c.text;
}

TEST_F(PresenterFlows, TextViewerReportsChangesOnBackAndAsksBeforeCancelling)
{
    auto delegate = make<RecordingDelegate>();
    auto texts = KPDataDescriptor::obtainDataDescriptorForType(1);
    texts->setDelegate(delegate.get());
    auto host = make<ViewController>();
    host->setTitle("List");
    auto navigation = NavigationController::create(host);
    ASSERT_TRUE(root().presentViewController(navigation, false));
    drain();

    // An existing text pushed for editing has no buttons; Back reports whether it changed.
    texts->editData(Value("draft"), 2, host.get());
    later(0.6);
    auto screen = Value(navigation->topViewController()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->navigationItem().rightBarButtonItems().empty());
    screen->edtText()->setText("final");
    // Popping the screen does what Back does; no save is called, and the report comes from the
    // screen leaving.
    navigation->popViewController(false);
    drain();
    ASSERT_EQ(delegate->reports, (std::vector<std::string> { "edited 2 YES final" }));

    // Back to the starting text: no change, nothing reported.
    texts->editData(Value("same"), 4, host.get());
    later(0.6);
    screen = Value(navigation->topViewController()).asRef<KPTextViewController>();
    // Typing something else and then the old text again shows that the final text is compared with
    // the starting one. A flag set on the first keystroke would report a change here.
    screen->edtText()->setText("other");
    screen->edtText()->setText("same");
    navigation->popViewController(false);
    drain();
    EXPECT_EQ(delegate->reports.size(), 1u);

    // A new text: Cancel after typing asks; "Cancel" keeps the screen, "No" leaves without a report.
    texts->createData(host.get());
    later(0.6);
    screen = Value(navigation->topViewController()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->navigationItem().leftBarButtonItems().size(), 1u);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItems().front()->title(), String("Add"));
    screen->edtText()->setText("typed");
    screen->doCancel();
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->message(), String("Text was changed. Would you like to save changes?"));
    presenter->tapActionWithTitle("Cancel");
    drain();
    // The same screen object is still on top, so the typed text is kept for the second try.
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->doCancel();
    drain();
    // "Yes" saves: the new text is reported as created, and the screen is popped back to the host.
    presenter->tapActionWithTitle("Yes");
    later(0.1);
    later(0.6);
    EXPECT_EQ(delegate->reports.back(), "created typed");
    EXPECT_EQ(navigation->topViewController(), host);

    // A read-only text has no buttons, cannot be edited and reports nothing on leaving.
    texts->previewData(Value("read me"), String(), host.get());
    later(0.6);
    screen = Value(navigation->topViewController()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), String("View Text"));
    EXPECT_FALSE(screen->edtText()->isEditable());
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItems().empty());
    // Earlier steps have already filled the list, so silence is checked as an unchanged count.
    size_t before = delegate->reports.size();
    navigation->popViewController(false);
    drain();
    EXPECT_EQ(delegate->reports.size(), before);
}

TEST_F(PresenterFlows, SavedTextIsReportedOnce)
{
    auto delegate = make<RecordingDelegate>();
    auto texts = KPDataDescriptor::obtainDataDescriptorForType(1);
    texts->setDelegate(delegate.get());
    auto host = make<ViewController>();
    auto navigation = NavigationController::create(host);
    ASSERT_TRUE(root().presentViewController(navigation, false));
    // An existing empty text gets the buttons; confirming it pops the screen, which reports once.
    texts->editData(Value(""), 1, host.get());
    later(0.6);
    auto screen = Value(navigation->topViewController()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    screen->edtText()->setText("filled");
    screen->doSave();
    later(0.6);
    // Both saving and leaving the screen can lead to a report. Comparing the whole list catches a
    // second one, which a look at the last entry would miss.
    EXPECT_EQ(delegate->reports, (std::vector<std::string> { "edited 1 YES filled" }));
}

TEST_F(PresenterFlows, LinkEditsKeepTheNameAndSkipUnchangedLinks)
{
    auto delegate = make<RecordingDelegate>();
    auto links = KPDataDescriptor::obtainDataDescriptorForType(16);
    links->setDelegate(delegate.get());
    auto named = KPURL::create("https://a.example/old");
    // The editor shows just the address as text, so the name has to be carried over from the old
    // link to the new one.
    named->setName("Docs");

    links->editData(Value(named), 0, &root());
    drain();
    auto screen = Value(presentedScreen()).asRef<KPTextViewController>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->keyboardType(), 3);
    // Empty and hostless texts are refused with their messages.
    auto* check = dynamic_cast<KPTextViewControllerDelegate*>(Value(links).as<KPDataDescriptorProxy>()->dataDescriptor().get());
    ASSERT_TRUE(check);
    EXPECT_EQ(check->textViewControllerCheckText(*screen, ""), String("URL must be specified"));
    EXPECT_EQ(check->textViewControllerCheckText(*screen, "just words"), String("URL is invalid"));
    EXPECT_TRUE(check->textViewControllerCheckText(*screen, "https://a.example/new").isNull());

    screen->edtText()->setText("https://a.example/new");
    screen->doSave();
    later(0.6);
    ASSERT_EQ(delegate->values.size(), 1u);
    auto* edited = delegate->values[0].as<KPURL>();
    ASSERT_TRUE(edited);
    // The name was never typed in the screen, so finding it here proves it was taken from the
    // edited link.
    EXPECT_EQ(edited->name(), String("Docs"));
    EXPECT_EQ(edited->absoluteString(), String("https://a.example/new"));

    // Opens the original link once more and saves it untouched: the number of reported values must
    // stay at one.
    links->editData(Value(named), 0, &root());
    drain();
    Value(presentedScreen()).as<KPTextViewController>()->doSave();
    later(0.6);
    EXPECT_EQ(delegate->values.size(), 1u);
}

TEST_F(PresenterFlows, ImageThumbnailsAreKeptPerValueAndBounded)
{
    auto images = make<KPDataDescriptor_Image>();
    auto red = UIImageExtended::imageWithColor(*Color::create(1, 0, 0), { 100, 50 });
    auto blue = UIImageExtended::imageWithColor(*Color::create(0, 0, 1), { 100, 50 });
    auto first = images->thumbnailForData(Value(red));
    // The subtitle and the second thumbnail are served from what the first call decoded, so the
    // count stays at 1.
    EXPECT_EQ(images->subTitleForData(Value(red)), String("100x50"));
    EXPECT_EQ(images->thumbnailForData(Value(red)), first);
    EXPECT_EQ(images->decodeCount(), 1u);
    // Another image of the same size and kind is another value, whatever its hash.
    EXPECT_NE(images->thumbnailForData(Value(blue)), first);
    EXPECT_EQ(images->decodeCount(), 2u);

    // An image holder is known by its value identifier: one given a new image is decoded again.
    auto holder = KPImageValueHolder::holderWithImage(red);
    images->thumbnailForData(Value(holder));
    EXPECT_EQ(images->decodeCount(), 3u);
    auto other = KPImageValueHolder::holderWithImage(blue);
    images->thumbnailForData(Value(other));
    EXPECT_EQ(images->decodeCount(), 4u);

    images->reset();
    // Emptying the cache leaves the decode counter running, so asking for red again brings it from
    // 4 to 5.
    EXPECT_EQ(images->cachedCount(), 0u);
    images->thumbnailForData(Value(red));
    EXPECT_EQ(images->decodeCount(), 5u);

    // Red is still cached, so with these 100 shades 101 values have been asked for. The check
    // needs a limit of at most 101; a larger one would call for more images here.
    for (int index = 0; index < 100; ++index)
        images->thumbnailForData(Value(UIImageExtended::imageWithColor(*Color::create(0, index / 100.0, 0), { 8, 8 })));
    EXPECT_EQ(images->cachedCount(), KPDataDescriptor_Image::thumbnailCacheLimit);
}

TEST_F(PresenterFlows, FilePreviewDeletesItsTemporaryFile)
{
    auto previews = make<KPDataDescriptor_Data_QuickLook>();
    size_t before = temporaryFileCount();

    // Bytes nothing can show: the alert, and no file left behind.
    std::string binary = { '\0', '\x01', '\xff', '\xfe', '\x80' };
    previews->previewData(Value(KPDataValueHolder::holderWithData(Value(Data::create(binary)), "public.data")), String(), &root());
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), String("Unable to Preview"));
    EXPECT_EQ(presenter->lastAlert()->message(), String("There is no previewer available for that data"));
    EXPECT_EQ(temporaryFileCount(), before);
    // Clears the alert off the root before the next preview is presented on it.
    presenter->lastAlert()->dismissViewController(false);
    drain();

    // Text is shown; the file goes when the previewer is done.
    previews->previewData(Value(KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("hello"))), "public.plain-text")),
        String(), &root());
    drain();
    // The address is kept in a local variable, so the path can still be checked once the previewer
    // is done and the file is deleted.
    auto url = previews->previewItemURL();
    ASSERT_TRUE(url);
    EXPECT_TRUE(FileSystem::fileExists(url->path()));
    // The value carries a type and no file name; the extension comes from "public.plain-text".
    EXPECT_TRUE(url->path().endsWith(".txt"));
    auto previewer = Value(presentedScreen()).asRef<KPFilePreviewController>();
    ASSERT_TRUE(previewer);
    // Ending the preview is what removes the file; until then the previewer needs it on disk.
    previewer->done();
    drain();
    EXPECT_FALSE(FileSystem::fileExists(url->path()));
    EXPECT_EQ(temporaryFileCount(), before);
}

TEST_F(PresenterFlows, PlacesPassOnFoundAddressesUntilReset)
{
    auto delegate = make<RecordingDelegate>();
    auto places = KPDataDescriptor::obtainDataDescriptorForType(3);
    // The delegate is given no list here, so the place has no position in it and the report says
    // notFound instead of an index.
    places->setDelegate(delegate.get());
    auto place = KPLocation::locationWithLatitude(1, 2, Value(), 0);
    place->setName("Dock");
    // No call is made on the presenter: it hears of the found address through the notification
    // centre and passes the place on as an edit.
    NotificationCenter::defaultCenter().post(KPLocation::addressNotification, Value(place));
    ASSERT_EQ(delegate->reports.size(), 1u);
    EXPECT_TRUE(delegate->reports[0].starts_with("edited notFound YES"));
    // Ends the listening, so the same notification posted again adds no report.
    places->reset();
    NotificationCenter::defaultCenter().post(KPLocation::addressNotification, Value(place));
    EXPECT_EQ(delegate->reports.size(), 1u);
}

TEST_F(PresenterFlows, GroupsAndChoicesGoThroughTheirEditors)
{
    // Records which editor was asked for instead of showing one. The test therefore plays the
    // editor's part and calls the finish callbacks itself.
    auto screens = make<RecordingEditorScreens>();
    KPValueEditorScreens::install(screens);
    auto delegate = make<RecordingDelegate>();

    auto groups = KPDataDescriptor::obtainDataDescriptorForType(4);
    groups->setDelegate(delegate.get());
    groups->createData(&root());
    ASSERT_EQ(screens->opened, (std::vector<std::string> { "group 4" }));
    auto* groupPresenter = Value(Value(groups).as<KPDataDescriptorProxy>()->dataDescriptor()).as<KPDataDescriptor_Group>();
    // Made with just a name: the presenter fills in the type, 4 like its own, and a fresh uid when
    // the editor finishes.
    auto made = make<KPGroup>();
    made->setName("Team");
    groupPresenter->groupEditorFinished(*made, true);
    ASSERT_EQ(delegate->values.size(), 1u);
    EXPECT_EQ(made->type(), 4);
    EXPECT_FALSE(made->uid().isEmpty());
    EXPECT_TRUE(delegate->reports[0].starts_with("created"));
    // False stands for a cancelled editor: nothing is reported, even though a group is passed
    // along.
    groupPresenter->groupEditorFinished(*made, false);
    EXPECT_EQ(delegate->values.size(), 1u);

    // Making a choice the default clears the others' marks; the edit reports its position.
    auto choices = KPDataDescriptor::obtainDataDescriptorForType(35);
    choices->setDelegate(delegate.get());
    auto a = make<KPChoice>();
    a->setName("A");
    a->setIsDefault(true);
    auto b = make<KPChoice>();
    b->setName("B");
    // The presenter reaches the other choices through the delegate's list; without it there would
    // be no way to find A and clear its mark.
    delegate->list = Array::create({ Value(a), Value(b) });
    choices->editData(Value(b), 1, &root());
    EXPECT_EQ(screens->opened.back(), "choice B");
    auto* choicePresenter = Value(Value(choices).as<KPDataDescriptorProxy>()->dataDescriptor()).as<KPDataDescriptor_Choice>();
    // The editor hands back a separate object. Its name and default mark are copied into B, so
    // whoever holds B sees the edit, and B stays the object that is reported.
    auto edited = make<KPChoice>();
    edited->setName("Bee");
    edited->setIsDefault(true);
    choicePresenter->choiceEditorFinished(*edited, true);
    EXPECT_FALSE(a->isDefault());
    EXPECT_TRUE(b->isDefault());
    EXPECT_EQ(b->name(), String("Bee"));
    EXPECT_EQ(delegate->reports.back(), "edited 1 YES Bee");
}

TEST_F(PresenterFlows, IconsAreMadeAndEditedInTheIconEditor)
{
    auto delegate = make<RecordingDelegate>();
    auto icons = KPDataDescriptor::obtainDataDescriptorForType(27);
    icons->setDelegate(delegate.get());
    icons->createData(&root());
    drain();
    auto editor = Value(presentedScreen()).asRef<KPActionIconEditor>();
    ASSERT_TRUE(editor);
    // Selecting the segment and announcing the change are two steps here; the test calls the
    // handler itself, as a tap on the control would.
    editor->segIconType().setSelectedSegmentIndex(KPActionIconTypeGlyph);
    editor->iconTypeChanged();
    later(0.5);
    editor->doSave();
    later(0.6);
    ASSERT_EQ(delegate->values.size(), 1u);
    EXPECT_TRUE(delegate->reports[0].starts_with("created"));
    auto* made = delegate->values[0].as<KPCustomActionIcon>();
    ASSERT_TRUE(made);
    // No glyph was picked, so saving gives the one the editor starts with.
    EXPECT_EQ(made->fileName(), String("856-lightning-bolt-selected.png"));
    EXPECT_FALSE(root().presentedViewController());
}

// Adding a contact picks one of the store's in the contact picker; the pick arrives as a contact holder,
// a cancel as nothing, and refused access shows why without opening the picker.
TEST_F(PresenterFlows, ContactsAreAddedThroughTheContactPicker)
{
    auto contact = Contact::create();
    contact->setGivenName("Anna");
    contact->setFamilyName("Berg");
    // The contact goes into the shared store, and the picker's list is expected to hold it alone;
    // a contact left there by something else would break that count.
    ASSERT_TRUE(ContactStore::shared()->save(*contact));
    auto delegate = make<RecordingDelegate>();
    auto contacts = KPDataDescriptor::obtainDataDescriptorForType(2);
    contacts->setDelegate(delegate.get());
    auto host = make<ViewController>();
    host->setTitle("People");
    ASSERT_TRUE(root().presentViewController(NavigationController::create(host), false));
    drain();

    contacts->createData(host.get());
    drain();
    // The host already stands over the root, so the picker is looked up as the topmost screen, not
    // as the one the root presents.
    auto picker = Value(ViewController::topmostPresented(RefPtr<ViewController>(&root()))).asRef<KPContactPickerViewController>();
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->contacts().size(), 1u);
    picker->selectContact(0);
    drain();
    ASSERT_EQ(delegate->values.size(), 1u);
    auto* holder = delegate->values[0].as<KPContactValueHolder>();
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->contactValue());
    // The pick is matched by identifier, so the holder refers to the stored contact and not merely
    // to one with the same name.
    EXPECT_EQ(holder->contactValue()->contactID(), contact->identifier());
    EXPECT_EQ(contacts->titleForData(delegate->values[0]), String("Anna Berg"));
    // The picker closes itself after a pick.
    EXPECT_FALSE(Value(ViewController::topmostPresented(RefPtr<ViewController>(&root()))).as<KPContactPickerViewController>());

    contacts->createData(host.get());
    drain();
    picker = Value(ViewController::topmostPresented(RefPtr<ViewController>(&root()))).asRef<KPContactPickerViewController>();
    ASSERT_TRUE(picker);
    picker->doCancel();
    drain();
    ASSERT_EQ(delegate->values.size(), 2u);
    // A cancel does reach the delegate, as a nil value, so the receiver must be ready for one.
    EXPECT_TRUE(delegate->values[1].isNil());

    PrivacyAccess::setStatus(PrivacyAccess::Kind::Contacts, PrivacyAccess::Status::Denied);
    contacts->createData(host.get());
    drain();
    // The status is shared beyond this test. It is put back before the assertions, because a
    // failing one returns at once and would leave access denied for the tests that follow.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Contacts, PrivacyAccess::Status::Authorized);
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->message(), String("No access to Contacts. You should allow it in Settings."));
    // The alert takes its title from the screen that asked, here the host's "People".
    EXPECT_EQ(presenter->lastAlert()->title(), String("People"));
    // Refused access differs from a cancel: no value is reported, not even nil.
    EXPECT_EQ(delegate->values.size(), 2u);
}
