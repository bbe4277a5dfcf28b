#include "text/LanguageGuesser.h"

#include <dlfcn.h>
#include <mutex>
#include <string>

namespace Orvex {

namespace {

// CLD2's C++ entry points, found by their mangled names so that only processes that guess load it:
// CLD2::DetectLanguage(const char*, int, bool, bool*) and CLD2::LanguageCode(CLD2::Language).
using DetectLanguageFunction = int (*)(const char* buffer, int length, bool isPlainText, bool* isReliable);
using LanguageCodeFunction = const char* (*)(int language);

struct CLD2Library {
    DetectLanguageFunction detect { nullptr };
    LanguageCodeFunction code { nullptr };
    std::string error;
};

const CLD2Library& cld2()
{
    static CLD2Library library;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* handle = dlopen("libcld2.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            library.error = reason ? reason : "libcld2.so.0 cannot be loaded";
            return;
        }
        library.detect = reinterpret_cast<DetectLanguageFunction>(dlsym(handle, "_ZN4CLD214DetectLanguageEPKcibPb"));
        library.code = reinterpret_cast<LanguageCodeFunction>(dlsym(handle, "_ZN4CLD212LanguageCodeENS_8LanguageE"));
        if (!library.detect || !library.code)
            library.error = "libcld2.so.0 lacks its language functions";
    });
    return library;
}

// CLD2 writes a few languages with their withdrawn ISO 639 codes.
std::string bcp47(std::string code)
{
    if (code == "iw")
        return "he";
    if (code == "in")
        return "id";
    if (code == "jw")
        return "jv";
    if (code == "zh-TW")
        return "zh-Hant";
    return code;
}

// CLD2's numbers for "unknown".
constexpr int cld2Unknown = 26;
constexpr int cld2TargetUnknown = 25;

} // namespace

namespace LanguageGuesser {

bool isAvailable(String* why)
{
    const auto& library = cld2();
    if (library.detect && library.code)
        return true;
    if (why)
        *why = String(std::string_view(library.error));
    return false;
}

String bestLanguage(const String& text)
{
    const auto& library = cld2();
    if (!library.detect || !library.code || text.isEmpty())
        return {};
    std::string bytes = text.utf8();
    bool reliable = false;
    int language = library.detect(bytes.data(), int(bytes.size()), true, &reliable);
    // An unreliable answer is CLD2's default, English, for text it cannot place.
    if (!reliable || language == cld2Unknown || language == cld2TargetUnknown)
        return {};
    const char* code = library.code(language);
    if (!code || !*code || std::string_view(code) == "un")
        return {};
    return String(std::string_view(bcp47(code)));
}

} // namespace LanguageGuesser

} // namespace Orvex
