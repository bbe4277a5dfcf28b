/*
 * Serves events and reminders from a folder tree in which each calendar is a subfolder of .ics
 * files, and writes changes back to those files. Queries and edits take m_mutex and call refresh,
 * which rereads what the folder watch reports into m_calendars and m_index, the map from item
 * identifier to calendar and file name. Answers are copies built by makeItem and copyOf, so a
 * caller can change them without touching the store's records. Edits write to disk first and then
 * refresh again, so memory follows the files. Pointers from storedCalendar hold only until the
 * next refresh.
 */
#include "calendar/EventStore.h"

#include "calendar/CalendarModule.h"
#include "calendar/CalendarQuickReader.h"
#include "core/NeverDestroyed.h"
#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/StoreFiles.h"
#include "fs/StoreFolderWatch.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <algorithm>
#include <atomic>
#include "loop/Thread.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace Orvex {

// One .ics file as last read. An event file has its parsed document from the start; a reminder
// taken by the quick reader starts with text and fields only. The mutable members are caches that
// documentOf and fieldsOf fill through const references, under the store's lock.
struct EventStore::StoredFile {
    // Compared with the file's present stamp to decide whether it must be read again.
    StoreFiles::Stamp stamp;
    // The parsed document, shared with the reminders answered from it until they change
    // (EventStore::ownDocument). A reminder file read without the module's parser keeps its text
    // instead, parsed on the first need (EventStore::documentOf).
    mutable std::shared_ptr<CalendarDocument> calendar;
    std::shared_ptr<const std::string> text;
    bool isReminder { false };
    // The item's key in m_index. It must match the identifier inside the document, so
    // indexCalendar changes both together.
    String identifier;
    // A reminder's fields, read once and copied into every reminder answered from the file.
    mutable RefPtr<CalendarReminder> fields;
};

struct EventStore::StoredCalendar {
    // The folder's name, which is also the key in m_calendars.
    String identifier;
    String title;
    RefPtr<Color> color;
    CalendarEntityType entityType { CalendarEntityType::Event };
    // Keyed by file name, which need not match the item's identifier.
    std::map<String, std::unique_ptr<StoredFile>> files;
};

namespace {

String readSmallFile(const String& path)
{
    auto data = FileSystem::readFile(path);
    return data ? String(data->asStringView()).trimmed() : String();
}

RefPtr<Color> parseColor(const String& text)
{
    // Accepts #RRGGBB and #RRGGBBAA; other lengths give no colour. "#FF8000" runs the loop three
    // times and yields 1.0, about 0.502 and 0, with alpha left at its default of 255, so opaque.
    std::string value = text.utf8();
    if (value.size() != 7 && value.size() != 9)
        return nullptr;
    if (value[0] != '#')
        return nullptr;
    unsigned components[4] = { 0, 0, 0, 255 };
    for (size_t i = 0; i < (value.size() - 1) / 2; ++i) {
        char* end = nullptr;
        std::string pair = value.substr(1 + 2 * i, 2);
        // The end pointer must reach the end of the pair: "G0" stops at once and "0G" after one
        // digit, and both reject the whole colour.
        components[i] = static_cast<unsigned>(std::strtoul(pair.c_str(), &end, 16));
        if (!end || *end)
            return nullptr;
    }
    return Color::create(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0, components[3] / 255.0);
}

String formatColor(const Color& color)
{
    // Clamping keeps each component within two hex digits, so the longest text, nine characters
    // and the terminator, fits the buffer. 0.5 gives 127.5, rounded to 128 and written as 80.
    auto byte
        = [](double component) { return static_cast<unsigned>(std::lround(std::clamp(component, 0.0, 1.0) * 255)); };
    char text[16];
    // Opaque colours take the short form, which parseColor reads back with full alpha.
    if (color.alpha() >= 1.0)
        std::snprintf(text, sizeof(text), "#%02X%02X%02X", byte(color.red()), byte(color.green()), byte(color.blue()));
    else
        std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", byte(color.red()), byte(color.green()),
            byte(color.blue()), byte(color.alpha()));
    return String(text);
}

const char* entityName(CalendarEntityType type)
{
    return type == CalendarEntityType::Reminder ? "reminders" : "events";
}

} // namespace

