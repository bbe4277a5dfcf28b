#pragma once

#include "runtime/String.h"

namespace Orvex {

// A library of the system that only some features use (libjpeg, libpng, ICU's strings), opened
// with dlopen where it is first needed rather than linked: every linked library costs each start of every
// program its loading, its relocations and its symbol lookups, whether the process uses it or not. Its
// functions are looked up by name in the process's search order, as a linked library's calls are bound
// (a preloaded library still stands in for them); it stays loaded for the life of the process. A
// feature keeps its table of functions in a static, filled once by `loadLibrary` (see PngCodec.cpp).
class SystemLibrary {
public:
    // Opens the library by its file name (its soname, "libpng16.so.16"); `purpose` starts the sentence
    // of a failure ("PNG images").
    SystemLibrary(const char* fileName, const char* purpose);

    // Looks the function up into `function`; a missing one makes the library fail.
    template<typename Function> void bind(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(symbol(name));
    }

    // Ends the lookups: null when the library and every function bound were found, else the reason for
    // people ("PNG images need libpng16.so.16, which cannot be loaded: …"), which is also logged.
    String finish() const;

private:
    void* symbol(const char* name);

    const char* m_fileName;
    const char* m_purpose;
    void* m_handle { nullptr };
    String m_failure;
};

// A table of a library's functions as filled, with the reason for people when it could not be.
template<typename Calls> struct LoadedLibrary {
    Calls calls {};
    String failure;

    // The calls, or null with the reason.
    const Calls* callsOrReason(String* reason) const
    {
        if (reason)
            *reason = failure;
        return failure.isNull() ? &calls : nullptr;
    }
};

// Opens the library and lets `bind(library, calls)` look up each function of the table.
template<typename Calls, typename Bind> LoadedLibrary<Calls> loadLibrary(const char* fileName, const char* purpose, const Bind& bind)
{
    LoadedLibrary<Calls> loaded;
    SystemLibrary library(fileName, purpose);
    bind(library, loaded.calls);
    loaded.failure = library.finish();
    return loaded;
}

} // namespace Orvex
