#include "fs/StoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace Orvex::StoreFiles {

std::optional<Stamp> stamp(const String& path)
{
    struct stat info;
    if (::stat(path.utf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp { static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino) };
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

template<typename Accept> std::vector<String> list(const String& folder, Accept accept)
{
    std::vector<String> names;
    DIR* directory = ::opendir(folder.utf8().c_str());
    if (!directory)
        return names;
    while (struct dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string name = entry->d_name;
        struct stat info;
        std::string path = folder.utf8() + "/" + name;
        if (::stat(path.c_str(), &info) == 0 && accept(name, info))
            names.emplace_back(String(name));
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<String> filesWithExtension(const String& folder, const char* extension)
{
    std::string suffix = std::string(".") + extension;
    return list(folder, [&](const std::string& name, const struct stat& info) {
        if (!S_ISREG(info.st_mode) || name.size() <= suffix.size())
            return false;
        return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

std::vector<String> subfolders(const String& folder)
{
    return list(folder, [](const std::string&, const struct stat& info) { return S_ISDIR(info.st_mode); });
}

} // namespace Orvex::StoreFiles