RefPtr<EventStore> EventStore::shared()
{
    // Never destroyed: listings run on background threads that may still be asking for the store while
    // the process exits.
    struct Shared {
        std::mutex mutex;
        RefPtr<EventStore> store;
    };
    static NeverDestroyed<Shared> shared;
    std::lock_guard lock(shared->mutex);
    // The folder is asked for on each call: if the data root has changed, a new store replaces the
    // old one, which lives on for those still holding it.
    String folder = defaultFolder();
    if (!shared->store || shared->store->folder() != folder)
        shared->store = create(folder);
    return shared->store;
}

String EventStore::defaultFolder()
{
    return Paths::join(Paths::dataRoot(), "Calendars");
}

RefPtr<EventStore> EventStore::create(const String& folder, bool watch)
{
    return make<EventStore>(folder, watch);
}

EventStore::EventStore(const String& folder, bool watch)
    : m_folder(folder)
    , m_watch(folder, 1, watch, changedNotification)
{
}

EventStore::~EventStore() = default;

// Brings m_calendars and m_index up to date with the disk, and returns at once when the watch has
// seen no change. The caller must hold m_mutex. Pointers to stored calendars or files taken
// earlier may dangle afterwards.
void EventStore::refresh()
{
    StoreFolderWatch::Changes changes = m_watch.takeChanges();
    if (changes.isEmpty())
        return;
    // Only the calendars whose folders changed are read again, and in them only the files whose
    // stamps changed.
    std::set<String> reread;
    // An empty name stands for the store's own folder, where calendars may have come or gone, so
    // its subfolders are compared with the known calendars.
    if (changes.everything || changes.folders.count(String::empty())) {
        std::vector<String> present = StoreFiles::subfolders(m_folder);
        for (auto& [identifier, calendar] : m_calendars) {
            // The binary search needs the folder names in sorted order. A known calendar whose
            // folder is gone is put on the list so that calendarToRead drops it.
            if (!std::binary_search(present.begin(), present.end(), identifier))
                reread.insert(identifier);
        }
        for (const String& identifier : present) {
            // Present folders that are neither reported nor new keep what was read before.
            if (changes.everything || changes.folders.count(identifier) || !m_calendars.count(identifier))
                reread.insert(identifier);
        }
    } else {
        // The watch reaches one level down: a changed folder is a calendar's.
        reread = std::move(changes.folders);
    }
    // Every calendar read again leaves the index first, so that an item moved between two of them is
    // not taken for a second item with its identifier.
    for (const String& identifier : reread) {
        if (auto* calendar = storedCalendar(identifier))
            unindex(*calendar);
    }
    std::vector<StoredCalendar*> reading;
    for (const String& identifier : reread) {
        if (StoredCalendar* calendar = calendarToRead(identifier))
            reading.push_back(calendar);
    }
    // Files are read on several threads, but the index is built afterwards on this one: it is
    // shared by all calendars. The set's order decides which calendar is indexed first, and so
    // which of two items with the same identifier keeps it.
    loadCalendars(reading, loadModule<CalendarModule>());
    size_t read = 0;
    for (StoredCalendar* calendar : reading)
        read += calendar->files.size();
    m_index.reserve(m_index.size() + read);
    for (StoredCalendar* calendar : reading)
        indexCalendar(*calendar);
}

void EventStore::unindex(const StoredCalendar& calendar)
{
    for (const auto& [name, file] : calendar.files) {
        auto entry = m_index.find(file->identifier);
        // An entry is erased only if it points to this very file. The same identifier may by now
        // belong to a file in another calendar, whose entry must stay.
        if (entry != m_index.end() && entry->second.first == calendar.identifier && entry->second.second == name)
            m_index.erase(entry);
    }
}

// Gives the record to load a folder into, reusing the existing one so that loadCalendar can keep
// its unchanged files. For a hidden name or a missing folder it drops the record and returns null.
// unindex must have run before, or m_index would go on naming a calendar that is gone.
EventStore::StoredCalendar* EventStore::calendarToRead(const String& identifier)
{
    String folder = Paths::join(m_folder, identifier);
    if (identifier.startsWith(".") || !FileSystem::isDirectory(folder)) {
        m_calendars.erase(identifier);
        return nullptr;
    }
    auto& slot = m_calendars[identifier];
    if (!slot)
        slot = std::make_unique<StoredCalendar>();
    slot->identifier = identifier;
    return slot.get();
}

