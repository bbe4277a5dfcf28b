/*
 * Sorts values into numbered kinds and supplies the base behaviour of the presenters for them. A
 * value goes through dataDescriptorTypeForData to get its number, and obtainDataDescriptorForType
 * turns the number into a presenter behind a proxy; previewList runs that whole path for a single
 * value. The virtual methods here are neutral defaults for subclasses to replace, while the report
 * and presentation helpers are shared by them. The numbers are also positions in the name table
 * below and in the factory table of KPDataDescriptorPresenters, so the three must change together.
 */
#include "viewers/KPDataDescriptor.h"

#include "viewers/KPDataDescriptorPresenters.h"
#include "viewers/KPDataDescriptorProxy.h"
#include "viewers/KPValueEditorScreens.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include "fs/Paths.h"
#include "glance/KPGlance.h"
#include "image/Image.h"
#include "media/MediaItem.h"
#include "media/MediaItemCollection.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPAccount.h"
#include "services/KPShortcut.h"
#include "text/AttributedString.h"
#include "ui/NavigationController.h"
#include "ui/ViewAnimation.h"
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
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSStringExtended.h"
#include <iterator>

using namespace Orvex;

namespace {
using DataDescriptorTypeNameGetter = String (KPDataDescriptor::*)() const;
}

// clang-format off
ORVEX_DEFINE_CLASS(KPDataDescriptor,
    b.property<&KPDataDescriptor::dataType>("dataType");
    b.property<static_cast<DataDescriptorTypeNameGetter>(&KPDataDescriptor::dataDescriptorTypeName),
        &KPDataDescriptor::setDataDescriptorTypeName>("dataDescriptorTypeName"))
// clang-format on

namespace {

// Classes of other subsystems that this one does not link against by type: found by their runtime
// names, so the test holds once they register.
bool isKindOfNamedClass(const Value& value, const char* className)
{
    // A class that isn't registered gives null, which counts as no match, and the value goes on to
    // the later tests.
    const ClassInfo* info = ClassInfo::named(className);
    return info && value.isKindOf(*info);
}

int64_t typeOfText(const String& text)
{
    // Only what may be read through a text counts as a file (the system's own folders).
    if (!Paths::isReadableNamedFile(text))
        return 1;
    // A readable path gives 12 when its type is an image and 23 for another file; text that isn't
    // such a path has already returned 1.
    return KPAction::isImageUTI(NSStringExtended::utiForPath(text)) ? 12 : 23;
}

} // namespace

// The first matching test decides, so the order matters wherever a value could pass more than one.
// Bare objects and their value holders share a number, for example CalendarEvent and
// KPEventValueHolder both give 7. A value that passes no test ends as 0.
int64_t KPDataDescriptor::dataDescriptorTypeForData(const Value& value)
{
    if (value.as<KPLocation>())
        return 3;
    if (value.as<KPContact>() || value.as<KPContactValueHolder>())
        return 2;
    // Groups have two numbers, 4 for phones and 5 for email addresses, so the group itself
    // supplies the number.
    if (auto* group = value.as<KPGroup>())
        return group->type();
    if (value.as<KPAction>())
        return 6;
    if (value.as<KPEventValueHolder>() || value.as<CalendarEvent>())
        return 7;
    if (value.as<KPReminderValueHolder>() || value.as<CalendarReminder>())
        return 8;
    if (value.as<KPContactPhone>())
        return 9;
    if (value.as<KPContactEmail>())
        return 10;
    if (value.as<KPContactURL>())
        return 11;
    if (value.as<Image>() || value.as<KPImageValueHolder>())
        return 12;
    if (value.as<KPChoice>())
        return 35;
    if (value.as<KPAddress>())
        return 13;
    if (value.as<MediaItem>() || value.as<KPMediaItemValueHolder>())
        return 14;
    if (value.as<MediaItemCollection>() || value.as<KPMediaItemCollectionValueHolder>())
        return 26;
    if (value.as<KPFeedItem>())
        return 15;
    // A string isn't always text: one that names a readable file is classed by that file, as 12 or
    // 23.
    if (value.isString())
        return typeOfText(value.string());
    if (value.as<URL>() || value.as<KPURLValueHolder>())
        return 16;
    if (value.isArray())
        return 17;
    if (value.as<KPDictionaryEntry>())
        return 18;
    if (value.isDictionary())
        return 19;
    if (value.isNumber())
        return 20;
    if (value.isDate())
        return 21;
    if (value.as<Data>())
        return 22;
    // The same holder class serves two kinds: with quickLook set it goes to the Quick Look
    // presenter, 23, otherwise to the plain data presenter, 22.
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->quickLook() ? 23 : 22;
    if (value.as<KPNamedValue>())
        return 24;
    if (value.as<KPMediaQuery>())
        return 25;
    if (value.as<KPActionIcon>())
        return 27;
    if (value.as<KPHTMLElement>())
        return 28;
    if (value.as<KPGlance>())
        return 29;
    if (value.as<KPPhotoClassificationResult>())
        return 30;
    if (isKindOfNamedClass(value, "KPChatMessage"))
        return 31;
    if (value.as<KPAccount>())
        return 33;
    if (isKindOfNamedClass(value, "KPChatConversation"))
        return 32;
    if (value.as<KPShortcut>())
        return 34;
    return 0;
}

