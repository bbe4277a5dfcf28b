/*
 * Finds a module's table for a caller: one installed by the program answers first, else the file
 * is opened with dlopen, its entry function called and the version compared. A step that fails
 * leaves a sentence for people, which is handed back at each call but logged only at the module's
 * first failure. Installed tables and logged failures are kept by file name, each under a lock of
 * its own.
 */
#include "modules/ModuleLoader.h"

#include "core/CurrentProcess.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Orvex::ModuleLoader {

namespace {

// The folder of the library that holds this code: the framework library. A program that links the
// platform layer itself finds the modules in the library folder beside its own ("bin" and "lib").
std::filesystem::path frameworkFolder()
{
    std::string file = CurrentProcess::imageFileHolding(reinterpret_cast<const void*>(&frameworkFolder));
    if (file.empty())
        return {};
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(file, error);
    std::filesystem::path image = error ? std::filesystem::path(file) : canonical;
    // Both paths are canonical by now, so a symbolic link cannot hide that they are the same file.
    // A program at "/opt/orvex/bin/tool" that holds this code gives "/opt/orvex/lib".
    std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    if (!error && program == image)
        return image.parent_path().parent_path() / "lib";
    return image.parent_path();
}

String failure(const Description& module, const String& why)
{
    return String::fromUTF8(module.purpose) + " need the module " + String::fromUTF8(module.fileName) + ", which "
        + why;
}

struct InstalledTables {
    std::mutex lock;
    std::map<std::string, const void*> tables;
};

InstalledTables& installedTables()
{
    // Made at first use, so that install() also works while other files' statics are still being
    // set up.
    static InstalledTables installed;
    return installed;
}

const void* installedTable(const Description& module)
{
    auto& installed = installedTables();
    std::lock_guard guard(installed.lock);
    auto found = installed.tables.find(module.fileName);
    return found == installed.tables.end() ? nullptr : found->second;
}

// Whether this is the first failure of the module in the process, which is logged.
bool firstFailure(const Description& module)
{
    static std::mutex lock;
    static std::set<std::string> failed;
    std::lock_guard guard(lock);
    return failed.insert(module.fileName).second;
}

} // namespace

void install(Description module, const void* table)
{
    auto& installed = installedTables();
    std::lock_guard guard(installed.lock);
    installed.tables[module.fileName] = table;
}

String pathOf(const char* fileName)
{
    // A variable that is set but empty counts as unset.
    if (const char* folder = std::getenv("ORVEX_MODULES"); folder && *folder)
        return String::fromUTF8((std::filesystem::path(folder) / fileName).string());
    return String::fromUTF8((frameworkFolder() / fileName).string());
}

const void* load(Description module, String* reason)
{
    if (const void* table = installedTable(module)) {
        if (reason)
            *reason = String();
        return table;
    }
    std::string path = pathOf(module.fileName).utf8();
    String why;
    const void* table = nullptr;
    std::error_code error;
    // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first
    // call; RTLD_LOCAL keeps the module's symbols out of other libraries' lookups. The handle is
    // not closed, since the table lies inside the module.
    if (!std::filesystem::exists(path, error))
        why = failure(module, "is not installed.");
    else if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); !handle)
        why = failure(module, "cannot be loaded: " + String::fromUTF8(dlerror()));
    else if (auto entry = reinterpret_cast<const void* (*)()>(dlsym(handle, module.entryName)); !entry)
        why = failure(module, "is not an Orvex module.");
    else if (table = entry(); !table || *static_cast<const int*>(table) != module.version) {
        // The version could be read because it is the table's first member; the rest may be laid
        // out differently, so the table is dropped.
        table = nullptr;
        why = failure(module, "belongs to another version of Orvex.");
    }
    if (!table && firstFailure(module))
        Log::write(why);
    if (reason)
        *reason = why;
    return table;
}

} // namespace Orvex::ModuleLoader