void EventStore::loadCalendars(const std::vector<StoredCalendar*>& calendars, const CalendarModule* module) const
{
    // A cold read of a large folder is mostly waiting on the file system for one small file after
    // another: a few threads read calendars side by side. The module's calls take turns.
    std::mutex moduleLock;
    // Each increment hands out one index, so every calendar is loaded by exactly one thread and
    // the threads write to separate records.
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t index; (index = next++) < calendars.size();)
            loadCalendar(*calendars[index], module, moduleLock);
    };
    // The calling thread works too, so helpers come on top of it. Three calendars use none; with
    // four or more, eight hardware threads give min(3, 7) = 3 and two give 1. An unknown count of
    // 0 is raised to 1 and gives none.
    size_t helpers = calendars.size() < 4 ? 0 : std::min<size_t>(3, std::max(1u, std::thread::hardware_concurrency()) - 1);
    std::vector<std::unique_ptr<Thread>> threads;
    for (size_t i = 0; i < helpers; ++i)
        threads.push_back(std::make_unique<Thread>("EventStore reader", work));
    work();
    // The work refers to locals of this call, so all threads must end before it returns.
    for (auto& thread : threads)
        thread->join();
}

// Reads one calendar's folder into its record, running on any of the reader threads. It may touch
// only this record and must call the module under moduleLock; the index is left to indexCalendar.
void EventStore::loadCalendar(StoredCalendar& calendar, const CalendarModule* module, std::mutex& moduleLock) const
{
    String folder = Paths::join(m_folder, calendar.identifier);
    calendar.title = readSmallFile(Paths::join(folder, "displayname"));
    // A missing or blank name file leaves the folder's name as the title.
    if (calendar.title.isEmpty())
        calendar.title = calendar.identifier;
    calendar.color = parseColor(readSmallFile(Paths::join(folder, "color")));

    std::map<String, std::unique_ptr<StoredFile>> files;
    // Turns one file's data into a StoredFile, trying the quick reader first and the module's
    // parser only when that declines. It dereferences the module, so both callers below check it
    // beforehand.
    auto take = [&](const String& name, const StoreFiles::Stamp& stamp, std::string data) {
        auto file = std::make_unique<StoredFile>();
        file->stamp = stamp;
        if (RefPtr<CalendarReminder> fields = CalendarQuickReader::readReminder(data, *module, &moduleLock)) {
            file->isReminder = true;
            file->identifier = fields->calendarItemIdentifier();
            file->fields = std::move(fields);
            file->text = std::make_shared<const std::string>(std::move(data));
            // Names arrive in ascending order in the sorted listing, so the end is the right hint
            // and insertion needs no search.
            files.emplace_hint(files.end(), name, std::move(file));
            return;
        }
        // Held to the end, since the questions to the parsed document are module calls as well.
        std::unique_lock lock(moduleLock);
        CalendarDocumentPtr parsed(module->parse(data));
        if (!parsed) {
            // A file left out here is unknown to the next read of its calendar, so it is then
            // tried again even with the same stamp.
            Log::write("Calendar file \"%@\" holds no event or reminder", { Paths::join(folder, name) });
            return;
        }
        file->isReminder = module->holdsReminder(parsed.get());
        file->identifier = module->identifier(parsed.get());
        file->calendar = std::shared_ptr<CalendarDocument>(parsed.release(), CalendarDocumentDeleter());
        files.emplace_hint(files.end(), name, std::move(file));
    };
    StoreFiles::FolderReader reader(folder);
    // Without the module the files stay unread (the loader says why, once).
    if (calendar.files.empty() && module) {
        // Nothing read before: every file is read, and looked at once it is open.
        std::vector<std::string> names = reader.namesWithExtension("ics");
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            StoreFiles::Stamp stamp;
            // A file that can no longer be read, perhaps removed since the listing, is passed
            // over.
            if (std::optional<std::string> data = reader.readWithStamp(name, stamp))
                take(String(name), stamp, std::move(*data));
        }
    } else {
        // The stamps tell which files to read again.
        for (const auto& [name, stamp] : reader.filesWithExtension("ics")) {
            auto known = calendar.files.find(name);
            if (known != calendar.files.end() && known->second->stamp == stamp) {
                // Moving the record keeps its parsed document and cached fields. It leaves a null
                // pointer in the old map, so nothing may use that map until it is replaced below.
                files.emplace_hint(files.end(), name, std::move(known->second));
                continue;
            }
            if (!module)
                continue;
            // The stamp was taken before the data. If the file changes in between, the older stamp
            // will not match next time and the file is read again.
            if (std::optional<std::string> data = reader.read(name, stamp.size))
                take(name, stamp, std::move(*data));
        }
    }
    // Records of files no longer in the folder go away with the old map.
    calendar.files = std::move(files);

    String type = readSmallFile(Paths::join(folder, "entitytype"));
    if (type == "reminders" || type == "events") {
        calendar.entityType = type == "reminders" ? CalendarEntityType::Reminder : CalendarEntityType::Event;
    } else {
        // Without a usable type file the contents decide: a single reminder makes it a reminder
        // calendar, and an empty folder counts as events.
        bool hasReminders = std::any_of(
            calendar.files.begin(), calendar.files.end(), [](auto& file) { return file.second->isReminder; });
        calendar.entityType = hasReminders ? CalendarEntityType::Reminder : CalendarEntityType::Event;
    }
}

