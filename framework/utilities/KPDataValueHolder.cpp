/*
 * Wraps bytes, texts, links, images and contacts as resource holders, and moves the bytes of a
 * data holder between memory and its data file. holderWithValue() picks the wrapping by the
 * value's type. value() returns what is in memory or reads the file, data() turns that into bytes,
 * and the text, JSON and Base64 forms are made from data(). store() writes the file only while the
 * holder is dirty. The holder's own flags, metadata and cached description share m_dataLock, which
 * is not recursive, so code holding it must not call their accessors.
 */
#include "utilities/KPDataValueHolder.h"

#include "contacts/Contact.h"
#include "contacts/VCard.h"
#include "crypto/UUID.h"
#include "engine/KPActionContext.h"
#include "engine/KPActionContextConstants.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPSerializer.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "text/PDFText.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPContact.h"
#include "utilities/KPContactValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSDataExtended.h"
#include "utilities/NSStringExtended.h"
#include "model/KPSettings.h"

using namespace Orvex;

// The data and its converted forms are registered without setters; metadata and the two flags can
// also be written.
ORVEX_DEFINE_CLASS(KPDataValueHolder, b.property<&KPDataValueHolder::data>("data");
                   b.property<&KPDataValueHolder::metadata, &KPDataValueHolder::setMetadata>("metadata");
                   b.property<&KPDataValueHolder::loadURL, &KPDataValueHolder::setLoadURL>("loadURL");
                   b.property<&KPDataValueHolder::quickLook, &KPDataValueHolder::setQuickLook>("quickLook");
                   b.property<&KPDataValueHolder::asString>("asString");
                   b.property<&KPDataValueHolder::asPDFString>("asPDFString");
                   b.property<&KPDataValueHolder::asJSON>("asJSON");
                   b.property<&KPDataValueHolder::asBase64EncodedString>("asBase64EncodedString"))

namespace {

// A link's contents, loaded on the calling thread. File links name files only in the system's own
// folders, as texts naming files do.
RefPtr<Data> download(const URL& url)
{
    if (url.isFileURL())
        return Paths::isReadableNamedFile(url.path()) ? FileSystem::readFile(url.path()) : nullptr;
    URLRequest request(RefPtr<URL>(const_cast<URL*>(&url)));
    // The request blocks the calling thread, and the settings limit how large a response may be.
    request.setMaximumResponseSize(KPSettings::getInstance().maximumResponseSize());
    URLLoadResult result = URLLoader::sendSynchronousRequest(request);
    // An error discards any data that came with it, so callers get the result of an error-free
    // load or null.
    return result.error ? nullptr : result.data;
}

String nameWithoutExtension(const String& path)
{
    return PathText::deletingPathExtension(PathText::lastPathComponent(path));
}

// Any number outside 1 to 3, including 0, is treated as JPEG.
String utiForImageStoreType(int64_t imageStoreType)
{
    switch (imageStoreType) {
    case 1:
        return kUTTypePNG;
    case 2:
        return kUTTypeGIF;
    case 3:
        return kUTTypeHEIF;
    default:
        return kUTTypeJPEG;
    }
}

// Exports the contact as a vCard holder named after the record's full name. Null is returned, with
// a log entry, when there is no record or the card comes out empty.
RefPtr<KPResourceValueHolder> holderWithContact(const KPContact& contact)
{
    RefPtr<Contact> record = contact.cnContact();
    if (!record) {
        Log::write("Unable to export contact '%@': %@", { contact.fullName(), "the contact cannot be read" });
        return nullptr;
    }
    std::string card = VCard::serialize(*record);
    if (card.empty()) {
        Log::write("Unable to export contact '%@': %@", { record->fullName(), "no vCard was made" });
        return nullptr;
    }
    return KPDataValueHolder::holderWithData(Value(Data::create(card, false)), kUTTypeVCard, record->fullName());
}

// The text is tried as a readable file path first, then as a link with a scheme, and is otherwise
// kept as plain text. The order matters, because a path could also parse as a URL.
RefPtr<KPResourceValueHolder> holderWithText(const String& text, bool loadFile)
{
    if (Paths::isReadableNamedFile(text)) {
        String uti = NSStringExtended::utiForPath(text);
        String name = nameWithoutExtension(text);
        if (loadFile)
            return KPDataValueHolder::holderWithData(Value(FileSystem::readFile(text)), uti, name);
        RefPtr<URL> link = URL::fileURLWithPath(text);
        if (!link)
            return nullptr;
        auto holder = KPURLValueHolder::holderWithUrl(*link, name);
        // Sets the type found from the file's path, so the link holder describes the file it
        // points to.
        holder->setUti(uti);
        return holder;
    }
    RefPtr<URL> link = URL::create(text);
    // Requiring a scheme keeps an ordinary word such as "notes" from being taken for a relative
    // link.
    if (link && !link->scheme().isEmpty()) {
        String uti = NSStringExtended::utiForPath(text);
        // Image links are downloaded even when loadFile is false; a file link is read only when it
        // is true or the type is an image. Other links stay links.
        if (KPAction::isImageUTI(uti) || (link->isFileURL() && loadFile)) {
            String name = nameWithoutExtension(NSStringExtended::stringByDeletingScheme(text));
            return KPDataValueHolder::holderWithData(Value(download(*link)), uti, name);
        }
        return KPURLValueHolder::holderWithUrl(*link, nameWithoutExtension(link->lastPathComponent()));
    }
    // Plain text gets an ordinary resource holder, not a data holder.
    auto holder = KPResourceValueHolder::holderWithName(String(), kUTTypePlainText);
    holder->setValue(text);
    return holder;
}

} // namespace

