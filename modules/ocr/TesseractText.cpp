// The OCR module: the one place that speaks to tesseract (recognition/OcrModule.h).
#include "image/Bitmap.h"
#include "image/Image.h"
#include "recognition/OcrModule.h"
#include "runtime/Format.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <leptonica/allheaders.h>
#include <map>
#include <memory>
#include <mutex>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace Orvex {

namespace {

// Where the language data lies: $TESSDATA_PREFIX first, as tesseract itself reads it, then Debian's.
std::string tessdataFolder()
{
    std::vector<std::string> candidates;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"))
        candidates.push_back(prefix);
    candidates.push_back("/usr/share/tesseract-ocr/5/tessdata");
    candidates.push_back("/usr/share/tesseract-ocr/4.00/tessdata");
    // English data marks the best folder. Failing that, the second pass takes the first candidate
    // that is a folder at all. The error_code overloads make an unreadable path count as absent
    // instead of throwing.
    for (const auto& folder : candidates) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(folder) / "eng.traineddata", error))
            return folder;
    }
    for (const auto& folder : candidates) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    // Nothing exists, so this path just gives the engine something to fail on; take then reports
    // the missing data.
    return candidates.back();
}

std::vector<String> installedTesseractLanguages()
{
    std::vector<String> languages;
    std::error_code error;
    // With the error argument, a missing folder gives an empty range and so an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(tessdataFolder(), error)) {
        if (entry.path().extension() != ".traineddata")
            continue;
        std::string name = entry.path().stem().string();
        // These two hold orientation and script detection and equation data, not languages.
        if (name != "osd" && name != "equ")
            languages.push_back(String(name));
    }
    // Directory order is unspecified; sorting keeps the list stable, and with it the fallback
    // language in recognize.
    std::sort(languages.begin(), languages.end(), [](const String& a, const String& b) { return a.utf8() < b.utf8(); });
    return languages;
}

// BCP 47 identifiers and tesseract's names of the languages both know.
const std::map<std::string, std::string>& tesseractNames()
{
    static const std::map<std::string, std::string> names {
        { "en", "eng" }, { "de", "deu" }, { "fr", "fra" }, { "es", "spa" }, { "it", "ita" }, { "pt", "por" },
        { "nl", "nld" }, { "ru", "rus" }, { "uk", "ukr" }, { "pl", "pol" }, { "sv", "swe" }, { "da", "dan" },
        { "nb", "nor" }, { "fi", "fin" }, { "cs", "ces" }, { "tr", "tur" }, { "ja", "jpn" }, { "ko", "kor" },
        { "zh-Hans", "chi_sim" }, { "zh-Hant", "chi_tra" },
    };
    return names;
}

// The installed languages by BCP 47 identifier where one is known, else by tesseract's name.
std::vector<String> installedLanguages()
{
    std::vector<String> identifiers;
    for (const String& installed : installedTesseractLanguages()) {
        std::string name = installed.utf8();
        // Searches the table backwards by value: "deu" gives "de", while a name without an entry,
        // such as "lat", is passed on as it is.
        auto known = std::find_if(tesseractNames().begin(), tesseractNames().end(), [&](const auto& entry) { return entry.second == name; });
        identifiers.push_back(known != tesseractNames().end() ? String(known->first) : installed);
    }
    return identifiers;
}

// Tesseract's name of a language given as tesseract names it or by a BCP 47 identifier.
std::string tesseractLanguage(const String& identifier)
{
    const auto& names = tesseractNames();
    std::string text = identifier.utf8();
    // Accepts "zh_Hant" as well as "zh-Hant", since the table's keys use the dash.
    std::replace(text.begin(), text.end(), '_', '-');
    if (auto found = names.find(text); found != names.end())
        return found->second;
    if (text == "zh" || text.starts_with("zh-CN") || text.starts_with("zh-SG"))
        return "chi_sim";
    if (text.starts_with("zh-"))
        return "chi_tra";
    // Cuts off the region: "en-US" is looked up as "en" and gives "eng".
    if (auto dash = text.find('-'); dash != std::string::npos) {
        if (auto found = names.find(text.substr(0, dash)); found != names.end())
            return found->second;
    }
    // Returns the identifier as it was given, because tesseract's own names, such as "chi_sim",
    // need the underscore that was replaced above.
    return identifier.utf8();
}

void endIdleEnginesAtExit();

// Engines are slow to make (each reads its language data), so finished ones are kept, one set of
// languages each; an engine serves one image at a time.
class EnginePool {
public:
    // Holds a borrowed engine and gives it back on whichever path the borrower leaves by. After a
    // failed take the engine is null and nothing is returned. It cannot be copied or moved, so an
    // engine goes back just once.
    struct Lease {
        EnginePool* pool { nullptr };
        std::string key;
        std::unique_ptr<tesseract::TessBaseAPI> engine;
        ~Lease()
        {
            if (pool && engine)
                pool->giveBack(key, std::move(engine));
        }
    };