// Enters a loaded calendar's items into m_index. An identifier that is unusable or already taken
// is replaced by a fresh one, in memory and in the file, so that each index entry leads to one
// file. The calendar's former entries must be gone already, or its own items would look like
// duplicates.
void EventStore::indexCalendar(StoredCalendar& calendar)
{
    const CalendarModule* module = loadModule<CalendarModule>();
    const String& identifier = calendar.identifier;
    String folder = Paths::join(m_folder, identifier);
    for (auto& [name, file] : calendar.files) {
        String uid = file->identifier;
        if (!StoreFiles::isSafeIdentifier(uid) || m_index.count(uid)) {
            String fresh = UUID::createString();
            Log::write("An item of \"%@\" without a usable identifier (\"%@\") gets the identifier %@",
                { Paths::join(identifier, name), uid.isNull() ? String::empty() : uid, fresh });
            // Items answered before keep the document they share.
            CalendarDocument* document = documentOf(*file);
            if (!document)
                continue;
            auto renamed = std::shared_ptr<CalendarDocument>(module->copy(document), CalendarDocumentDeleter());
            module->setIdentifier(renamed.get(), fresh);
            file->calendar = std::move(renamed);
            // The kept text and the cached fields still carry the old identifier, so both are
            // dropped; fieldsOf reads the fields again from the renamed document.
            file->text = nullptr;
            file->fields = nullptr;
            String path = Paths::join(folder, name);
            String error;
            // Taking the stamp of the file just written lets the next read recognise it as known.
            // If writing fails, the fresh identifier holds in memory only.
            if (FileSystem::writeAtomically(path, module->serialize(file->calendar.get()), &error))
                file->stamp = StoreFiles::stamp(path).value_or(file->stamp);
            else
                Log::write(error);
            uid = fresh;
            file->identifier = fresh;
        }
        m_index[uid] = { identifier, name };
    }
}

EventStore::StoredCalendar* EventStore::storedCalendar(const String& identifier)
{
    auto found = m_calendars.find(identifier);
    return found == m_calendars.end() ? nullptr : found->second.get();
}

RefPtr<EventCalendar> EventStore::copyOf(const StoredCalendar& stored) const
{
    auto calendar = EventCalendar::create(stored.entityType);
    calendar->setCalendarIdentifier(stored.identifier);
    calendar->setTitle(stored.title);
    calendar->setColor(stored.color);
    // EventCalendar starts out as new, but this one is already on disk.
    calendar->setIsNew(false);
    return calendar;
}

// Builds the item handed to a caller, together with the source that save needs to write it back.
// An event gets its own copy of the document at once; a reminder gets copied fields and a share in
// the document or text, which ownDocument turns into a copy of its own on saving.
RefPtr<CalendarItem> EventStore::makeItem(
    const StoredCalendar& calendar, const String& fileName, const StoredFile& file) const
{
    auto source = std::make_unique<CalendarItemSource>();
    const CalendarModule* module = loadModule<CalendarModule>();
    RefPtr<CalendarItem> item;
    if (file.isReminder) {
        // Reading a file's fields costs far more than copying them: a reminder takes the fields read
        // once, and a copy of the file's document only when it is saved.
        auto reminder = make<CalendarReminder>();
        reminder->copyFields(fieldsOf(file));
        source->shared = file.calendar;
        // The text is needed only while no document has been parsed; ownDocument prefers the
        // shared document.
        if (!file.calendar)
            source->text = file.text;
        item = reminder;
    } else {
        source->calendar.reset(module->copy(file.calendar.get()));
        source->master = module->master(source->calendar.get());
        item = make<CalendarEvent>();
        item->readFields(*source);
    }
    source->fileName = fileName;
    CalendarItem& base = *item;
    base.m_source = std::move(source);
    base.m_calendar = copyOf(calendar);
    base.m_storedCalendarIdentifier = calendar.identifier;
    base.m_isNew = false;
    // Reading or copying fields may leave change bits set, and an item fresh from the store has no
    // changes.
    base.m_changes = 0;
    return item;
}

