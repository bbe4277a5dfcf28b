#include "fs/StoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <random>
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

String freshIdentifier()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 8) {
        uint64_t random = generator();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] = static_cast<uint8_t>(random >> (8 * j));
    }
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return String(text);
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
