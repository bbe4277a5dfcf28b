/*
 * Turns the items of a drop session into values for an action's run and looks after the file
 * copies made on the way. A type identifier is chosen from what the action accepts, then consume
 * loads the items that conform to it. Each load answers on its own thread, where a web link
 * dropped as text is also fetched, and then posts to the main loop, which converts the result and
 * records a value or a failure. The last answer hands the object to the completion. Copies share
 * one folder, created for the first file and removed when the run ends.
 */
#include "launcher/KPDroppedItems.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Log.h"
#include "types/TypeDatabase.h"
#include "ui/DropInteraction.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIImageExtended.h"
#include <memory>
#include <utility>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDroppedItems, b.conforms(KPActionPerformerDelegate::protocolName))

namespace {

constexpr const char* urlType = "public.url";
constexpr const char* textType = "public.text";
// What a link dropped as text may bring, and how long it may keep the drop waiting without progress.
constexpr int64_t longestLinkContents = 16 * 1024 * 1024;
constexpr double linkTimeout = 30;
// Names longer than this are cut (in bytes, on a character boundary) so that a copy can always be made.
constexpr size_t longestName = 200;

bool conforms(const ItemProvider& item, const String& type)
{
    return item.hasItemConformingToTypeIdentifier(type);
}

} // namespace

// The shape follows the number of values read, not of items dropped: three items with two failures
// give the single value, not a list of one.
Value KPDroppedItems::data() const
{
    if (m_values.empty())
        return {};
    if (m_values.size() == 1)
        return m_values.front();
    auto list = Array::create();
    for (const auto& value : m_values)
        list->append(value);
    return Value(list);
}

void KPDroppedItems::removeFolder()
{
    String folder;
    {
        // The path is taken out and cleared under the lock, so a second call finds nothing to
        // remove, and the slower deletion runs without holding it.
        std::lock_guard lock(m_folderLock);
        folder = std::exchange(m_folder, String());
    }
    String error;
    if (!folder.isEmpty() && !FileSystem::removeItem(folder, &error))
        Log::write("Unable to remove dropped items. %@", { Value(error) });
}

void KPDroppedItems::performEnded(KPRuntimeActionContext*, int64_t result)
{
    constexpr int64_t suspended = 3;
    // A suspended run still needs its files when it resumes, so the folder stays until a later
    // call with another result.
    if (result != suspended)
        removeFolder();
}

// For example "docs/.my\file.txt." is reduced to ".my\file.txt.", then ".my_file.txt.", and ends
// as "my_file.txt". A name of only dots and spaces becomes empty and gets the fallback name.
String KPDroppedItems::sanitizedFileName(const String& name)
{
    std::string text = PathText::lastPathComponent(name).utf8();
    std::string clean;
    for (unsigned char c : text)
        clean.push_back(c < 0x20 || c == 0x7f || c == '/' || c == '\\' ? '_' : char(c));
    size_t start = clean.find_first_not_of(". ");
    clean = start == std::string::npos ? std::string() : clean.substr(start);
    while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.'))
        clean.pop_back();
    if (clean.size() > longestName) {
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With a
        // three-byte character at bytes 199 to 201, cut moves from 200 to 199 and the whole
        // character goes.
        size_t cut = longestName;
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xc0) == 0x80)
            --cut;
        clean.resize(cut);
    }
    return clean.empty() ? String("Dropped Item") : String::fromUTF8(clean);
}

bool KPDroppedItems::actionAcceptsSession(const DropSession& session, const KPAction& action)
{
    const auto& accepted = action.acceptableUTIs();
    if (!accepted.empty() && accepted.front().lowercased() == "*")
        return true;
    return session.hasItemsConformingToTypeIdentifiers(accepted);
}

// The action's order decides, not the session's: accepting image before text picks image even if
// the text item comes first. With "*", consume later leaves out items that do not conform to the
// first item's type.
String KPDroppedItems::typeIdentifierForSession(const DropSession& session, const KPAction& action)
{
    for (const auto& accepted : action.acceptableUTIs()) {
        if (accepted.lowercased() == "*") {
            if (session.items().empty())
                return {};
            auto types = session.items().front()->registeredTypeIdentifiers();
            return types.empty() ? String() : types.front();
        }
        if (session.hasItemsConformingToTypeIdentifiers({ accepted }))
            return accepted;
    }
    return {};
}

