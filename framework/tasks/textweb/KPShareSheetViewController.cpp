/*
 * Shows a column of buttons, each running one activity over the same list of items. The activities
 * that hand out content first turn an item into bytes and a type identifier with bytesOfItem and
 * skip items that give no bytes. Every activity ends in finish, which dismisses the sheet and then
 * reports to the completion. Mail gets there later, from the composer's own completion, unless the
 * composer cannot be shown. An error text can come with completed set to true, so a caller has to
 * look at both.
 */
#include "tasks/textweb/KPShareSheetViewController.h"

#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPOrvexSupport.h"
#include "tasks/textweb/KPMailComposeViewController.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeDatabase.h"
#include "ui/Button.h"
#include "ui/ExtensionItem.h"
#include "ui/ItemProvider.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDataValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPShareSheetViewController)

namespace {

// Given to bare strings by bytesOfItem; mail compares against it to find the texts that go into
// the message body.
constexpr const char* sharedTextType = "public.utf8-plain-text";

String shareFileName(const KPShareSheetItem& item)
{
    return FileNameSanitizer::sanitize(item.fileName, "item");
}

} // namespace

RefPtr<KPShareSheetViewController> KPShareSheetViewController::create(std::vector<KPShareSheetItem> items)
{
    auto sheet = make<KPShareSheetViewController>();
    sheet->m_items = std::move(items);
    sheet->setTitle("Share");
    return sheet;
}

// The checks run from the plainest value to the holders: a string, a URL, then a
// KPResourceValueHolder. Callers test only the bytes for null, so the type means nothing when they
// are null.
std::pair<RefPtr<Data>, String> KPShareSheetViewController::bytesOfItem(const Value& item)
{
    if (item.isString())
        return { Data::create(item.string().utf8()), sharedTextType };
    if (auto* url = item.as<URL>())
        return { Data::create(url->absoluteString().utf8()), "public.url" };
    auto* holder = item.as<KPResourceValueHolder>();
    if (!holder)
        return { nullptr, {} };
    Value value = holder->activityItem();
    if (auto* data = holder->isKindOf(KPDataValueHolder::staticClass()) ? static_cast<KPDataValueHolder*>(holder) : nullptr) {
        // A link holder that does not load its contents is shared as the link's own text. When it
        // does load them, the branch is passed over and the holder's data goes out under its uti.
        if (data->uti() == "public.url" && !data->loadURL()) {
            auto link = data->asString();
            return { link.isNull() ? nullptr : Data::create(link.utf8()), "public.url" };
        }
        return { data->data(), holder->uti() };
    }
    if (value.isString())
        return { Data::create(value.string().utf8()), holder->uti() };
    // A URL inside a holder is labelled "public.url" whatever the holder's uti says, because
    // openWithDesktop picks links out by that type.
    if (auto* url = value.as<URL>())
        return { Data::create(url->absoluteString().utf8()), "public.url" };
    if (auto* data = value.as<Data>())
        return { RefPtr<Data>(data), holder->uti() };
    return { nullptr, {} };
}

void KPShareSheetViewController::viewDidLoad()
{
    auto root = view();
    double y = 12;
    // Buttons are 34 high and start 40 apart, so five of them sit at y 12, 52, 92, 132 and 172
    // with gaps of 6.
    auto addButton = [&](const char* title, void (KPShareSheetViewController::*activity)()) {
        auto button = make<Button>(Rect { { 10, y }, { 300, 34 } });
        button->setTitle(title);
        // The button lives in this controller's view, so a strong reference in its handler would
        // keep the sheet alive in a cycle.
        WeakPtr<KPShareSheetViewController> weakSelf(this);
        button->addTarget([weakSelf, activity](Control&) {
            if (auto self = weakSelf.strongRef())
                ((*self).*activity)();
        }, ControlEvent::TouchUpInside);
        root->addSubview(button);
        y += 40;
    };
    addButton("Copy", &KPShareSheetViewController::copyToPasteboard);
    addButton("Save to Local Storage", &KPShareSheetViewController::saveToLocalStorage);
    addButton("Open", &KPShareSheetViewController::openWithDesktop);
    addButton("Email", &KPShareSheetViewController::mail);
    addButton("Cancel", &KPShareSheetViewController::cancel);
}

void KPShareSheetViewController::copyToPasteboard()
{
    std::vector<RefPtr<Dictionary>> entries;
    for (const auto& item : m_items) {
        auto [bytes, type] = bytesOfItem(item.item);
        if (!bytes)
            continue;
        auto entry = Dictionary::create();
        entry->set(type, Value(bytes));
        entries.push_back(entry);
    }
    // Returns before setItems, so the pasteboard keeps what it held when no item yields bytes.
    if (entries.empty()) {
        finish(activityCopy, true, nullptr, "Nothing of the items can be copied");
        return;
    }
    Pasteboard::generalPasteboard()->setItems(entries);
    finish(activityCopy, true, nullptr, {});
}

