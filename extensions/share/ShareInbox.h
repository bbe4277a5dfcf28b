#pragma once

#include "runtime/Data.h"
#include "runtime/String.h"
#include <mutex>
#include <vector>

// The writer of the share inbox: the folder "Shared Data" of the app group
// "group.61lanterns.orvex.sharedData", one file per shared item and "description.txt" for the text
// typed with them, which the host application reads, imports and clears.
//
// Items are collected first (from any thread: loads finish on threads of their own) and written
// together by `complete`. Names never replace one another: an item whose name is taken, by an item of
// this share or of an earlier one still in the inbox, is written under "name 2.ext", "name 3.ext"…, and
// "description.txt" is kept for the typed text alone (and ".DS_Store", which no reader lists, is never
// used); the typed text of a share made while an earlier one's is still in the inbox goes under
// "description 2.txt" and so on. A name keeps its leading dot.
class ShareInbox final {
public:
    // The inbox folder, made with its parents when missing (a failure is logged; the path is still
    // answered and the writes into it fail).
    static Orvex::String sharedDataFolder();
    // The type of a file by its extension; a dynamic type of the extensions "action" and "actions" is
    // the single-action and the action-collection document type.
    static Orvex::String utiForPath(const Orvex::String& path);
    // The preferred extension of a type; null when it has none.
    static Orvex::String extensionForUti(const Orvex::String& uti);

    // The bytes of a file (through links); null for anything else, such as a pipe or a device, whose
    // reading might never end, and for a file that cannot be read.
    static Orvex::RefPtr<Orvex::Data> readSharedFile(const Orvex::String& path);

    // An image: its bytes, decoded and written as JPEG at the best quality under a new UUID. NO when
    // they are no image.
    bool addImage(std::span<const uint8_t> bytes);
    // A link: a web link is written as its text into "<UUID>.url"; a file link (a path or a "file:"
    // link) as the file's bytes under its name with the preferred extension of its type. NO when the
    // link cannot be read.
    bool addLink(const Orvex::String& link);
    // A contact card, as delivered, under a new UUID with the vCard extension.
    void addContact(Orvex::RefPtr<Orvex::Data> card);

    // Writes every collected item and then the typed text, when there is one and at least one item.
    // Answers the names written, in item order ("description.txt" last).
    std::vector<Orvex::String> complete(const Orvex::String& typedText);

private:
    struct Item {
        Orvex::String type;
        Orvex::RefPtr<Orvex::Data> data;
        // Without a name, a new UUID.
        Orvex::String name;
    };
    void addItem(Item);

    std::mutex m_lock;
    std::vector<Item> m_items;
};