KPDataValueHolder::KPDataValueHolder(Value bytes, String uti)
    : KPResourceValueHolder(newUUID(), String(), std::move(uti))
    , m_dirty(true)
{
    // The initializer has already marked the holder dirty, so the base setter is enough.
    KPValueHolder::setValue(std::move(bytes));
}

KPDataValueHolder::KPDataValueHolder(Value bytes, String uti, String name, RefPtr<Dictionary> metadata)
    : KPResourceValueHolder(newUUID(), String(), uti)
    , m_dirty(true)
    , m_loadURL(true)
    , m_metadata(std::move(metadata))
{
    // Only a null name is derived from the bytes; an empty one counts as given. A value that is
    // not Data, such as a link, keeps the null name. The type is copied to the base rather than
    // moved because it is needed here.
    if (name.isNull()) {
        if (auto* data = bytes.as<Data>())
            name = NSDataExtended::fileNameForUti(*data, uti, true);
    }
    assignName(std::move(name));
    KPValueHolder::setValue(std::move(bytes));
}

RefPtr<KPDataValueHolder> KPDataValueHolder::holderWithData(Value bytes, const String& uti)
{
    return make<KPDataValueHolder>(std::move(bytes), uti);
}

RefPtr<KPDataValueHolder> KPDataValueHolder::holderWithData(Value bytes, const String& uti, const String& name)
{
    return make<KPDataValueHolder>(std::move(bytes), uti, name, nullptr);
}

RefPtr<KPDataValueHolder> KPDataValueHolder::holderWithData(
    Value bytes, const String& uti, const String& name, RefPtr<Dictionary> metadata)
{
    return make<KPDataValueHolder>(std::move(bytes), uti, name, std::move(metadata));
}

// Tests the types in order, and the first match wins. The loadFile flag affects texts only: a URL
// value is downloaded either way.
RefPtr<KPResourceValueHolder> KPDataValueHolder::holderWithValue(const Value& value, bool loadFile)
{
    if (value.isNil())
        return nullptr;
    if (value.isString())
        return holderWithText(value.string(), loadFile);
    if (auto* image = value.as<Image>()) {
        RefPtr<Data> jpeg = ImageCodec::encodeJPEG(*image, 1.0);
        return jpeg ? holderWithData(Value(jpeg), kUTTypeJPEG) : nullptr;
    }
    // Tested before the general resource case, so an image holder that is also a resource is
    // turned into bytes with its metadata instead of being returned as it is.
    if (auto* imageHolder = value.as<KPImageValueHolder>()) {
        auto holder
            = holderWithData(Value(imageHolder->imageData()), utiForImageStoreType(imageHolder->imageStoreType()));
        holder->setMetadata(imageHolder->metadata());
        return holder;
    }
    // The same holder is returned, not a copy, so later changes to it are seen by both sides.
    if (auto* resource = value.as<KPResourceValueHolder>())
        return resource;
    // Bare bytes carry no type or name, so both stay null.
    if (auto* data = value.as<Data>())
        return holderWithData(Value(data), String());
    if (auto* link = value.as<URL>()) {
        String component = link->lastPathComponent();
        return holderWithData(Value(download(*link)), NSStringExtended::utiForPath(component),
            PathText::deletingPathExtension(component));
    }
    if (auto* contact = value.as<KPContact>())
        return holderWithContact(*contact);
    if (auto* holder = value.as<KPContactValueHolder>()) {
        // This can trigger the contact's first fetch. A holder that yields no contact falls
        // through to null.
        if (RefPtr<KPContact> contact = holder->contactValue())
            return holderWithContact(*contact);
    }
    return nullptr;
}

