#pragma once

#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <unistd.h>

namespace Orvex {

// Reads an open folder's entries from its start ("." and ".." left out) through a buffer on the stack,
// handing the body each name with its type as the listing tells it (DT_UNKNOWN where the file system
// does not). A directory stream would allocate 32 KB for every folder it opens, memory that a short
// command faults in for a listing of a few names. Answers 0, or the errno of the failure.
template<typename Body> int forEachFolderEntry(int folder, const Body& body)
{
    if (::lseek(folder, 0, SEEK_SET) < 0)
        return errno;
    alignas(struct dirent64) char buffer[4096];
    while (true) {
        ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                body(name, entry->d_type);
        }
    }
}

} // namespace Orvex