// Returns the reminder fields of a file, read from its document on the first call and cached.
// Callers copy from the result or test it, and must not change it, since later answers are built
// from it.
const CalendarReminder& EventStore::fieldsOf(const StoredFile& file)
{
    if (!file.fields) {
        // The view only borrows the document's main component for reading; the document stays
        // owned by the file.
        CalendarItemSource view;
        view.master = loadModule<CalendarModule>()->master(documentOf(file));
        auto fields = make<CalendarReminder>();
        fields->readFields(view);
        file.fields = fields;
    }
    return *file.fields;
}

// Returns the file's document, parsing the kept text on the first need, or null if that fails. The
// file keeps ownership, so code that changes the document must copy it first, as indexCalendar
// does.
CalendarDocument* EventStore::documentOf(const StoredFile& file)
{
    if (!file.calendar && file.text) {
        CalendarDocumentPtr parsed(loadModule<CalendarModule>()->parse(*file.text));
        if (parsed)
            file.calendar = std::shared_ptr<CalendarDocument>(parsed.release(), CalendarDocumentDeleter());
    }
    return file.calendar.get();
}

// Gives an item a document of its own before it is written to, because the shared one also serves
// the store and other reminders. It does nothing if there is one already. On failure the source is
// unchanged and error, if given, says why.
bool EventStore::ownDocument(CalendarItemSource& source, String* error)
{
    if (source.calendar)
        return true;
    const CalendarModule* module = loadModule<CalendarModule>();
    if (source.shared)
        source.calendar.reset(module->copy(source.shared.get()));
    else if (source.text)
        source.calendar.reset(module->parse(*source.text));
    if (!source.calendar) {
        if (error)
            *error = "The calendar file of the item could not be read";
        return false;
    }
    // The main component must come from the new copy, not from the shared document, which is
    // released next.
    source.master = module->master(source.calendar.get());
    source.shared = nullptr;
    source.text = nullptr;
    return true;
}

std::vector<RefPtr<EventCalendar>> EventStore::calendars(CalendarEntityType type)
{
    std::lock_guard lock(m_mutex);
    refresh();
    std::vector<RefPtr<EventCalendar>> result;
    for (const auto& [identifier, calendar] : m_calendars) {
        if (calendar->entityType == type)
            result.push_back(copyOf(*calendar));
    }
    return result;
}

RefPtr<EventCalendar> EventStore::calendar(const String& identifier)
{
    std::lock_guard lock(m_mutex);
    refresh();
    auto* stored = storedCalendar(identifier);
    return stored ? copyOf(*stored) : nullptr;
}

RefPtr<EventCalendar> EventStore::defaultCalendar(CalendarEntityType type)
{
    std::lock_guard lock(m_mutex);
    refresh();
    return defaultCalendarLocked(type);
}

// Returns the first calendar of the type in m_calendars' order, or creates and saves one. It takes
// no lock because save calls it while holding m_mutex.
RefPtr<EventCalendar> EventStore::defaultCalendarLocked(CalendarEntityType type)
{
    for (const auto& [identifier, calendar] : m_calendars) {
        if (calendar->entityType == type)
            return copyOf(*calendar);
    }
    auto calendar = EventCalendar::create(type);
    calendar->setCalendarIdentifier(UUID::createString());
    calendar->setTitle(type == CalendarEntityType::Reminder ? "Reminders" : "Calendar");
    String error;
    if (!writeCalendar(*calendar, &error)) {
        Log::write(error);
        return nullptr;
    }
    // Loads the new folder, so that save finds the calendar when it looks up its identifier right
    // after.
    refresh();
    return calendar;
}

// Nothing is written yet: the calendar stays new, and save refuses items for it until saveCalendar
// has stored it.
RefPtr<EventCalendar> EventStore::newCalendar(CalendarEntityType type)
{
    auto calendar = EventCalendar::create(type);
    calendar->setCalendarIdentifier(UUID::createString());
    return calendar;
}

