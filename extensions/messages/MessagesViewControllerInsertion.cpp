// The run's value as what a person would send: text, an attachment, or a message with a picture and a caption.
#include "MessagesViewController.h"

#include "crypto/Base64.h"
#include "crypto/UUID.h"
#include "chat/KPChatConversation.h"
#include "chat/KPChatMessage.h"
#include "engine/KPActionPerformer.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPUtils.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPEventValueHolder.h"
#include "utilities/KPFeedItem.h"
#include "utilities/KPGroup.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/KPReminderValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "calendar/CalendarEvent.h"
#include "calendar/CalendarReminder.h"
#include <filesystem>

using namespace Orvex;

namespace {

// The web map of a place: the query is the place's latitude and longitude.
constexpr const char* mapLinkFormat = "https://www.openstreetmap.org/maps/?q=%f,%f";

// Starts the dictionary that m_insert receives. "insert" names the kind, and the caller adds that
// kind's own keys before handing it over.
RefPtr<Dictionary> insertion(const char* kind)
{
    return Dictionary::create({ { "insert", Value(kind) } });
}

// The canonical path, or null for a path that does not resolve.
String canonicalPath(const String& path)
{
    // The error_code form reports a failure here instead of throwing. Links and ".." are resolved
    // as far as the path exists and the rest is only normalized, so a file that is missing still
    // gets a path and fails later, at the read.
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path.utf8(), error);
    return error ? String() : String(canonical.string());
}

} // namespace

// Asks for the directory on each call, so one removed between two insertions is made again.
String MessagesViewController::tempFolder()
{
    String folder = Paths::join(Paths::join(Paths::documentsFolder(), "Temp"), "iMessage");
    FileSystem::createDirectory(folder);
    return folder;
}

// Sends the text as it stands, even an empty one; a caller that wants to skip empty text has to
// test for it first.
void MessagesViewController::insertTextMessage(const String& text)
{
    auto inserted = insertion("text");
    inserted->set("text", Value(text));
    m_insert(inserted);
}

// The dictionary carries the bytes themselves, as base64 text. No type goes with them, so the
// extension in the name is the sole hint of what they are.
void MessagesViewController::insertAttachmentMessage(const String& name, const Data& bytes)
{
    auto inserted = insertion("attachment");
    inserted->set("name", Value(name));
    inserted->set("base64", Value(String(Base64::encode(bytes.span()))));
    m_insert(inserted);
}

// Bytes leave through a temporary file of the folder, deleted once the conversation took it.
void MessagesViewController::insertFile(const Data& bytes, const String& extension)
{
    // A new UUID keeps two insertions from sharing a file. Without an extension the name gets no
    // trailing dot.
    String name = extension.isEmpty() ? UUID::createString() : UUID::createString() + "." + extension;
    String path = Paths::join(tempFolder(), name);
    String error;
    if (!FileSystem::writeScratchFile(path, bytes.span(), &error)) {
        Log::write("Unable to insert an attachment: %@", { error });
        return;
    }
    // What is inserted is what the file holds, read back, and not the bytes passed in.
    RefPtr<Data> written = FileSystem::readFile(path);
    if (written)
        insertAttachmentMessage(name, *written);
    else
        Log::write("Unable to insert an attachment: %@", { name });
    // Reached after a failed read too, so that no file stays behind. The inserted dictionary holds
    // its own base64 copy and does not need the file.
    FileSystem::removeItem(path);
}

