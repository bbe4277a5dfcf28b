#include "fs/StoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace Orvex::StoreFiles {

namespace {

Stamp stampOf(const struct stat& info)
{
    return Stamp { static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino) };
}

} // namespace

std::optional<Stamp> stamp(const String& path)
{
    struct stat info;
    if (::stat(path.utf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

bool isSafeIdentifier(const String& identifier)
{
    if (identifier.isEmpty() || identifier.length() > 200 || identifier[0] == u'.')
        return false;
    for (char16_t c : identifier.view()) {
        bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'.' || c == u'-' || c == u'+' || c == u'@';
        if (!allowed)
            return false;
    }
    return true;
}

namespace {

// Calls the visitor with each visible entry of the folder and its stat (symbolic links followed).
template<typename Visit> void visit(const String& folder, Visit visitor)
{
    std::string base = folder.utf8();
    DIR* directory = ::opendir(base.c_str());
    if (!directory)
        return;
    base += "/";
    std::string path;
    while (struct dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        path.assign(base).append(entry->d_name);
        struct stat info;
        if (::stat(path.c_str(), &info) == 0)
            visitor(std::string_view(entry->d_name), info);
    }
    ::closedir(directory);
}

template<typename Accept> std::vector<String> list(const String& folder, Accept accept)
{
    std::vector<String> names;
    visit(folder, [&](std::string_view name, const struct stat& info) {
        std::string owned(name);
        if (accept(owned, info))
            names.emplace_back(String(owned));
    });
    std::sort(names.begin(), names.end());
    return names;
}

bool hasExtension(std::string_view name, const std::string& suffix)
{
    if (name.size() <= suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

std::vector<String> filesWithExtension(const String& folder, const char* extension)
{
    std::string suffix = std::string(".") + extension;
    return list(folder, [&](const std::string& name, const struct stat& info) {
        return S_ISREG(info.st_mode) && hasExtension(name, suffix);
    });
}

std::vector<FileEntry> filesWithExtensionAndStamps(const String& folder, const char* extension)
{
    std::string suffix = std::string(".") + extension;
    std::vector<FileEntry> entries;
    visit(folder, [&](std::string_view name, const struct stat& info) {
        if (S_ISREG(info.st_mode) && hasExtension(name, suffix))
            entries.push_back({ String(name), stampOf(info) });
    });
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<String> subfolders(const String& folder)
{
    return list(folder, [](const std::string&, const struct stat& info) { return S_ISDIR(info.st_mode); });
}

} // namespace Orvex::StoreFiles
