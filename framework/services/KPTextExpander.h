#pragma once

#include "runtime/Object.h"

namespace Orvex {
class Dictionary;
}

// The snippet kit: expands abbreviations into the texts of the person's snippets. The snippets are
// written by the person in "Snippets/snippets.json" of the data root, a JSON object from abbreviation to
// text (the kit counts as installed while that file exists). The kit expands only the snippets it was
// last given (`getSnippets`, kept in "Snippets/shared.json", readable by the user only), so a changed file
// is taken only when the person agrees to update them.
class KPTextExpander final : public Orvex::Object {
    ORVEX_OBJECT(KPTextExpander, Orvex::Object)
public:
    KPTextExpander() = default;

    static Orvex::String snippetsFile();
    static Orvex::String sharedSnippetsFile();
    static bool textExpanderInstalled();
    // Whether the shared snippets are those the person's file holds now.
    static bool snippetsShared();
    // The kit-wide switch: off, nothing expands.
    static bool expansionEnabled();
    static void setExpansionEnabled(bool);

    // The snippets of the person's file; null when it is missing or is not a JSON object (logged).
    // Entries whose text is not a text are left out.
    static Orvex::RefPtr<Orvex::Dictionary> readSnippets(const Orvex::String& path);

    const Orvex::String& callbackScheme() const { return m_callbackScheme; }
    void setCallbackScheme(Orvex::String scheme) { m_callbackScheme = std::move(scheme); }
    // Takes the person's snippets as the shared ones; NO (and the shared ones unchanged) when the file
    // cannot be read or the copy cannot be written.
    bool getSnippets();
    // The text with every abbreviation of the shared snippets replaced by its snippet, longest first
    // where abbreviations overlap; unchanged when expansion is off or nothing matches.
    Orvex::String stringByExpandingAbbreviations(const Orvex::String&) const;

private:
    Orvex::String m_callbackScheme;
};
