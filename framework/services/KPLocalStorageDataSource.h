#pragma once

#include "runtime/Date.h"
#include "runtime/Object.h"
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Data;
class URL;
} // namespace Orvex

inline constexpr const char* CUSTOM_PROTOCOL = "lfile";
inline constexpr const char* CUSTOM_PROTOCOL_WITH_DELIMITER = "lfile:";

// The user's own file area, shared by every executable: the flat folder "Local Storage" of the app group
// "group.61lanterns.orvex.localStorage". Files are named by "lfile:" links: the prefix, then the path
// relative to the folder, percent-encoded ("lfile:/My%20File.txt").
//
// The operations take a name as a relative path, with or without the "lfile:" prefix, nothing decoded;
// a name ending in "/" is a folder. A name that would leave the folder (a ".." component) names nothing:
// it reads as a missing file and nothing is written under it.
class KPLocalStorageDataSource final : public Orvex::Object {
    ORVEX_OBJECT(KPLocalStorageDataSource, Orvex::Object)
public:
    static constexpr const char* groupName = "group.61lanterns.orvex.localStorage";
    static constexpr const char* folderName = "Local Storage";

    KPLocalStorageDataSource() = default;
    // The process's one store, made on first use.
    static Orvex::RefPtr<KPLocalStorageDataSource> localStorageDataSource();

    // The folder, made when missing; null when the data root cannot hold it.
    static Orvex::String localStorageFolder();
    // Whether the link's scheme is "lfile", in any case.
    static bool isLocalStorageFileURL(const Orvex::URL*);
    // The text itself when it starts with "lfile:", else "lfile:" and the text percent-encoded as a link
    // fragment (the string helper's `urlEncode`).
    static Orvex::String addProtocolAndEncode(const Orvex::String&);
    // The text after "lfile:", else the text unchanged.
    static Orvex::String stripProtocol(const Orvex::String&);
    static bool isFolder(const Orvex::String& name);

    // 0, null or nothing for a missing file.
    int64_t fileSize(const Orvex::String& name) const;
    std::optional<Orvex::Date> fileDate(const Orvex::String& name) const;
    Orvex::RefPtr<Orvex::Data> fileData(const Orvex::String& name) const;

    // The entries of the folder in name order, ".DS_Store" left out; folders end in "/".
    std::vector<Orvex::String> listFiles() const;
    size_t count() const;

    // Errors are ignored.
    void deleteFile(const Orvex::String& name);
    // Stores the bytes under the name, or, when that is taken, under the first free "name-1.ext",
    // "name-2.ext", ... (atomically, the file's date set to the given one). Answers the relative path
    // used, without prefix; null when the name would leave the folder or the write failed.
    Orvex::String addFile(const Orvex::String& name, const Orvex::Data&);
    Orvex::String addFile(const Orvex::String& name, const Orvex::Data&, Orvex::Date fileDate);
    // Gives the file a new base name (its folder and extension kept), numbered like addFile when the
    // name is taken, and keeps its date. The old file goes only once the new one is written. Answers the
    // new relative path; null when the file cannot be read or the new one cannot be written.
    Orvex::String renameFile(const Orvex::String& name, const Orvex::String& newName);
    void synchronize() { }

    // The file's path for a name; null for a name that would leave the folder or names the folder itself.
    static Orvex::String pathForName(const Orvex::String& name);

private:
    // Two writers of this process never pick the same free name.
    std::mutex m_addLock;
};
