/*
 * Turns snippet abbreviations in text into their full texts, either over a whole string or while
 * someone types in a field or view. getSnippets copies the usable entries of the person's file
 * into the shared file, and expansion works from that copy. A keystroke arrives through a delegate
 * method, which asks the next delegate first, then has expandedEdit compute the new text and caret
 * from the snippets that sortedSnippets reads. The on/off switch is one flag for the whole
 * process, checked in sortedSnippets, so it governs both ways of expanding.
 */
#include "services/KPTextExpander.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTextExpander)

namespace {

// Shared by every expander in the process and not stored here; it starts on until
// setExpansionEnabled is called. Atomic, so that it can be switched on one thread while another
// expands.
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
    // Looks at the file's presence alone, so a file that does not parse still counts as installed.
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
    // Both files are read through this filter. Dropping empty abbreviations matters: one would
    // match at every position, and the loop in stringByExpandingAbbreviations would remove nothing
    // from the rest and never end.
    for (const auto& [abbreviation, text] : *object) {
        if (abbreviation.isString() && !abbreviation.string().isEmpty() && text.isString())
            snippets->set(abbreviation, text);
    }
    return snippets;
}

bool KPTextExpander::snippetsShared()
{
    // Compares the filtered entries rather than the bytes, so new spacing or an entry that
    // readSnippets leaves out does not count as a change.
    RefPtr<Dictionary> current = readSnippets(snippetsFile());
    RefPtr<Dictionary> shared = FileSystem::fileExists(sharedSnippetsFile()) ? readSnippets(sharedSnippetsFile()) : nullptr;
    return current && shared && current->isEqual(*shared);
}

bool KPTextExpander::getSnippets()
{
    // An unreadable file ends here, before the shared copy is touched.
    RefPtr<Dictionary> snippets = readSnippets(snippetsFile());
    if (!snippets)
        return false;
    std::optional<std::string> text = JSONWriter::write(Value(snippets), true);
    String error;
    // The write is atomic so that a reader never meets half a file, and mode 0600 keeps the copy
    // to its owner.
    if (!text || !FileSystem::createDirectory(snippetsFolder(), &error)
        || !FileSystem::writeAtomically(sharedSnippetsFile(), *text, 0600, &error)) {
        Log::write("Unable to keep the shared snippets: %@", { error });
        return false;
    }
    return true;
}

std::vector<std::pair<String, String>> KPTextExpander::sortedSnippets() const
{
    std::vector<std::pair<String, String>> entries;
    if (!expansionEnabled())
        return entries;
    // Read anew on each call, so snippets just taken by getSnippets apply to the next expansion
    // without any cache to refresh. The existence check comes first because having no shared file
    // yet is an ordinary state.
    RefPtr<Dictionary> snippets = FileSystem::fileExists(sharedSnippetsFile()) ? readSnippets(sharedSnippetsFile()) : nullptr;
    if (!snippets)
        return entries;
    for (const auto& [abbreviation, snippet] : *snippets)
        entries.emplace_back(abbreviation.string(), snippet.string());
    // Longest first, so that "sig2" is not read as "sig" followed by "2".
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
    return entries;
}

