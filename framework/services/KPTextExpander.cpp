#include "services/KPTextExpander.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTextExpander)

namespace {

std::atomic<bool> s_snippetExpansionEnabled { true };

String snippetsFolder()
{
    return Paths::join(Paths::dataRoot(), "Snippets");
}

} // namespace

String KPTextExpander::snippetsFile()
{
    return Paths::join(snippetsFolder(), "snippets.json");
}

String KPTextExpander::sharedSnippetsFile()
{
    return Paths::join(snippetsFolder(), "shared.json");
}

bool KPTextExpander::textExpanderInstalled()
{
    return FileSystem::fileExists(snippetsFile());
}

bool KPTextExpander::expansionEnabled()
{
    return s_snippetExpansionEnabled.load();
}

void KPTextExpander::setExpansionEnabled(bool enabled)
{
    s_snippetExpansionEnabled = enabled;
}

RefPtr<Dictionary> KPTextExpander::readSnippets(const String& path)
{
    RefPtr<Data> bytes = FileSystem::readFile(path);
    if (!bytes)
        return nullptr;
    SerializationError error;
    Value read = JSONReader::read(*bytes, &error);
    auto* object = read.as<Dictionary>();
    if (!object) {
        Log::write("The snippets in \"%@\" are not a JSON object of abbreviations and texts", { path });
        return nullptr;
    }
    auto snippets = Dictionary::create();
    for (const auto& [abbreviation, text] : *object) {
        if (abbreviation.isString() && !abbreviation.string().isEmpty() && text.isString())
            snippets->set(abbreviation, text);
    }
    return snippets;
}

bool KPTextExpander::snippetsShared()
{
    RefPtr<Dictionary> current = readSnippets(snippetsFile());
    RefPtr<Dictionary> shared = FileSystem::fileExists(sharedSnippetsFile()) ? readSnippets(sharedSnippetsFile()) : nullptr;
    return current && shared && current->isEqual(*shared);
}

bool KPTextExpander::getSnippets()
{
    RefPtr<Dictionary> snippets = readSnippets(snippetsFile());
    if (!snippets)
        return false;
    std::optional<std::string> text = JSONWriter::write(Value(snippets), true);
    String error;
    if (!text || !FileSystem::createDirectory(snippetsFolder(), &error)
        || !FileSystem::writeAtomically(sharedSnippetsFile(), *text, 0600, &error)) {
        Log::write("Unable to keep the shared snippets: %@", { error });
        return false;
    }
    return true;
}

String KPTextExpander::stringByExpandingAbbreviations(const String& text) const
{
    if (text.isEmpty() || !expansionEnabled())
        return text;
    RefPtr<Dictionary> snippets = FileSystem::fileExists(sharedSnippetsFile()) ? readSnippets(sharedSnippetsFile()) : nullptr;
    if (!snippets || !snippets->count())
        return text;
    std::vector<std::pair<String, String>> entries;
    for (const auto& [abbreviation, snippet] : *snippets)
        entries.emplace_back(abbreviation.string(), snippet.string());
    // Longest first, so that "sig2" is not read as "sig" followed by "2".
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
    std::u16string expanded;
    std::u16string_view rest = text.view();
    bool changed = false;
    while (!rest.empty()) {
        auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return rest.starts_with(entry.first.view()); });
        if (found == entries.end()) {
            expanded += rest.front();
            rest.remove_prefix(1);
            continue;
        }
        expanded += found->second.view();
        rest.remove_prefix(found->first.length());
        changed = true;
    }
    return changed ? String(expanded) : text;
}