// Sorts a link into one of three cases. Local storage is tested first, because the later cases
// would send such a link as plain text or measure it against the run's folder. Failures are logged
// and insert nothing.
void MessagesViewController::insertMessageForURL(const URL& url, const RunFiles& files)
{
    if (KPLocalStorageDataSource::isLocalStorageFileURL(&url)) {
        // A file the person keeps in local storage, read through its link: the store answers only names
        // inside its folder.
        RefPtr<URL> link = URL::create(url.absoluteString());
        // A link that could not be made gives an empty result, so it ends in the same logged
        // failure as a load without data. The load is synchronous and holds up the caller until it
        // is done.
        URLLoadResult loaded = link ? URLLoader::sendSynchronousRequest(URLRequest(link)) : URLLoadResult {};
        if (!loaded.data) {
            Log::write("Unable to insert an attachment: %@", { url.absoluteString() });
            return;
        }
        insertFile(*loaded.data, url.pathExtension());
        return;
    }
    // Whatever the scheme, a link that is no file goes out as its text; nothing is downloaded.
    if (!url.isFileURL()) {
        insertTextMessage(url.absoluteString());
        return;
    }
    // Of the file links, only the run's own files leave with the conversation: the rest of the data root
    // stays on the machine.
    String path = canonicalPath(url.path());
    // A run without a folder leaves this null, and the test below then refuses every file link.
    String folder = files.folder.isEmpty() ? String() : canonicalPath(files.folder);
    // Both paths are canonical here, so ".." or a symbolic link cannot make an outside file look
    // like an inside one. The added "/" matters: with the folder "/run/1", "/run/1/a.png" passes,
    // while "/run/10/a.png" and the folder itself do not.
    if (path.isNull() || folder.isNull() || !path.startsWith(folder + "/")) {
        Log::write("A file outside the run's own files is not inserted: %@", { url.absoluteString() });
        return;
    }
    // The run's files are read from the folder that keeps them until the insertion.
    if (!files.kept.isEmpty())
        path = files.kept + path.substring(folder.length());
    // With a kept folder the path has been moved over: for the folder "/run/1" and the kept folder
    // "/kept/1", "/run/1/a/b.png" is read from "/kept/1/a/b.png". The folder test has to come
    // before that move, since it compares with the original folder.
    RefPtr<Data> bytes = FileSystem::readFile(path);
    if (!bytes) {
        Log::write("Unable to insert an attachment: %@", { path });
        return;
    }
    // The extension is that of the link as given, which can differ from the resolved path's when
    // the link leads through a symbolic link.
    insertFile(*bytes, url.pathExtension());
}

// Sends two separate messages, the description and then the map link.
void MessagesViewController::insertMessageForLocation(double latitude, double longitude, const String& description)
{
    insertTextMessage(description);
    insertTextMessage(format(mapLinkFormat, { Value(latitude), Value(longitude) }));
}

void MessagesViewController::insertTemplateMessage(const Value& image, const String& caption)
{
    auto inserted = insertion("message");
    inserted->set("caption", Value(caption));
    // The picture is optional: when there is none, or it cannot be encoded, the message goes out
    // with caption and link and has no "image" key.
    if (RefPtr<Image> photo = UIImageExtended::imageWithValue(image)) {
        if (RefPtr<Data> png = ImageCodec::encodePNG(*photo))
            inserted->set("image", Value(String(Base64::encode(png->span()))));
    }
    // A fixed web link that carries nothing of the contact.
    inserted->set("url", Value(KPActionPerformer::webLinkBase()));
    m_insert(inserted);
}