bool EventStore::writeCalendar(EventCalendar& calendar, String* error)
{
    // The identifier becomes a folder name, so one that is no plain file name is replaced.
    if (!Paths::isPlainFileName(calendar.calendarIdentifier()))
        calendar.setCalendarIdentifier(UUID::createString());
    String folder = Paths::join(m_folder, calendar.calendarIdentifier());
    if (!FileSystem::createDirectory(folder, error))
        return false;
    // An empty title writes only a line break, which loadCalendar trims to nothing and replaces
    // with the folder's name.
    if (!FileSystem::writeAtomically(Paths::join(folder, "displayname"),
            (calendar.title().isNull() ? String::empty() : calendar.title()).utf8() + "\n", error))
        return false;
    if (calendar.color()) {
        if (!FileSystem::writeAtomically(
                Paths::join(folder, "color"), formatColor(*calendar.color()).utf8() + "\n", error))
            return false;
    } else if (FileSystem::fileExists(Paths::join(folder, "color"))) {
        // A colour file left behind would bring the old colour back on the next read.
        FileSystem::removeItem(Paths::join(folder, "color"));
    }
    // The type is written down because an empty calendar has no items to tell it by: without this
    // file an empty reminder calendar would be read as one of events.
    if (!FileSystem::writeAtomically(
            Paths::join(folder, "entitytype"), std::string(entityName(calendar.entityType())) + "\n", error))
        return false;
    calendar.setIsNew(false);
    return true;
}

bool EventStore::saveCalendar(EventCalendar& calendar, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    // A stored calendar cannot change its type, since its files hold items of the old one.
    if (auto* stored = storedCalendar(calendar.calendarIdentifier());
        stored && stored->entityType != calendar.entityType()) {
        if (error)
            *error
                = format("The calendar \"%@\" holds %s", { calendar.title(), String(entityName(stored->entityType)) });
        return false;
    }
    bool written = writeCalendar(calendar, error);
    // Needed after a failure too, as some of the folder's files may have been written by then.
    refresh();
    return written;
}

bool EventStore::removeCalendar(EventCalendar& calendar, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    if (!storedCalendar(calendar.calendarIdentifier())) {
        if (error)
            *error = format("No calendar has the identifier \"%@\"", { calendar.calendarIdentifier() });
        return false;
    }
    // Removes the folder with every item in it.
    bool removed = FileSystem::removeItem(Paths::join(m_folder, calendar.calendarIdentifier()), error);
    refresh();
    if (removed)
        calendar.setIsNew(true);
    return removed;
}

RefPtr<CalendarItem> EventStore::calendarItem(const String& identifier)
{
    std::lock_guard lock(m_mutex);
    refresh();
    auto found = m_index.find(identifier);
    if (found == m_index.end())
        return nullptr;
    auto* calendar = storedCalendar(found->second.first);
    // The index changes together with m_calendars under the lock, so an identifier found in it
    // names a present calendar and file.
    return makeItem(*calendar, found->second.second, *calendar->files.at(found->second.second));
}

// Returns the items in file name order, or an empty list for a calendar the store does not know.
std::vector<RefPtr<CalendarItem>> EventStore::calendarItems(const EventCalendar& wanted)
{
    std::lock_guard lock(m_mutex);
    refresh();
    std::vector<RefPtr<CalendarItem>> result;
    if (auto* calendar = storedCalendar(wanted.calendarIdentifier())) {
        for (const auto& [name, file] : calendar->files)
            result.push_back(makeItem(*calendar, name, *file));
    }
    return result;
}

// Appends one event for each occurrence in the range. Each gets its own item and document copy, so
// changing one occurrence leaves the others alone. An occurrence without a recurrence id is the
// file's event as read.
void EventStore::addOccurrences(const StoredCalendar& calendar, const String& fileName, const StoredFile& file,
    Date rangeStart, Date rangeEnd, std::vector<RefPtr<CalendarEvent>>& result) const
{
    auto makeEvent = [&]() {
        return RefPtr<CalendarEvent>(static_cast<CalendarEvent*>(makeItem(calendar, fileName, file).get()));
    };
    const CalendarModule* module = loadModule<CalendarModule>();
    for (const CalendarOccurrence& occurrence : module->occurrences(file.calendar.get(), rangeStart, rangeEnd)) {
        auto event = makeEvent();
        if (occurrence.recurrenceId) {
            CalendarItemSource& source = *event->m_source;
            source.recurrenceId = occurrence.recurrenceId;
            if (occurrence.changedApart) {
                // The component in the event's own copy of the file.
                source.occurrence = module->occurrenceComponent(source.calendar.get(), *occurrence.recurrenceId);
                event->readFields(source);
            } else {
                event->setOccurrence(occurrence.start, occurrence.end);
                // Setting the occurrence's times is no edit by the caller. With change bits left
                // over, save would split the occurrence from its series although nothing was
                // changed.
                event->m_changes = 0;
            }
        }
        result.push_back(event);
    }
}

