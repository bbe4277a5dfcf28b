#include "modules/SystemLibrary.h"

#include "runtime/Log.h"
#include <dlfcn.h>

namespace Orvex {

SystemLibrary::SystemLibrary(const char* fileName, const char* purpose) : m_fileName(fileName), m_purpose(purpose)
{
    // Into the process's search order, as a linked library is, so that its functions are bound as a
    // linked library's calls would be: a preloaded library that defines one still stands in for it.
    m_handle = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    if (!m_handle) {
        const char* reason = dlerror();
        m_failure = String::fromUTF8(purpose) + " need " + String::fromUTF8(fileName) + ", which cannot be loaded: "
            + String::fromUTF8(reason ? reason : "not found") + ".";
    }
}

void* SystemLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* found = dlsym(RTLD_DEFAULT, name);
    if (!found)
        found = dlsym(m_handle, name);
    if (!found && m_failure.isNull())
        m_failure = String::fromUTF8(m_purpose) + " need " + String::fromUTF8(m_fileName) + ", which lacks "
            + String::fromUTF8(name) + ".";
    return found;
}

String SystemLibrary::finish() const
{
    if (!m_failure.isNull())
        Log::write(m_failure);
    return m_failure;
}

} // namespace Orvex
