#pragma once

#include "runtime/Object.h"
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
} // namespace Orvex

class KPSharedDataItem;

inline constexpr const char* FILE_DESCRIPTION = "description.txt";
inline constexpr const char* FILE_DS_STORE = ".DS_Store";
inline constexpr const char* EXT_URL = "url";
inline constexpr const char* NOTIFICATION_SHARED_DATA = "sharedData";

// The reader of the share inbox: the folder "Shared Data" of the app group
// "group.61lanterns.orvex.sharedData", which the share extension fills with one file per shared item
// (links as ".url" files holding the link's text, anything else as its bytes) and "description.txt" when
// the user typed a text. The folder lives across processes; it is emptied only through `clear`.
//
// The item list, the item data, the share title and the display title are read once and kept until
// `synchronize`; `clear` drops only the data list. Any thread may call.
class KPSharedData final : public Orvex::Object {
    ORVEX_OBJECT(KPSharedData, Orvex::Object)
public:
    static constexpr const char* groupName = "group.61lanterns.orvex.sharedData";
    static constexpr const char* folderName = "Shared Data";

    KPSharedData() = default;
    // The process's one reader, made on first use.
    static Orvex::RefPtr<KPSharedData> sharedData();

    // The inbox folder, made when missing; null when the data root cannot hold it.
    static Orvex::String sharedDataFolder();
    // The entry names of the folder in name order, ".DS_Store" and files still being written left out; nothing (and the reason) when
    // the folder cannot be listed.
    static std::optional<std::vector<Orvex::String>> sharedDataFiles(Orvex::String* error = nullptr);
    // Whether the folder lists any entry ("description.txt" alone counts).
    bool hasSharedData() const;

    // The items in listing order, "description.txt" left out: a ".url" file (any case) gives a link
    // holder with the file's link, any other file a data holder of its bytes typed by its extension.
    Orvex::RefPtr<Orvex::Array> sharedItems() const;
    std::vector<Orvex::RefPtr<KPSharedDataItem>> items() const;
    // Every item's value, in item order; items without a value are left out. Reached by name as
    // "sharedData".
    Orvex::RefPtr<Orvex::Array> sharedItemData() const;
    // The text of "description.txt", null when there is none.
    Orvex::String shareTitle() const;
    Orvex::String shareDisplayTitle() const;

    // A short text for prompts ("\"Example\" link and 2 other(s)", "2 image(s)", "data"), decided by the
    // first item's type.
    static Orvex::String shareDisplayTitle(
        const std::vector<Orvex::RefPtr<KPSharedDataItem>>&, const Orvex::String& shareTitle);
    // The same for files: each path an item of the first path's type whose value is the path's text.
    static Orvex::String shareDisplayTitleForFiles(const std::vector<Orvex::String>& paths);

    // Drops every cached value, so the next reads see the folder as it is now.
    void synchronize();
    // Deletes every entry of the folder ("description.txt" too), drops the cached data list and posts
    // "sharedData" with the reader as object.
    void clear();
    // Deletes the entries the items were read from, and "description.txt" with the last of them, then
    // drops the data list and posts "sharedData" like `clear`. Entries that arrived since the items were
    // read stay.
    void clearItems(const std::vector<Orvex::RefPtr<KPSharedDataItem>>&);

private:
    void postCleared();

    mutable std::mutex m_lock;
    mutable bool m_hasItems { false };
    mutable std::vector<Orvex::RefPtr<KPSharedDataItem>> m_items;
    mutable Orvex::RefPtr<Orvex::Array> m_data;
    mutable std::optional<Orvex::String> m_shareTitle;
    mutable std::optional<Orvex::String> m_displayTitle;
};