std::vector<RefPtr<CalendarEvent>> EventStore::events(
    Date start, Date end, const std::vector<RefPtr<EventCalendar>>& wanted)
{
    std::lock_guard lock(m_mutex);
    refresh();
    std::vector<RefPtr<CalendarEvent>> result;
    for (const auto& [identifier, calendar] : m_calendars) {
        if (calendar->entityType != CalendarEntityType::Event)
            continue;
        // An empty list means all event calendars.
        if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](auto& c) {
                return c->calendarIdentifier() == identifier;
            }))
            continue;
        for (const auto& [name, file] : calendar->files) {
            if (!file->isReminder)
                addOccurrences(*calendar, name, *file, start, end, result);
        }
    }
    // A stable sort keeps events with the same start in calendar and file order, so repeated
    // queries answer alike.
    std::stable_sort(result.begin(), result.end(), [](auto& a, auto& b) { return a->startDate() < b->startDate(); });
    return result;
}

std::vector<RefPtr<CalendarReminder>> EventStore::reminders(const ReminderQuery& query)
{
    std::lock_guard lock(m_mutex);
    refresh();
    std::vector<RefPtr<CalendarReminder>> result;
    for (const auto& [identifier, calendar] : m_calendars) {
        if (calendar->entityType != CalendarEntityType::Reminder)
            continue;
        if (!query.calendars.empty() && std::none_of(query.calendars.begin(), query.calendars.end(), [&](auto& c) {
                return c->calendarIdentifier() == identifier;
            }))
            continue;
        for (const auto& [name, file] : calendar->files) {
            if (!file->isReminder)
                continue;
            // The tests run on the cached fields, so an item is built only for a reminder that
            // matches.
            const CalendarReminder& fields = fieldsOf(*file);
            using Completion = ReminderQuery::Completion;
            if (query.completion == Completion::Incomplete && fields.isCompleted())
                continue;
            if (query.completion == Completion::Completed && !fields.isCompleted())
                continue;
            if (query.title && fields.title() != *query.title)
                continue;
            if (query.start || query.end) {
                // Completed reminders are matched by when they were completed, the others by when
                // they are due. With either bound given, a reminder lacking that date is left out.
                Value bound
                    = query.completion == Completion::Completed ? fields.completionDateValue() : fields.dueDate();
                if (!bound.isDate())
                    continue;
                // The start counts and the end does not: for a range from one midnight to the
                // next, a reminder due at the second midnight belongs to the following day.
                if ((query.start && bound.date() < *query.start) || (query.end && bound.date() >= *query.end))
                    continue;
            }
            RefPtr<CalendarReminder> reminder(static_cast<CalendarReminder*>(makeItem(*calendar, name, *file).get()));
            result.push_back(reminder);
        }
    }
    return result;
}

RefPtr<CalendarEvent> EventStore::newEvent()
{
    auto event = make<CalendarEvent>();
    CalendarItem& base = *event;
    base.m_identifier = UUID::createString();
    const CalendarModule* module = loadModule<CalendarModule>();
    base.m_timeZone = module ? module->currentZoneName() : String("UTC");
    Date now = Date::now();
    // Starts on a whole second and lasts one hour: 1000.7 becomes 1000, and the end 4600.
    event->setStartDate(Date(std::floor(now.timeIntervalSinceReferenceDate())));
    event->setEndDate(event->startDate().addingTimeInterval(3600));
    return event;
}

RefPtr<CalendarReminder> EventStore::newReminder()
{
    auto reminder = make<CalendarReminder>();
    CalendarItem& base = *reminder;
    base.m_identifier = UUID::createString();
    return reminder;
}