RefPtr<Object> KPDataValueHolder::clone() const
{
    auto copy = make<KPDataValueHolder>();
    // value() may read the data file, so it runs before the lock is taken.
    copy->KPValueHolder::setValue(value());
    // The copy keeps the identity, so with the same type and action it names the same data file as
    // the source.
    copy->setValueID(valueID());
    RefPtr<Dictionary> metadata;
    bool dirty;
    bool quickLook;
    {
        // Takes the three fields as one consistent set. The metadata dictionary itself is shared
        // with the copy, not duplicated.
        std::lock_guard lock(m_dataLock);
        metadata = m_metadata;
        dirty = m_dirty;
        quickLook = m_quickLook;
    }
    copy->setupWithUTI(uti(), name(), metadata);
    copy->setQuickLook(quickLook);
    // Bytes not yet in the data file are in no file for the copy either.
    copy->setDirty(dirty);
    return copy;
}

void KPDataValueHolder::setupWithUTI(const String& uti, const String& name, RefPtr<Dictionary> metadata)
{
    setUti(uti);
    setName(name);
    setMetadata(std::move(metadata));
}

String KPDataValueHolder::description() const
{
    String name = this->name();
    String uti = this->uti();
    std::lock_guard lock(m_dataLock);
    // A holder named "photo" gives "Data<photo>". The text is kept until setName() or setUti()
    // clears it.
    if (m_description.isNull())
        m_description = format("Data<%@>", { name.isEmpty() ? Value(uti) : Value(name) });
    return m_description;
}

// Builds the path anew on each call from the context, identity and type, so changing one of them
// can lead to a different file. Null means that no file can be named, and callers must check for
// it.
String KPDataValueHolder::dataFile() const
{
    Value identity = valueID();
    RefPtr<KPActionContext> context = this->context();
    if (!context || !isFileNameSafeID(identity))
        return {};
    // The uid comes from a stored record: only a UUID may become a folder name.
    Value actionUID = context->valueForVariable(VAR_LOCAL_ACTION_UID);
    if (!actionUID.isString() || !UUID::isUUIDShaped(actionUID.string()))
        return {};
    String folder = Paths::join(Paths::join(Paths::documentsFolder(), "Data Cache"), actionUID.string());
    return Paths::join(
        folder, PathText::appendingPathExtension(identity.string(), NSStringExtended::extensionForUti(uti())));
}

bool KPDataValueHolder::usesAsset(const String& path) const
{
    String file = dataFile();
    // The null check keeps a holder without a file from matching a null path.
    return !file.isNull() && file == path;
}

Value KPDataValueHolder::value() const
{
    Value held = KPValueHolder::value();
    if (held)
        return held;
    String path = dataFile();
    if (path.isNull())
        return {};
    RefPtr<Data> bytes = FileSystem::readFile(path);
    if (!bytes)
        return {};
    Value loaded(bytes);
    // The base setter is used because this class's own setValue() would mark bytes just read from
    // the file as dirty and have them written back.
    const_cast<KPDataValueHolder*>(this)->KPValueHolder::setValue(loaded);
    return loaded;
}

// Any assignment marks the holder dirty, even one with the same bytes, so the next store() tries
// to write them.
void KPDataValueHolder::setValue(Value bytes)
{
    KPValueHolder::setValue(std::move(bytes));
    setDirty(true);
}

RefPtr<Data> KPDataValueHolder::data() const
{
    Value held = value();
    // Only a URL-type holder that still holds a link is converted. Once its bytes have been read
    // from the data file, it holds Data and takes the last line like other types.
    if (uti() == kUTTypeURL) {
        if (auto* link = held.as<URL>()) {
            // The download is not kept, so every call loads the link again, including calls made
            // through asString() and the other converted forms.
            if (loadURL())
                return download(*link);
            return Data::create(link->absoluteString().utf8(), false);
        }
    }
    return RefPtr<Data>(held.as<Data>());
}

String KPDataValueHolder::asString() const
{
    // Null bytes give a null text here; the PDF, JSON and Base64 forms handle them the same way.
    RefPtr<Data> bytes = data();
    return bytes ? NSDataExtended::asString(*bytes) : String();
}

