#include "contacts/ContactStore.h"

#include "contacts/VCard.h"
#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/StoreFiles.h"
#include "fs/StoreFolderWatch.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <set>

namespace Orvex {

struct ContactStore::FileEntry {
    StoreFiles::Stamp stamp;
    std::vector<VCard::Card> cards;
};

RefPtr<ContactStore> ContactStore::shared()
{
    static std::mutex mutex;
    static RefPtr<ContactStore> store;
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

ContactStore::~ContactStore() = default;

void ContactStore::refresh()
{
    if (!m_watch.needsReading())
        return;
    std::map<String, std::unique_ptr<FileEntry>> files;
    for (const String& name : StoreFiles::filesWithExtension(m_folder, "vcf")) {
        String path = Paths::join(m_folder, name);
        auto stamp = StoreFiles::stamp(path);
        if (!stamp)
            continue;
        auto existing = m_files.find(name);
        if (existing != m_files.end() && existing->second->stamp == *stamp) {
            files[name] = std::move(existing->second);
            continue;
        }
        String error;
        auto data = FileSystem::readFile(path, &error);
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
            if (!StoreFiles::isSafeIdentifier(identifier) || m_index.count(identifier)) {
                String fresh = UUID::createString();
                Log::write("A contact of \"%@\" without a usable identifier (\"%@\") gets the identifier %@",
                    { name, identifier.isNull() ? String::empty() : identifier, fresh });
                card.contact->setIdentifier(fresh);
                card.text = VCard::serialize(*card.contact);
                identifier = fresh;
                damaged.insert(name);
            }
            m_index[identifier] = { name, i };
        }
    }
    for (const String& name : damaged) {
        String error;
        if (!rewriteFile(name, &error))
            Log::write(error);
    }
}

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
    if (auto stamp = StoreFiles::stamp(path))
        entry->stamp = *stamp;
    return true;
}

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
    auto contact = unifiedContact(identifier, ContactKeys::Identifier | ContactKeys::ImageData, error);
    return contact ? contact->imageData() : nullptr;
}

bool ContactStore::save(Contact& contact, String* error)
{
    std::lock_guard lock(m_mutex);
    refresh();
    String identifier = contact.identifier();
    if (!StoreFiles::isSafeIdentifier(identifier))
        identifier = UUID::createString();

    Location location;
    if (const Contact* stored = find(identifier, &location)) {
        auto merged = stored->copy(ContactKeys::All);
        merged->takeFields(contact, contact.keys());
        merged->setKeys(ContactKeys::All);
        auto& card = m_files.at(location.fileName)->cards[location.index];
        VCard::Card previous = card;
        card = { merged, VCard::serialize(*merged) };
        if (!rewriteFile(location.fileName, error)) {
            card = previous;
            return false;
        }
    } else {
        // A file of that name that holds other cards is not overwritten.
        while (m_files.count(identifier + ".vcf"))
            identifier = UUID::createString();
        auto added = contact.copy(ContactKeys::All);
        added->setIdentifier(identifier);
        added->setKeys(ContactKeys::All);
        std::string text = VCard::serialize(*added);
        String fileName = identifier + ".vcf";
        String path = Paths::join(m_folder, fileName);
        if (!FileSystem::writeAtomically(path, text, error))
            return false;
        auto entry = std::make_unique<FileEntry>();
        entry->stamp = StoreFiles::stamp(path).value_or(StoreFiles::Stamp {});
        entry->cards.push_back({ added, std::move(text) });
        m_files[fileName] = std::move(entry);
        m_index[identifier] = { fileName, 0 };
    }
    contact.setIdentifier(identifier);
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
    VCard::Card removed = cards[location.index];
    cards.erase(cards.begin() + static_cast<ptrdiff_t>(location.index));
    if (!rewriteFile(location.fileName, error)) {
        cards.insert(cards.begin() + static_cast<ptrdiff_t>(location.index), removed);
        return false;
    }
    if (cards.empty())
        m_files.erase(location.fileName);
    refresh();
    return true;
}

} // namespace Orvex