// Picks the form of the message by the value's type. The first branch that matches is the one
// taken, and a holder that has nothing to give inserts nothing.
void MessagesViewController::insertMessageForValue(Value value, const RunFiles& files)
{
    // A list stands for its first element, a dictionary for its first value.
    Value chosen = value;
    // The list and dictionary pointers come from value, so the element is put into chosen first
    // and value is replaced once they are no longer needed. One level is unwrapped: [[1, 2], 3]
    // becomes [1, 2], which then goes out as its description.
    if (auto* list = value.as<Array>()) {
        chosen = list->count() ? list->first() : Value();
    } else if (auto* dictionary = value.as<Dictionary>(); dictionary && dictionary->count()) {
        // front() needs an entry, hence the count in the condition. An empty dictionary stays as
        // it is and reaches the last branch, whereas an empty list becomes nil and inserts
        // nothing.
        const auto& [key, first] = dictionary->entries().front();
        chosen = first;
    }
    value = chosen;
    if (value.isNil())
        return;
    if (value.isString()) {
        insertTextMessage(value.string());
    } else if (auto* link = value.as<URL>()) {
        insertMessageForURL(*link, files);
    } else if (auto* holder = value.as<KPImageValueHolder>()) {
        // The holder's own bytes and extension are used, without encoding the picture again; a
        // bare Image, below, is encoded as PNG.
        if (RefPtr<Data> bytes = holder->imageData())
            insertFile(*bytes, holder->imageFileExtension());
    } else if (auto* image = value.as<Image>()) {
        if (RefPtr<Data> png = ImageCodec::encodePNG(*image))
            insertFile(*png, "png");
    } else if (auto* location = value.as<KPLocation>()) {
        insertMessageForLocation(location->latitude(), location->longitude(), location->description(false));
    } else if (auto* holder = value.as<KPURLValueHolder>()) {
        if (RefPtr<KPURL> link = holder->url())
            insertMessageForURL(*link, files);
    } else if (auto* holder = value.as<KPDataValueHolder>()) {
        // The holder may carry bytes or a link; other contents insert nothing. The local keeps the
        // value while data or link points into it.
        Value bytes = holder->value();
        if (auto* data = bytes.as<Data>())
            insertFile(*data, KPUtils::extensionForUti(holder->uti()));
        else if (auto* link = bytes.as<URL>())
            insertMessageForURL(*link, files);
    } else if (auto* contact = value.as<KPContact>()) {
        insertTemplateMessage(contact->image(), contact->description());
    } else if (auto* holder = value.as<KPContactValueHolder>()) {
        if (RefPtr<KPContact> contact = holder->contactValue())
            insertTemplateMessage(contact->image(), contact->description());
    } else if (auto* item = value.as<KPFeedItem>()) {
        insertTextMessage(item->plainTextSummary());
        // The link passes the same checks as any other, so a file link outside the run's files is
        // left out while the summary has already gone.
        if (RefPtr<URL> link = URL::create(item->link()))
            insertMessageForURL(*link, files);
    } else if (auto* group = value.as<KPGroup>()) {
        insertTextMessage(group->longDescription());
    } else if (auto* event = value.as<CalendarEvent>()) {
        insertTextMessage(KPEventValueHolder::detailedDescription(event));
    } else if (auto* holder = value.as<KPEventValueHolder>()) {
        // The holder fetches its event by identifier; one the store no longer knows inserts nothing.
        Value fetched = holder->eventValue();
        if (String text = KPEventValueHolder::detailedDescription(fetched.as<CalendarItem>()); !text.isNull())
            insertTextMessage(text);
    } else if (auto* reminder = value.as<CalendarReminder>()) {
        insertTextMessage(KPReminderValueHolder::detailedDescription(reminder));
    } else if (auto* holder = value.as<KPReminderValueHolder>()) {
        Value fetched = holder->reminderValue();
        if (String text = KPReminderValueHolder::detailedDescription(fetched.as<CalendarItem>()); !text.isNull())
            insertTextMessage(text);
    } else if (auto* conversation = value.as<KPChatConversation>()) {
        // Only the best answer is sent, not the whole conversation.
        if (RefPtr<KPChatMessage> answer = conversation->bestAnswer())
            insertMessageForChatMessage(*answer);
    } else if (auto* message = value.as<KPChatMessage>()) {
        insertMessageForChatMessage(*message);
    } else {
        // Numbers and other types without a branch of their own go out as their description.
        insertTextMessage(value.description());
    }
}

// Picture and text are two insertions, the picture first. Either may be missing, and the empty
// text of a picture-only message is skipped.
void MessagesViewController::insertMessageForChatMessage(const KPChatMessage& message)
{
    if (RefPtr<KPImageValueHolder> image = message.image()) {
        if (RefPtr<Data> bytes = image->imageData())
            insertFile(*bytes, image->imageFileExtension());
    }
    if (String text = message.message(); !text.isEmpty())
        insertTextMessage(text);
}