String KPTextExpander::stringByExpandingAbbreviations(const String& text) const
{
    if (text.isEmpty())
        return text;
    auto entries = sortedSnippets();
    if (entries.empty())
        return text;
    std::u16string expanded;
    std::u16string_view rest = text.view();
    bool changed = false;
    // Walks the text once from the left, and inserted snippets are not scanned again, so a snippet
    // holding its own abbreviation cannot loop. With "sig" for "Ann" and "sig2" for "Bob", "sig2
    // sig3" becomes "Bob Ann3".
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

String KPTextExpander::expansionOfEnding(std::u16string_view text, size_t& abbreviationLength) const
{
    // The entries come longest first, so the first match is the longest one.
    for (const auto& [abbreviation, snippet] : sortedSnippets()) {
        if (text.ends_with(abbreviation.view())) {
            abbreviationLength = abbreviation.length();
            return snippet;
        }
    }
    return {};
}

// Only the text before the caret is searched. With "sig" for "Regards", typing "g" at 5 in "Hi
// si!" gives "Hi sig" before the caret; its last 3 characters are replaced, making "Hi Regards!"
// with the caret at 10.
std::optional<std::pair<String, size_t>> KPTextExpander::expandedEdit(const String& text, TextRange range, const String& replacement) const
{
    // Only typing ends an abbreviation; deleting back into one leaves it as it stands.
    if (replacement.isEmpty() || range.end() > text.length())
        return std::nullopt;
    String before = text.substring(0, range.location) + replacement;
    size_t length = 0;
    String snippet = expansionOfEnding(before.view(), length);
    if (snippet.isNull())
        return std::nullopt;
    String expanded = before.substring(0, before.length() - length) + snippet;
    return std::pair { expanded + text.substring(range.end()), expanded.length() };
}

bool KPTextExpander::shouldChangeCharacters(TextField& field, TextRange range, const String& replacement)
{
    // The next delegate judges the change as typed, before any expansion, and its refusal stops
    // both.
    if (m_nextFieldDelegate && !m_nextFieldDelegate->shouldChangeCharacters(field, range, replacement))
        return false;
    auto edit = expandedEdit(field.text(), range, replacement);
    if (!edit)
        return true;
    // The whole edit is made here, typed characters included, so the answer is no; a yes would
    // enter them a second time.
    field.setText(edit->first);
    field.setSelectedRange({ edit->second, 0 });
    return false;
}

bool KPTextExpander::shouldReturn(TextField& field)
{
    // With no next delegate, the return is allowed.
    return !m_nextFieldDelegate || m_nextFieldDelegate->shouldReturn(field);
}

void KPTextExpander::didBeginEditing(TextField& field)
{
    if (m_nextFieldDelegate)
        m_nextFieldDelegate->didBeginEditing(field);
}

void KPTextExpander::didEndEditing(TextField& field)
{
    if (m_nextFieldDelegate)
        m_nextFieldDelegate->didEndEditing(field);
}

bool KPTextExpander::textViewShouldBeginEditing(TextView& view)
{
    return !m_nextViewDelegate || m_nextViewDelegate->textViewShouldBeginEditing(view);
}

void KPTextExpander::textViewDidBeginEditing(TextView& view)
{
    if (m_nextViewDelegate)
        m_nextViewDelegate->textViewDidBeginEditing(view);
}

void KPTextExpander::textViewDidEndEditing(TextView& view)
{
    if (m_nextViewDelegate)
        m_nextViewDelegate->textViewDidEndEditing(view);
}

bool KPTextExpander::shouldChangeTextInRange(TextView& view, TextRange range, const String& replacement)
{
    if (m_nextViewDelegate && !m_nextViewDelegate->shouldChangeTextInRange(view, range, replacement))
        return false;
    auto edit = expandedEdit(view.text(), range, replacement);
    if (!edit)
        return true;
    view.setText(edit->first);
    view.setSelectedRange({ edit->second, 0 });
    // The view is told not to make the change itself, so the next delegate hears of the expanded
    // text from here, after text and caret are both set.
    textViewDidChange(view);
    return false;
}

void KPTextExpander::textViewDidChange(TextView& view)
{
    if (m_nextViewDelegate)
        m_nextViewDelegate->textViewDidChange(view);
}

void KPTextExpander::textViewDidChangeSelection(TextView& view)
{
    if (m_nextViewDelegate)
        m_nextViewDelegate->textViewDidChangeSelection(view);
}

void KPTextExpander::textViewDidTapLink(TextView& view, const URL& link, TextRange range)
{
    if (m_nextViewDelegate)
        m_nextViewDelegate->textViewDidTapLink(view, link, range);
}
