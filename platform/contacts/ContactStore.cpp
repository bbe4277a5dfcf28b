/*
 * Keeps a folder of vCard files in memory as parsed cards, with an index from each identifier to a
 * file name and a position in that file. Calls that read or change contacts take the mutex, let
 * refresh bring the cards in line with the folder, and then look things up through the index.
 * Callers receive copies, so the stored records are touched only under the lock. A save prepares
 * its result apart from the stored cards and takes it over once the files are in place.
 */
#include "contacts/ContactStore.h"

#include "contacts/VCard.h"
#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/StoreFiles.h"
#include "fs/StoreFolderWatch.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

namespace Orvex {

// One file as last read or written. The stamp tells whether the file has changed since; the cards
// hold both the contact and its text, so that rewriting a file of several cards leaves the text of
// the untouched ones alone.
struct ContactStore::FileEntry {
    StoreFiles::Stamp stamp;
    std::vector<VCard::Card> cards;
};

// The default folder is worked out on every call and compared with the store's own. After the data
// root changes, the next call makes a new store, while holders of the old one keep it through
// their reference.
RefPtr<ContactStore> ContactStore::shared()
{
    static std::mutex mutex;
    static RefPtr<ContactStore> store;
    // Covers both the test and the creation, so two threads calling at once get the same store.
    std::lock_guard lock(mutex);
    String folder = defaultFolder();
    if (!store || store->folder() != folder)
        store = create(folder);
    return store;
}

String ContactStore::defaultFolder()
{
    return Paths::join(Paths::dataRoot(), "Contacts");
}

RefPtr<ContactStore> ContactStore::create(const String& folder, bool watch)
{
    return make<ContactStore>(folder, watch);
}

ContactStore::ContactStore(const String& folder, bool watch)
    : m_folder(folder)
    , m_watch(folder, 0, watch, didChangeNotification)
{
}

// Defined here because destroying m_files needs the complete FileEntry, which the header only
// declares.
ContactStore::~ContactStore() = default;

// The caller must hold m_mutex. The file map is built anew: unchanged files hand over their
// entries, new or changed ones are parsed, and deleted ones drop out because nothing carries them
// over. The index is then rebuilt from the result.
void ContactStore::refresh()
{
    if (!m_watch.needsReading())
        return;
    std::map<String, std::unique_ptr<FileEntry>> files;
    for (const String& name : StoreFiles::filesWithExtension(m_folder, "vcf")) {
        String path = Paths::join(m_folder, name);
        // Taken before the file is read. If the file changes in between, the entry keeps the older
        // stamp and a later comparison finds a difference.
        auto stamp = StoreFiles::stamp(path);
        if (!stamp)
            continue;
        auto existing = m_files.find(name);
        if (existing != m_files.end() && existing->second->stamp == *stamp) {
            // Leaves a null pointer in m_files, so nothing may use that map until it is replaced
            // after the loop.
            files[name] = std::move(existing->second);
            continue;
        }
        String error;
        auto data = FileSystem::readFile(path, &error);
        // An unreadable file costs only its own contacts; the other files still load.
        if (!data) {
            Log::write(error);
            continue;
        }
        auto entry = std::make_unique<FileEntry>();
        entry->stamp = *stamp;
        entry->cards = VCard::parseCards(data->asStringView());
        files[name] = std::move(entry);
    }
    m_files = std::move(files);

    m_index.clear();
    std::set<String> damaged;
    for (auto& [name, entry] : m_files) {
        for (size_t i = 0; i < entry->cards.size(); ++i) {
            auto& card = entry->cards[i];
            String identifier = card.contact->identifier();
            // The files are visited in map order, so the first card with an identifier keeps it.
            // When "a.vcf" and "b.vcf" both hold the UID "X", the card in "a.vcf" stays "X" and
            // the other gets the fresh one.
            if (!StoreFiles::isSafeIdentifier(identifier) || m_index.count(identifier)) {
                String fresh = UUID::createString();
                Log::write("A contact of \"%@\" without a usable identifier (\"%@\") gets the identifier %@",
                    { name, identifier.isNull() ? String::empty() : identifier, fresh });
                card.contact->setIdentifier(fresh);
                // rewriteFile writes the text and not the contact, so the text has to be made
                // again or the new identifier would never reach the disk.
                card.text = VCard::serialize(*card.contact);
                identifier = fresh;
                damaged.insert(name);
            }
            m_index[identifier] = { name, i };
        }
    }
    // Done after the loop so that a file with several such cards is written once. A failure is
    // only logged, and the new identifiers then hold in memory alone.
    for (const String& name : damaged) {
        String error;
        if (!rewriteFile(name, &error))
            Log::write(error);
    }
}

// Writes the cards of one entry as they stand in memory. The file must be in m_files, or `at`
// throws. An entry without cards deletes the file instead of leaving an empty one.
bool ContactStore::rewriteFile(const String& fileName, String* error)
{
    auto& entry = m_files.at(fileName);
    String path = Paths::join(m_folder, fileName);
    if (entry->cards.empty())
        return FileSystem::removeItem(path, error);
    std::string text;
    for (const auto& card : entry->cards)
        text += card.text;
    if (!FileSystem::writeAtomically(path, text, error))
        return false;
    // Taking the stamp of the store's own writing keeps a later refresh from parsing the file
    // again.
    if (auto stamp = StoreFiles::stamp(path))
        entry->stamp = *stamp;
    return true;
}

// The answered pointer belongs to a card in m_files, so it is good only while the lock is held and
// that map stays unchanged.
const Contact* ContactStore::find(const String& identifier, Location* location)
{
    auto found = m_index.find(identifier);
    if (found == m_index.end())
        return nullptr;
    if (location)
        *location = found->second;
    return m_files.at(found->second.fileName)->cards[found->second.index].contact.get();
}

RefPtr<Contact> ContactStore::unifiedContact(const String& identifier, ContactKeys keys, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    const Contact* contact = find(identifier);
    if (!contact) {
        if (error)
            *error = format("No contact has the identifier \"%@\"", { identifier });
        return nullptr;
    }
    return contact->copy(keys);
}

std::vector<RefPtr<Contact>> ContactStore::contacts(ContactKeys keys)
{
    std::lock_guard lock(m_mutex);
    refresh();
    std::vector<RefPtr<Contact>> result;
    for (const auto& [name, entry] : m_files) {
        for (const auto& card : entry->cards)
            result.push_back(card.contact->copy(keys));
    }
    return result;
}

RefPtr<Data> ContactStore::imageData(const String& identifier, String* error)
{
    // Null has two meanings here: the error is set when the contact is not found and left as it
    // was when the contact has no photo.
    auto contact = unifiedContact(identifier, ContactKeys::Identifier | ContactKeys::ImageData, error);
    return contact ? contact->imageData() : nullptr;
}

bool ContactStore::save(Contact& contact, String* error)
{
    return save(std::vector<RefPtr<Contact>> { RefPtr<Contact>(&contact) }, error);
}

bool ContactStore::save(const std::vector<RefPtr<Contact>>& contacts, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    // The cards of every file the save changes, as they will be; the store itself changes only once
    // all of them are on disk.
    std::map<String, std::vector<VCard::Card>> staged;
    std::map<String, Location> added;
    std::vector<String> identifiers;
    // Answers the staged cards of a file, copying the stored ones on first use, so two contacts of
    // one file build on each other's changes. The copied cards still point at the stored contacts,
    // which is why an update below copies the contact before changing it.
    auto cardsOf = [&](const String& fileName) -> std::vector<VCard::Card>& {
        auto found = staged.find(fileName);
        if (found != staged.end())
            return found->second;
        auto stored = m_files.find(fileName);
        return staged[fileName] = stored != m_files.end() ? stored->second->cards : std::vector<VCard::Card> {};
    };
    for (const auto& contact : contacts) {
        String identifier = contact->identifier();
        if (!StoreFiles::isSafeIdentifier(identifier))
            identifier = UUID::createString();
        std::optional<Location> location;
        // Contacts added earlier in this call are looked up first. Two records with the same new
        // identifier thus end up as one card, the second updating the first, as long as the first
        // could keep that identifier.
        if (auto found = added.find(identifier); found != added.end())
            location = found->second;
        else if (auto stored = m_index.find(identifier); stored != m_index.end())
            location = stored->second;
        if (location) {
            auto& card = cardsOf(location->fileName)[location->index];
            auto merged = card.contact->copy(ContactKeys::All);
            merged->takeFields(*contact, contact->keys());
            merged->setKeys(ContactKeys::All);
            card = { merged, VCard::serialize(*merged) };
        } else {
            // A file of that name that holds other cards is not overwritten.
            while (m_files.count(identifier + ".vcf") || staged.count(identifier + ".vcf"))
                identifier = UUID::createString();
            auto copy = contact->copy(ContactKeys::All);
            copy->setIdentifier(identifier);
            // The stored card counts as complete whatever the record carried, so later reads may
            // ask for any key.
            copy->setKeys(ContactKeys::All);
            String fileName = identifier + ".vcf";
            cardsOf(fileName).push_back({ copy, VCard::serialize(*copy) });
            // The file name was free, so the card is the first of its file.
            added[identifier] = { fileName, 0 };
        }
        identifiers.push_back(identifier);
    }

    // Every file is written beside its place first; only then are they moved in.
    std::vector<std::pair<String, String>> written;
    auto discardWritten = [&] {
        for (const auto& [fileName, scratch] : written)
            FileSystem::removeItem(scratch);
    };
    for (const auto& [fileName, cards] : staged) {
        std::string text;
        for (const auto& card : cards)
            text += card.text;
        // The ending keeps the scratch file out of the "vcf" listing in refresh, and staying in
        // the same folder keeps the later rename within one file system.
        String scratch = Paths::join(m_folder, "." + fileName + ".saving");
        if (!FileSystem::writeAtomically(scratch, text, error)) {
            discardWritten();
            return false;
        }
        written.emplace_back(fileName, scratch);
    }
    for (size_t moved = 0; moved < written.size(); ++moved) {
        const auto& [fileName, scratch] = written[moved];
        std::error_code failure;
        std::filesystem::rename(scratch.utf8(), Paths::join(m_folder, fileName).utf8(), failure);
        if (!failure)
            continue;
        if (error)
            *error = format("Could not write \"%@\": %@", { fileName, String::fromUTF8(failure.message()) });
        // What was moved in already goes back to what it was.
        for (size_t back = 0; back < moved; ++back) {
            // m_files still holds the cards from before the save, so the old content can be
            // written from there; a file it does not know was new and is removed. Errors go to
            // `ignored` so that the caller still learns about the rename that failed.
            const String& restored = written[back].first;
            String path = Paths::join(m_folder, restored);
            auto stored = m_files.find(restored);
            String ignored;
            if (stored == m_files.end()) {
                FileSystem::removeItem(path, &ignored);
                continue;
            }
            std::string text;
            for (const auto& card : stored->second->cards)
                text += card.text;
            if (!FileSystem::writeAtomically(path, text, &ignored))
                Log::write("The contact file \"%@\" could not be put back after a failed save: %@", { restored, ignored });
        }
        // Starts at the failed file itself, whose scratch file is still there.
        for (size_t left = moved; left < written.size(); ++left)
            FileSystem::removeItem(written[left].second);
        return false;
    }

    for (auto& [fileName, cards] : staged) {
        auto& entry = m_files[fileName];
        if (!entry)
            entry = std::make_unique<FileEntry>();
        entry->cards = std::move(cards);
        entry->stamp = StoreFiles::stamp(Paths::join(m_folder, fileName)).value_or(StoreFiles::Stamp {});
    }
    // Updated cards keep their place, so only the added ones need an index entry.
    for (const auto& [identifier, location] : added)
        m_index[identifier] = location;
    for (size_t index = 0; index < contacts.size(); ++index)
        contacts[index]->setIdentifier(identifiers[index]);
    return true;
}

bool ContactStore::remove(const String& identifier, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    Location location;
    if (!find(identifier, &location)) {
        if (error)
            *error = format("No contact has the identifier \"%@\"", { identifier });
        return false;
    }
    auto& cards = m_files.at(location.fileName)->cards;
    // Kept so that a failed rewrite can put the card back at its old position, leaving memory in
    // step with the file.
    VCard::Card removed = cards[location.index];
    cards.erase(cards.begin() + static_cast<ptrdiff_t>(location.index));
    if (!rewriteFile(location.fileName, error)) {
        cards.insert(cards.begin() + static_cast<ptrdiff_t>(location.index), removed);
        return false;
    }
    // `cards` refers into the erased entry and must not be used after this.
    if (cards.empty())
        m_files.erase(location.fileName);
    refresh();
    return true;
}

} // namespace Orvex