void KPShareSheetViewController::saveToLocalStorage()
{
    auto storage = KPLocalStorageDataSource::localStorageDataSource();
    std::vector<RefPtr<ItemProvider>> saved;
    for (const auto& item : m_items) {
        auto [bytes, type] = bytesOfItem(item.item);
        if (!bytes)
            continue;
        // The link below is built from the name addFile answers, not from the one asked for. A
        // null name ends the whole activity with an error, and links gathered so far are not
        // returned.
        String name = storage->addFile(shareFileName(item), *bytes);
        if (name.isNull()) {
            finish(activitySaveToLocalStorage, true, nullptr, String("Unable to save ") + shareFileName(item));
            return;
        }
        saved.push_back(ItemProvider::withItem(Value(URL::create(KPLocalStorageDataSource::addProtocolAndEncode(name))), "public.url"));
    }
    // All links travel in a single extension item; with nothing saved the returned array is empty
    // rather than null.
    auto returned = Array::create();
    if (!saved.empty())
        returned->append(Value(ExtensionItem::create(std::move(saved))));
    finish(activitySaveToLocalStorage, true, returned, {});
}

void KPShareSheetViewController::openWithDesktop()
{
    // The fresh UUID gives each run a folder of its own under Temp, so files written by earlier
    // runs are not overwritten.
    String folder = Paths::join(Paths::join(Paths::documentsFolder(), "Temp"), UUID::createString());
    bool opened = false;
    for (const auto& item : m_items) {
        auto [bytes, type] = bytesOfItem(item.item);
        if (!bytes)
            continue;
        RefPtr<URL> link;
        // Links go straight to the opener; other bytes must become a file first.
        if (type == "public.url") {
            link = URL::create(String(bytes->asStringView()));
        } else {
            String error;
            String path = Paths::join(folder, shareFileName(item));
            // The folder is made only when the first file needs it, so a run with nothing but
            // links leaves no empty folder.
            if (!FileSystem::isDirectory(folder))
                FileSystem::createDirectory(folder, &error);
            if (FileSystem::writeAtomically(path, bytes->span(), &error))
                link = URL::fileURLWithPath(path);
        }
        // One opened item is enough for success; the error text appears only when none could be
        // opened. A failed write leaves link null and counts as not opened.
        if (link && KPOrvexSupport::orvexSupport()->openURL(link.get()))
            opened = true;
    }
    finish(activityOpen, true, nullptr, opened ? String() : String("No program could open the items"));
}

void KPShareSheetViewController::mail()
{
    MailMessage message;
    for (const auto& item : m_items) {
        auto [bytes, type] = bytesOfItem(item.item);
        if (!bytes)
            continue;
        // Bare strings join the body, one per line: "a" and "b" become "a\nb". A holder of the
        // same type fails the isString test and is attached as a file instead.
        if (type == sharedTextType && item.item.isString()) {
            message.body = message.body.isEmpty() ? item.item.string() : message.body + String("\n") + item.item.string();
            continue;
        }
        String mime = TypeDatabase::shared().preferredMIMEType(type);
        message.attachments.push_back({ shareFileName(item), mime.isNull() ? String("application/octet-stream") : mime,
            std::string(bytes->asStringView()) });
    }
    auto composer = KPMailComposeViewController::create(std::move(message));
    WeakPtr<KPShareSheetViewController> weakSelf(this);
    composer->setCompletion([weakSelf](KPMailComposeResult result, const String& error) {
        auto self = weakSelf.strongRef();
        if (!self)
            return;
        // A failed sending counts as completed and brings its error text; results outside these
        // three report the activity as not completed.
        bool completed = result == KPMailComposeResult::Sent || result == KPMailComposeResult::Saved || result == KPMailComposeResult::Failed;
        self->finish(activityMail, completed, nullptr, result == KPMailComposeResult::Failed ? error : String());
    });
    if (!presentViewController(composer, true))
        finish(activityMail, true, nullptr, "The mail composer cannot be shown");
}

void KPShareSheetViewController::cancel()
{
    finish(nullptr, false, nullptr, {});
}

// Only the first call has an effect, so a second button press or a late answer from the composer
// cannot report twice.
void KPShareSheetViewController::finish(const char* activityType, bool completed, RefPtr<Array> returnedItems, String error)
{
    if (m_finished)
        return;
    m_finished = true;
    // Moved out of the member and captured by value together with the results, so the report does
    // not depend on the sheet still existing when the dismissal ends.
    auto completion = std::exchange(m_completion, nullptr);
    String type = activityType ? String(activityType) : String();
    dismissViewController(true, [completion, type, completed, returnedItems, error] {
        if (completion)
            completion(type, completed, returnedItems, error);
    });
}
