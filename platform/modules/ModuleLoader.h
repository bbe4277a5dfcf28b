#pragma once

#include "runtime/String.h"

namespace Orvex {

// Modules hold the code that speaks to a heavy third-party library (SDL2, poppler, libheif, PulseAudio,
// GeoClue, WebKitGTK), so that only the processes that use one load it and its dependencies. A module is
// a shared library named "liborvex-<name>.so" with one exported function of C linkage that answers its
// table: a struct whose first member is its `int version`, and which declares
//
//     static constexpr int currentVersion;      raised whenever the table or what it hands out changes
//     static constexpr const char* fileName;    "liborvex-<name>.so"
//     static constexpr const char* entryName;   the exported function
//     static constexpr const char* purpose;     what needs it, as the start of a sentence ("HEIF images")
//
// Modules are looked for in the folder named by $ORVEX_MODULES when it is set (tests), else beside the
// framework library. A module stays loaded for the life of the process.
namespace ModuleLoader {

struct Description {
    const char* fileName;
    const char* entryName;
    int version;
    const char* purpose;
};

// The module's table, or null with the reason for people ("HEIF images need the module
// liborvex-heif.so, which is not installed."), which is also logged, once per module and process.
const void* load(const Description&, String* reason);

// The path a module is loaded from.
String pathOf(const char* fileName);

} // namespace ModuleLoader

// The table of the module `Table` describes, loaded at the first call; null (with the reason) when the
// module is missing, cannot be loaded or belongs to another version.
template<typename Table>
const Table* loadModule(String* reason = nullptr)
{
    struct Loaded {
        const Table* table { nullptr };
        String reason;
    };
    static const Loaded loaded = [] {
        Loaded result;
        result.table = static_cast<const Table*>(ModuleLoader::load(
            { Table::fileName, Table::entryName, Table::currentVersion, Table::purpose }, &result.reason));
        return result;
    }();
    if (reason)
        *reason = loaded.reason;
    return loaded.table;
}

} // namespace Orvex