// Writes an item into its calendar, or into the default one if it has none. New items get a fresh
// document, stored ones have their changes written into their own copy, and a changed calendar
// moves the file. Each check before the write returns false with an error and leaves the disk's
// items as they were.
bool EventStore::save(CalendarItem& item, String* error)
{
    const CalendarModule* module = loadModule<CalendarModule>(error);
    if (!module)
        return false;
    std::lock_guard lock(m_mutex);
    refresh();
    CalendarEntityType type = item.isEvent() ? CalendarEntityType::Event : CalendarEntityType::Reminder;
    RefPtr<EventCalendar> target = item.m_calendar;
    if (!target) {
        target = defaultCalendarLocked(type);
        if (!target) {
            if (error)
                *error = "No calendar to save the item into";
            return false;
        }
    }
    StoredCalendar* calendar = storedCalendar(target->calendarIdentifier());
    if (!calendar) {
        if (error)
            *error = format("The calendar \"%@\" has not been saved", { target->title() });
        return false;
    }
    if (calendar->entityType != type) {
        if (error)
            *error
                = format("The calendar \"%@\" holds %s", { calendar->title, String(entityName(calendar->entityType)) });
        return false;
    }
    // The identifier becomes part of a file name and must pass the test indexCalendar applies, or
    // the item would be renamed when read back.
    if (!StoreFiles::isSafeIdentifier(item.m_identifier))
        item.m_identifier = UUID::createString();

    if (!item.m_source) {
        auto source = std::make_unique<CalendarItemSource>();
        source->calendar.reset(module->create(item.isEvent(), item.m_identifier));
        source->master = module->master(source->calendar.get());
        item.m_source = std::move(source);
        // The fresh document was made from the kind and identifier alone, so every field counts as
        // changed.
        item.m_changes = ~0u;
    }
    CalendarItemSource& source = *item.m_source;
    if (!ownDocument(source, error))
        return false;
    // The first change of one occurrence: a component of its own, identified by its original start.
    if (source.recurrenceId && !source.occurrence && item.m_changes)
        module->separateOccurrence(source);
    item.writeFields(source);

    String folder = Paths::join(m_folder, calendar->identifier);
    bool moves = !source.fileName.isNull() && item.m_storedCalendarIdentifier != calendar->identifier;
    // A new or moved item is named after its identifier, "ABC" giving "ABC.ics"; one that stays
    // keeps its file name, whatever that is.
    String fileName = source.fileName.isNull() || moves ? item.m_identifier + ".ics" : source.fileName;
    // Only a new name can hit another item's file, which must not be overwritten.
    if ((source.fileName.isNull() || moves) && calendar->files.count(fileName)) {
        if (error)
            *error = format("An item with the identifier \"%@\" is already in the calendar", { item.m_identifier });
        return false;
    }
    if (!FileSystem::writeAtomically(Paths::join(folder, fileName), module->serialize(source.calendar.get()), error))
        return false;
    // The old file goes only after the new one is written, so a failed write leaves the item where
    // it was.
    if (moves)
        FileSystem::removeItem(Paths::join(Paths::join(m_folder, item.m_storedCalendarIdentifier), source.fileName));
    source.fileName = fileName;
    item.m_storedCalendarIdentifier = calendar->identifier;
    // Done before the refresh, which may free the calendar's record.
    item.m_calendar = copyOf(*calendar);
    item.m_isNew = false;
    refresh();
    return true;
}

// Deletes an item's file, or for one occurrence of a series rewrites the file without it. The file
// is found through the index and not through the item's source, because it may have moved since
// the item was answered.
bool EventStore::remove(CalendarItem& item, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    auto found = m_index.find(item.m_identifier);
    if (item.m_isNew || found == m_index.end()) {
        if (error)
            *error = format("No item has the identifier \"%@\"", { item.m_identifier });
        return false;
    }
    String path = Paths::join(Paths::join(m_folder, found->second.first), found->second.second);
    CalendarItemSource* source = item.m_source.get();
    if (source && source->recurrenceId) {
        // One occurrence: excluded from the series, its own component dropped.
        StoredFile& file = *m_calendars.at(found->second.first)->files.at(found->second.second);
        // The series' file is known to have a parsed document here, since files read as events are
        // kept parsed.
        std::string text = loadModule<CalendarModule>()->withoutOccurrence(file.calendar.get(), *source->recurrenceId);
        bool written = FileSystem::writeAtomically(path, text, error);
        refresh();
        return written;
    }
    bool removed = FileSystem::removeItem(path, error);
    // Marked as new, the item is refused by a second remove.
    if (removed)
        item.m_isNew = true;
    refresh();
    return removed;
}

} // namespace Orvex