void KPDroppedItems::consume(const DropSession& session, const RefPtr<KPAction>& action, const String& type,
    std::function<void(const RefPtr<KPDroppedItems>&)> completion)
{
    std::vector<RefPtr<ItemProvider>> items;
    for (const auto& item : session.items()) {
        if (conforms(*item, type))
            items.push_back(item);
    }
    if (items.empty())
        return;
    auto dropped = make<KPDroppedItems>();
    dropped->m_action = action;
    // The loads answer on threads of their own; their values are taken in on the main loop, one at a time.
    auto waiting = std::make_shared<size_t>(items.size());
    auto finish = std::make_shared<std::function<void(const RefPtr<KPDroppedItems>&)>>(std::move(completion));
    for (const auto& item : items) {
        // Only the load asks for the general image type; consumeItem still gets the identifier
        // that was chosen.
        auto loadType = KPAction::isImageUTI(type) ? String("public.image") : type;
        String name = item->suggestedName();
        item->loadItemForTypeIdentifier(loadType, [dropped, type, name, waiting, finish](const Value& given, const String& givenError) {
            // A link dropped as text stands for what it links to: read here, on the load's thread.
            Value loaded = given;
            String loadError = givenError;
            // File links are left alone here, since consumeItem reads those from disk.
            if (RefPtr<URL> link = type == textType && loadError.isEmpty() ? given.asRef<URL>() : nullptr; link && !link->isFileURL())
                loaded = contentsOfLink(*link, loadError);
            // The counter and both lists are touched only on the main loop, so they need no lock.
            // Failures count down too: three items with one unreadable go 3, 2, 1, 0 and complete
            // with two values and one failure. Values stand in the order of the answers, not of
            // the drop.
            RunLoop::main().post([dropped, type, name, waiting, finish, loaded, loadError] {
                String error = loadError;
                Value value = error.isEmpty() ? dropped->consumeItem(loaded, type, name, error) : Value();
                if (value)
                    dropped->m_values.push_back(value);
                else
                    dropped->m_failures.push_back(error.isEmpty() ? String("An item could not be read") : error);
                if (!error.isEmpty())
                    Log::write(error);
                if (--*waiting == 0 && *finish)
                    (*finish)(dropped);
            });
        });
    }
}

Value KPDroppedItems::contentsOfLink(const URL& link, String& error)
{
    URLRequest request(URL::create(link.absoluteString()), linkTimeout);
    request.setMaximumResponseSize(longestLinkContents);
    URLLoadResult result = URLLoader::sendSynchronousRequest(request);
    if (result.error) {
        error = link.absoluteString() + ": " + result.error->localizedDescription();
        return {};
    }
    if (result.response && result.response->statusCode() >= 400) {
        error = link.absoluteString() + ": the server answered " + String::number(int64_t(result.response->statusCode()));
        return {};
    }
    // An answer without a body becomes empty data, because nil would be reported as an unreadable
    // item.
    return result.data ? Value(result.data) : Value(Data::create());
}

Value KPDroppedItems::consumeItem(const Value& item, const String& type, const String& name, String& error)
{
    if (!item) {
        error = "An item could not be read";
        return {};
    }
    const TypeDatabase& types = TypeDatabase::shared();
    // A file URL is also a URL by type, so without the second test a dropped file would be passed
    // on as a link instead of being copied.
    if (types.conformsTo(type, urlType) && !types.conformsTo(type, "public.file-url")) {
        RefPtr<URL> link = NSURLExtended::urlForValue(item);
        return link ? Value(link) : item;
    }
    if (KPAction::isImageUTI(type)) {
        RefPtr<Image> image = UIImageExtended::imageWithValue(item);
        // Contents that do not decode as an image are passed on unchanged, not counted as a
        // failure.
        if (!image)
            return item;
        auto holder = KPImageValueHolder::holderWithImage(image, 0);
        if (auto* bytes = item.as<Data>())
            holder->setMetadata(UIImageExtended::metadata(*bytes));
        if (!name.isEmpty())
            holder->setName(name);
        return Value(holder);
    }
    RefPtr<URL> file = item.asRef<URL>();
    // Only the exact text identifier is decoded to a string; a narrower one such as "public.html"
    // falls through to the file and data cases below.
    if (type == textType) {
        if (auto* bytes = item.as<Data>())
            return Value(String::fromUTF8(bytes->asStringView()));
        if (file && file->isFileURL()) {
            RefPtr<Data> contents = FileSystem::readFile(file->path(), &error);
            return contents ? Value(String::fromUTF8(contents->asStringView())) : Value();
        }
        return item;
    }
    if (file && file->isFileURL()) {
        String copy = copyIntoFolder(file->path(), error);
        return copy.isEmpty() ? Value() : Value(URL::fileURLWithPath(copy));
    }
    if (item.as<Data>())
        return Value(KPDataValueHolder::holderWithData(item, type, name));
    return item;
}

String KPDroppedItems::copyIntoFolder(const String& path, String& error)
{
    String folder;
    {
        std::lock_guard lock(m_folderLock);
        // Created on the first copy, so a drop without files leaves no folder behind.
        if (m_folder.isEmpty())
            m_folder = KPActionDataSource::newTemporaryFolderForAction(m_action.get(), true);
        folder = m_folder;
    }
    if (folder.isEmpty()) {
        error = "No folder for the dropped items";
        return {};
    }
    String name = sanitizedFileName(path);
    String base = PathText::deletingPathExtension(name);
    String extension = PathText::pathExtension(name);
    String target = folder + "/" + name;
    // Numbering starts at 2: a second "photo.jpg" becomes "photo 2.jpg", the next "photo 3.jpg",
    // so copies of equally named files do not collide.
    for (int64_t copy = 2; FileSystem::fileExists(target); ++copy)
        target = folder + "/" + base + " " + String::number(copy) + (extension.isEmpty() ? String() : "." + extension);
    String reason;
    if (!FileSystem::copyItem(path, target, &reason)) {
        error = PathText::lastPathComponent(path) + ": " + reason;
        return {};
    }
    return target;
}
