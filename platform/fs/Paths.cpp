#include "fs/Paths.h"

#include "core/CurrentProcess.h"
#include "fs/FileSystem.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Orvex::Paths {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Its address tells which file holds this code: the framework library, or an executable that links
// the platform layer statically.
void locator()
{
}

String ensureFolder(const String& path)
{
    String error;
    if (!FileSystem::createDirectory(path, &error))
        Log::write("Unable to create a directory: %@", { error });
    return path;
}

} // namespace

namespace {

String resolveDataRoot(const std::string& orvexHome, const std::string& xdgDataHome)
{
    if (!orvexHome.empty())
        return String(orvexHome);
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory convention says.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return join(String(xdgDataHome), "orvex");
    return join(join(String(homeFolder()), ".local/share"), "orvex");
}

// The data root and the folders under it, made again only when a variable that decides them has
// changed: runs, suites and the store ask for them many times a second. Each thread keeps its own.
struct RootFolders {
    bool resolved { false };
    std::string orvexHome;
    std::string xdgDataHome;
    std::string home;
    String root;
    String preferences;
    String application;
    String documents;
};

bool same(const std::string& kept, const char* current)
{
    return current ? kept == current : kept.empty();
}

void resolve(RootFolders& folders)
{
    folders.orvexHome = environment("ORVEX_HOME");
    folders.xdgDataHome = environment("XDG_DATA_HOME");
    folders.home = environment("HOME");
    folders.root = resolveDataRoot(folders.orvexHome, folders.xdgDataHome);
    folders.preferences = join(folders.root, "Preferences");
    folders.application = join(join(folders.root, "Applications"), executableName());
    folders.documents = join(folders.application, "Documents");
    folders.resolved = true;
}

// Set when the thread's folders are gone (the thread is ending): what its last destructors ask is made
// afresh. Trivially destroyed, so it outlives the folders.
thread_local bool t_rootFoldersGone = false;

struct RootFoldersHolder {
    RootFolders folders;
    ~RootFoldersHolder() { t_rootFoldersGone = true; }
};

template<typename Function> String withRootFolders(const Function& function)
{
    if (t_rootFoldersGone) [[unlikely]] {
        RootFolders fresh;
        resolve(fresh);
        return function(fresh);
    }
    thread_local RootFoldersHolder holder;
    RootFolders& folders = holder.folders;
    bool current = folders.resolved && same(folders.orvexHome, std::getenv("ORVEX_HOME"));
    // The other variables count only while the ones before them are unset or empty.
    if (current && folders.orvexHome.empty()) {
        current = same(folders.xdgDataHome, std::getenv("XDG_DATA_HOME"));
        if (current && (folders.xdgDataHome.empty() || folders.xdgDataHome.front() != '/'))
            current = same(folders.home, std::getenv("HOME"));
    }
    if (!current)
        resolve(folders);
    return function(folders);
}

} // namespace

String dataRoot()
{
    return withRootFolders([](const RootFolders& folders) { return folders.root; });
}

String executableName()
{
    String name(program_invocation_short_name ? program_invocation_short_name : "");
    if (isPlainFileName(name))
        return name;
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        name = String(std::filesystem::path(std::string(buffer, static_cast<size_t>(length))).filename().string());
        if (isPlainFileName(name))
            return name;
    }
    return "orvex";
}

String containerPathForGroup(const String& groupName)
{
    if (!isPlainFileName(groupName))
        return String();
    return join(join(dataRoot(), "Containers"), groupName);
}

String containerForGroup(const String& groupName)
{
    String path = containerPathForGroup(groupName);
    return path.isNull() ? path : ensureFolder(path);
}

String preferencesFolder()
{
    return withRootFolders([](const RootFolders& folders) { return folders.preferences; });
}

String applicationFolder()
{
    return withRootFolders([](const RootFolders& folders) { return folders.application; });
}

String documentsFolder()
{
    return ensureFolder(documentsFolderPath());
}

String documentsFolderPath()
{
    return withRootFolders([](const RootFolders& folders) { return folders.documents; });
}

String resourcesFolder()
{
    std::string configured = environment("ORVEX_RESOURCES");
    if (!configured.empty())
        return String(configured);
    // The file that holds this code stays where it was loaded from: found once, since the store asks for
    // the catalogue's folder for every record it reads.
    static const String installed = [] {
        std::string file = CurrentProcess::imageFileHolding(reinterpret_cast<const void*>(&locator));
        if (file.empty())
            return String();
        std::error_code error;
        std::filesystem::path image = std::filesystem::canonical(file, error);
        if (error)
            image = std::filesystem::absolute(file, error);
        return String((image.parent_path() / ".." / "share" / "orvex" / "resources").lexically_normal().string());
    }();
    return installed;
}

bool isReadableNamedFile(const String& text)
{
    namespace fs = std::filesystem;
    if (text.isEmpty() || !text.startsWith("/"))
        return false;
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::path(text.utf8()), error);
    if (error || !fs::is_regular_file(path, error))
        return false;
    // The process's temporary files live in its documents folder ("Temp"); the system's temporary
    // folder holds other programs' files too.
    fs::path roots[] = {
        fs::path(documentsFolder().utf8()),
        fs::path(join(dataRoot(), "Containers").utf8()),
    };
    for (const auto& root : roots) {
        std::error_code rootError;
        fs::path canonicalRoot = fs::weakly_canonical(root, rootError);
        if (rootError || canonicalRoot.empty())
            continue;
        // Whole components: "Documents2/x" is not within "Documents".
        auto [rootEnd, pathIt] = std::mismatch(canonicalRoot.begin(), canonicalRoot.end(), path.begin(), path.end());
        if (rootEnd == canonicalRoot.end())
            return true;
    }
    return false;
}

String join(const String& folder, const String& component)
{
    if (folder.isEmpty())
        return component;
    if (component.isEmpty())
        return folder;
    // Paths are joined for every file a walk touches: the result is written once, in its own buffer.
    std::u16string_view head = folder.view();
    std::u16string_view tail = component.view();
    bool folderSlash = head.back() == u'/';
    bool componentSlash = tail.front() == u'/';
    if (folderSlash && componentSlash)
        tail.remove_prefix(1);
    bool slash = !folderSlash && !componentSlash;
    char16_t* units = nullptr;
    String joined = String::createUninitialized(head.size() + slash + tail.size(), units);
    std::char_traits<char16_t>::copy(units, head.data(), head.size());
    if (slash)
        units[head.size()] = u'/';
    if (!tail.empty())
        std::char_traits<char16_t>::copy(units + head.size() + slash, tail.data(), tail.size());
    return joined;
}

bool isPlainFileName(const String& name)
{
    if (name.isEmpty() || name.view() == u"." || name.view() == u"..")
        return false;
    for (char16_t unit : name.view()) {
        if (unit == u'/' || unit == 0)
            return false;
    }
    return true;
}

} // namespace Orvex::Paths