    // Hands out an idle engine for exactly this language string or makes a new one; null means the
    // data could not be loaded. The lock covers just the search, so slow loading does not block
    // other threads, and two callers wanting the same languages at once get an engine each.
    std::unique_ptr<tesseract::TessBaseAPI> take(const std::string& languages, String* error)
    {
        {
            std::lock_guard lock(m_lock);
            auto found = m_idle.find(languages);
            if (found != m_idle.end()) {
                auto engine = std::move(found->second);
                m_idle.erase(found);
                return engine;
            }
        }
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        if (engine->Init(tessdataFolder().c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0) {
            if (error)
                *error = format("The text recogniser has no data for %@", { Value(String(languages)) });
            return nullptr;
        }
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        // Must follow a successful Init, since the exit handler has to be registered after
        // tesseract's data cache exists.
        endIdleEnginesAtExit();
        return engine;
    }

    // Ends the idle engines; those out on a lease are not in the map and are not touched.
    void clear()
    {
        std::lock_guard lock(m_lock);
        for (auto& [languages, engine] : m_idle)
            engine->End();
        m_idle.clear();
    }

    // The key must be the string the engine was taken with, or a later caller would get an engine
    // for the wrong languages.
    void giveBack(const std::string& languages, std::unique_ptr<tesseract::TessBaseAPI> engine)
    {
        std::lock_guard lock(m_lock);
        m_idle.emplace(languages, std::move(engine));
    }

private:
    std::mutex m_lock;
    // A multimap, because engines used at the same time for the same languages all come back under
    // one key.
    std::multimap<std::string, std::unique_ptr<tesseract::TessBaseAPI>> m_idle;
};

EnginePool& enginePool()
{
    static EnginePool pool;
    return pool;
}

// Idle engines are ended at exit before tesseract's own data cache goes, which would otherwise report
// the data they hold as leaked: registered after the first engine made that cache.
void endIdleEnginesAtExit()
{
    static std::once_flag once;
    // Registered from within take, when the pool already exists. Exit handlers run in reverse
    // order, so this one runs before the pool is destroyed.
    std::call_once(once, [] { std::atexit([] { enginePool().clear(); }); });
}

// Trims line ends and spaces at the end but just spaces at the start; null gives an empty string.
String trimmedLine(const char* text)
{
    std::string line(text ? text : "");
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    size_t start = line.find_first_not_of(' ');
    return String(start == std::string::npos ? std::string() : line.substr(start));
}

bool recognize(const Image& image, const std::vector<String>& languages, std::vector<TextRecognizer::Piece>& pieces, String* error)
{
    pieces.clear();
    std::string key;
    for (const auto& language : languages) {
        if (language.isEmpty())
            continue;
        // "en" and "de" give "eng+deu", the form tesseract reads. The same text is the pool's key,
        // so another order of the languages uses another engine.
        key += (key.empty() ? "" : "+") + tesseractLanguage(language);
    }
    if (key.empty()) {
        auto installed = installedTesseractLanguages();
        if (installed.empty()) {
            if (error)
                *error = "No language data is installed for the text recogniser.";
            return false;
        }
        // With no language asked for, English is taken if installed, else the first name in sorted
        // order.
        key = std::find(installed.begin(), installed.end(), String("eng")) != installed.end() ? "eng" : installed.front().utf8();
    }
    EnginePool::Lease lease { &enginePool(), key, enginePool().take(key, error) };
    if (!lease.engine)
        return false;

    // Grey over white: tesseract reads one channel best, and a transparent background reads as paper.
    const Bitmap& bitmap = image.bitmap();
    int width = bitmap.width();
    int height = bitmap.height();
    std::vector<uint8_t> gray(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            // Adding the missing opacity to the channels lays the pixel over white, which relies
            // on colours premultiplied by alpha. A fully transparent pixel gives 255,
            // half-transparent black (alpha 128) gives 127. The weights 77, 150 and 29 add up to
            // 256, so white stays 255 after the shift.
            unsigned paper = 255 - (pixel >> 24);
            unsigned red = ((pixel >> 16) & 0xff) + paper;
            unsigned green = ((pixel >> 8) & 0xff) + paper;
            unsigned blue = (pixel & 0xff) + paper;
            gray[size_t(y) * width + x] = uint8_t((red * 77 + green * 150 + blue * 29) >> 8);
        }
    }
    tesseract::TessBaseAPI& engine = *lease.engine;
    // One byte per pixel and width bytes per row. The raw buffer carries no resolution, so one is
    // set afterwards.
    engine.SetImage(gray.data(), width, height, 1, width);
    engine.SetSourceResolution(300);
    if (engine.Recognize(nullptr) != 0) {
        engine.Clear();
        if (error)
            *error = "The text could not be recognised.";
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    // No iterator means no text was found, which still counts as success with no pieces.
    if (iterator) {
        // A continue in this loop jumps to the condition, so skipped lines still advance the
        // iterator.
        do {
            if (iterator->Empty(tesseract::RIL_TEXTLINE))
                continue;
            std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
            String line = trimmedLine(text.get());
            if (line.isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            // Tesseract counts pixels from the top left; the box is in fractions of the image from
            // the bottom left. In a 200 by 100 image, left 20, top 10, right 120, bottom 30 gives
            // the origin (0.1, 0.7) and the size (0.5, 0.2).
            Rect box { { double(left) / width, 1 - double(bottom) / height },
                { double(right - left) / width, double(bottom - top) / height } };
            pieces.push_back({ line, box });
        } while (iterator->Next(tesseract::RIL_TEXTLINE));
    }
    // Drops the image and its results but keeps the language data loaded, so the engine goes back
    // to the pool ready for the next image.
    engine.Clear();
    return true;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::OcrModule* orvexOcrModule()
{
    // Filled by position, in the order of OcrModule's fields.
    static const Orvex::OcrModule module { Orvex::OcrModule::description.version, Orvex::recognize, Orvex::installedLanguages };
    return &module;
}