String KPDataValueHolder::asPDFString() const
{
    RefPtr<Data> bytes = data();
    return bytes ? PDFText::textOfDocument(*bytes) : String();
}

Value KPDataValueHolder::asJSON() const
{
    RefPtr<Data> bytes = data();
    return bytes ? NSDataExtended::asJSON(*bytes) : Value();
}

String KPDataValueHolder::asBase64EncodedString() const
{
    RefPtr<Data> bytes = data();
    return bytes ? NSDataExtended::asBase64EncodedString(*bytes) : String();
}

// The record is returned even when the bytes cannot be written; such failures are only logged, and
// the holder stays dirty so that a later store tries again.
RefPtr<Dictionary> KPDataValueHolder::store(const Value& context) const
{
    RefPtr<Dictionary> record = storeResource(context);
    if (RefPtr<Dictionary> metadata = this->metadata())
        record->set("metadata", KPSerializer().serialize(Value(metadata), context));
    // The file already matches a clean holder, so the bytes are neither loaded nor rewritten.
    if (!dirty())
        return record;
    String identity = valueIDText();
    String path = dataFile();
    if (path.isNull()) {
        // Kept in memory and dirty, so that the bytes are written once the holder belongs to an action.
        Log::write("Unable to store data: %@. Error:%@", { identity, "no data-cache folder" });
        return record;
    }
    // For a link with loadURL set, this downloads the contents, so storing can block on the
    // network.
    RefPtr<Data> bytes = data();
    if (!bytes) {
        Log::write("Unable to store data: %@. Error:%@", { identity, "no data" });
        return record;
    }
    String error;
    // The folder must exist before the write; the short-circuit skips writing when it cannot be
    // made, and error then holds that first failure.
    if (!FileSystem::createDirectory(PathText::deletingLastPathComponent(path), &error)
        || !FileSystem::writeAtomically(path, bytes->span(), &error)) {
        Log::write("Unable to store data: %@. Error:%@", { identity, error });
        return record;
    }
    std::lock_guard lock(m_dataLock);
    // Cleared only after a successful write; doing it earlier would stop a failed write from being
    // tried again.
    m_dirty = false;
    return record;
}

Value KPDataValueHolder::activityPlaceholderItem() const
{
    return value();
}

// Hands out the held value rather than data(), so a held link is passed on as a link without being
// downloaded.
Value KPDataValueHolder::activityItem() const
{
    return value();
}

bool KPDataValueHolder::dirty() const
{
    std::lock_guard lock(m_dataLock);
    return m_dirty;
}

// Passing false makes store() skip the data file, so it fits only when the bytes are already there
// or need no saving.
void KPDataValueHolder::setDirty(bool dirty)
{
    std::lock_guard lock(m_dataLock);
    m_dirty = dirty;
}

bool KPDataValueHolder::loadURL() const
{
    std::lock_guard lock(m_dataLock);
    return m_loadURL;
}

// Matters only while a URL-type holder holds a link: true makes data() fetch its contents, false
// makes it return the address as UTF-8 text.
void KPDataValueHolder::setLoadURL(bool loadURL)
{
    std::lock_guard lock(m_dataLock);
    m_loadURL = loadURL;
}

bool KPDataValueHolder::quickLook() const
{
    std::lock_guard lock(m_dataLock);
    return m_quickLook;
}

void KPDataValueHolder::setQuickLook(bool quickLook)
{
    std::lock_guard lock(m_dataLock);
    m_quickLook = quickLook;
}

RefPtr<Dictionary> KPDataValueHolder::metadata() const
{
    std::lock_guard lock(m_dataLock);
    return m_metadata;
}

// Does not mark the holder dirty, because metadata goes into the record on every store and not
// into the data file.
void KPDataValueHolder::setMetadata(RefPtr<Dictionary> metadata)
{
    std::lock_guard lock(m_dataLock);
    m_metadata = std::move(metadata);
}

void KPDataValueHolder::setName(String name)
{
    KPResourceValueHolder::setName(std::move(name));
    // Locked only after the base setter has returned; the cached description includes the name and
    // must be rebuilt.
    std::lock_guard lock(m_dataLock);
    m_description = String();
}

void KPDataValueHolder::setUti(String uti)
{
    KPResourceValueHolder::setUti(std::move(uti));
    // The type appears in the description of an unnamed holder, so the cached text is dropped here
    // too.
    std::lock_guard lock(m_dataLock);
    m_description = String();
}
