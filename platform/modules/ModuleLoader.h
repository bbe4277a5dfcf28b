#pragma once

#include "runtime/String.h"

namespace Orvex {

// Modules hold the code that speaks to a heavy third-party library (cairo, SDL2, poppler, libheif, curl,
// WebKitGTK and others), so that only the processes that use one load it and its dependencies. A module
// is a shared library named "liborvex-<name>.so" with one exported function of C linkage that answers its
// table: a struct whose first member is its `int version` and which declares its
// `static constexpr ModuleLoader::Description description`. Modules are looked for in the folder named by
// $ORVEX_MODULES when it is set (tests), else beside the framework library (for a program that links the
// platform layer itself, in the "lib" folder beside its "bin"). A module stays loaded for the life of the
// process.
namespace ModuleLoader {

struct Description {
    // "liborvex-<name>.so".
    const char* fileName;
    // The exported function that answers the table.
    const char* entryName;
    // Raised whenever the table or what it hands out changes, so that a stale module is refused.
    int version;
    // What needs the module, as the start of a sentence ("HEIF images").
    const char* purpose;
};

// The module's table, or null with the reason for people ("HEIF images need the module
// liborvex-heif.so, which is not installed."), which is also logged, once per module and process.
// Descriptions are passed by value: a module's is a constant that no file needs to hold.
const void* load(Description, String* reason);

// The path a module is loaded from.
String pathOf(const char* fileName);

// Makes a table linked into the program answer for its module instead of the file: programs that link no
// framework library, such as the fuzz targets, compile a module's source in. Call before the module's
// first use.
void install(Description, const void* table);

} // namespace ModuleLoader

// The table of the module `Table` describes, loaded at the first call; null (with the reason) when the
// module is missing, cannot be loaded or belongs to another version. Each linked file keeps its own
// answer (hidden), and the description is read member by member rather than referred to: a symbol of
// either, shared by the process, would cost every start a lookup per module.
template<typename Table> [[gnu::visibility("hidden")]] const Table* loadModule(String* reason = nullptr)
{
    struct Loaded {
        const Table* table { nullptr };
        String reason;
    };
    static const Loaded loaded = [] {
        constexpr ModuleLoader::Description description { Table::description.fileName,
            Table::description.entryName, Table::description.version, Table::description.purpose };
        Loaded result;
        result.table = static_cast<const Table*>(ModuleLoader::load(description, &result.reason));
        return result;
    }();
    if (reason)
        *reason = loaded.reason;
    return loaded.table;
}

} // namespace Orvex