// The position in the table is the data-type number, so the null at 23 has to stay to keep "Named
// Value" at 24 and the names after it in place.
String KPDataDescriptor::dataDescriptorTypeName(int64_t dataType)
{
    static constexpr const char* names[] = { "Autodetect", "Text", "Contact", "Location", "Group (Phones)",
        "Group (Email Addresses)", "Action", "Event", "Reminder", "Contact Phone", "Contact Email", "Contact URL",
        "Photo", "Address", "Media Item", "Feed Item", "URL", "Array", "Dictionary Entry", "Dictionary", "Number",
        "Date", "Data", nullptr, "Named Value", "Media Query", "Media Item Collection", "Icon", "HTML Element",
        "Glance", "Photo Classification Result", "Chat Message", "Chat Conversation", "Account", "Shortcut", "Choice" };
    // The range tests come first, so the table is read only with an index inside it.
    if (dataType < 0 || static_cast<size_t>(dataType) >= std::size(names) || !names[dataType])
        return {};
    return names[dataType];
}

RefPtr<KPDataDescriptor> KPDataDescriptor::obtainDataDescriptorForType(int64_t dataType)
{
    return KPDataDescriptorProxy::proxyWithDataDescriptor(KPDataDescriptorPresenters::make(dataType));
}

// The first part is kept as the value it is; the others become one text through their
// descriptions. With the delimiter ", " the parts "A", "B" and 5 give "A" and "B, 5". No parts
// give an empty array, and a single part gives an array of one, so callers must check the count
// before reading a subtitle.
RefPtr<Array> KPDataDescriptor::composeTitleAndSubTitle(const Array& parts, const String& delimiter)
{
    auto result = Array::create();
    if (!parts.count())
        return result;
    result->append(parts.at(0));
    if (parts.count() < 2)
        return result;
    StringBuilder rest;
    for (size_t index = 1; index < parts.count(); ++index) {
        // The delimiter goes before each part except the first of the rest, so the text neither
        // starts nor ends with it.
        if (index > 1)
            rest.append(delimiter);
        rest.append(parts.at(index).description());
    }
    result->append(rest.toString());
    return result;
}

String KPDataDescriptor::titleForData(const Value& value)
{
    return value ? value.description() : String();
}

RefPtr<AttributedString> KPDataDescriptor::attributedTitleForData(const Value&)
{
    return nullptr;
}

RefPtr<AttributedString> KPDataDescriptor::attributedSubTitleForData(const Value&)
{
    return nullptr;
}

RefPtr<Image> KPDataDescriptor::thumbnailForData(const Value&)
{
    return nullptr;
}

RefPtr<KPActionIcon> KPDataDescriptor::actionIconForData(const Value&)
{
    return nullptr;
}

// The value is classified afresh and its number must match exactly: a presenter for 22 refuses a
// data holder whose quickLook is set, because that one is classed as 23.
bool KPDataDescriptor::checkDataType(const Value& value)
{
    return dataDescriptorTypeForData(value) == dataType();
}

const ClassInfo& KPDataDescriptor::dataClass() const
{
    return Object::staticClass();
}

bool KPDataDescriptor::array(const Array& list, const Value& value)
{
    return list.contains(value);
}

// An empty list is not the same as null: it grants nothing.
bool KPDataDescriptor::accessGranted(const Array* access, int64_t kind)
{
    return !access || access->contains(Value(kind));
}

void KPDataDescriptor::reportCreated(const Value& value)
{
    if (auto* delegate = this->delegate())
        delegate->dataDescriptorDataCreated(*this, value);
}

// The index is handed back just as given, so the client can tell which element the edited value
// belongs to.
void KPDataDescriptor::reportEdited(const Value& value, uint64_t index, bool success)
{
    if (auto* delegate = this->delegate())
        delegate->dataDescriptorEditFinished(*this, value, index, success);
}

// The completion may be empty, so the paths that call it here test it first.
void KPDataDescriptor::presentViewController(RefPtr<ViewController> screen, ViewController* parent, std::function<void(bool)> completion)
{
    // Without a screen or a parent nothing can be shown, and the completion hears false before
    // this method returns.
    if (!screen || !parent) {
        if (completion)
            completion(false);
        return;
    }
    if (auto navigation = parent->navigationController()) {
        // The block captures local variables by reference, so it has to run before this method
        // returns.
        ViewAnimation::animate(0.5, [&] { navigation->pushViewController(screen, true); }, std::move(completion));
        return;
    }
    // The completion is copied into the callback, not moved, because it's still needed below when
    // the presentation is refused.
    bool shown = parent->presentViewController(NavigationController::create(screen), true, [completion] {
        if (completion)
            completion(true);
    });
    if (!shown && completion)
        completion(false);
}

// An empty list does nothing. A single element goes straight to its presenter, and the title is
// used only for the list screen.
void KPDataDescriptor::previewList(const Array& parts, ViewController* parent, const String& title)
{
    if (!parts.count())
        return;
    if (parts.count() == 1) {
        Value value = parts.at(0);
        String key;
        // An entry is replaced by its value, so the presenter is picked for what the entry holds
        // and not for 18, which has just the fallback. An entry with key "Age" and value 42 is
        // previewed by the Number presenter, 20, under the type name "Age". The key is read first
        // because entry points into the object that value holds until the assignment.
        if (auto* entry = value.as<KPDictionaryEntry>()) {
            key = entry->key().description();
            value = entry->value();
        }
        auto presenter = obtainDataDescriptorForType(dataDescriptorTypeForData(value));
        if (!key.isNull())
            presenter->setDataDescriptorTypeName(key);
        presenter->previewData(value, String(), parent);
        return;
    }
    KPListEditorRequest request;
    // Value takes a non-const pointer, hence the cast; the request is marked read-only below.
    request.list = Value(const_cast<Array*>(&parts));
    request.title = title;
    request.parent = parent;
    request.doneButtonTitle = "Resume";
    request.readOnly = true;
    request.accessGranted = KPAction::accessAll();
    KPValueEditorScreens::current()->editList(request);
}
