#pragma once

#include "runtime/Object.h"
#include "ui/TextFieldDelegate.h"
#include "ui/TextViewDelegate.h"
#include <optional>
#include <utility>
#include <vector>

namespace Orvex {
class Dictionary;
}

// The snippet kit: expands abbreviations into the texts of the person's snippets. The snippets are
// written by the person in "Snippets/snippets.json" of the data root, a JSON object from abbreviation to
// text (the kit counts as installed while that file exists). The kit expands only the snippets it was
// last given (`getSnippets`, kept in "Snippets/shared.json", readable by the user only), so a changed file
// is taken only when the person agrees to update them.
//
// Given to a text field or text view as its delegate, it expands an abbreviation as its last character is
// typed, and passes every call on to the next delegate (whose answer to a change it did not make stands).
class KPTextExpander final : public Orvex::Object, public Orvex::TextFieldDelegate, public Orvex::TextViewDelegate {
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
    // The snippet of the longest shared abbreviation that the text ends with, and that abbreviation's
    // length; a null text when none does or expansion is off.
    Orvex::String expansionOfEnding(std::u16string_view, size_t& abbreviationLength) const;

    // The delegates the calls go on to; not owned.
    void setNextTextFieldDelegate(Orvex::TextFieldDelegate* delegate) { m_nextFieldDelegate = delegate; }
    void setNextTextViewDelegate(Orvex::TextViewDelegate* delegate) { m_nextViewDelegate = delegate; }

    // TextFieldDelegate
    bool shouldChangeCharacters(Orvex::TextField&, Orvex::TextRange, const Orvex::String&) override;
    bool shouldReturn(Orvex::TextField&) override;
    void didBeginEditing(Orvex::TextField&) override;
    void didEndEditing(Orvex::TextField&) override;
    // TextViewDelegate
    bool textViewShouldBeginEditing(Orvex::TextView&) override;
    void textViewDidBeginEditing(Orvex::TextView&) override;
    void textViewDidEndEditing(Orvex::TextView&) override;
    bool shouldChangeTextInRange(Orvex::TextView&, Orvex::TextRange, const Orvex::String&) override;
    void textViewDidChange(Orvex::TextView&) override;
    void textViewDidChangeSelection(Orvex::TextView&) override;
    void textViewDidTapLink(Orvex::TextView&, const Orvex::URL&, Orvex::TextRange) override;

private:
    // The shared snippets, longest abbreviation first; empty when expansion is off.
    std::vector<std::pair<Orvex::String, Orvex::String>> sortedSnippets() const;
    // The text that typing the replacement over the range gives, with an abbreviation it ends at the
    // caret expanded, and the caret after it; null when nothing expands.
    std::optional<std::pair<Orvex::String, size_t>> expandedEdit(const Orvex::String& text, Orvex::TextRange, const Orvex::String& replacement) const;

    Orvex::String m_callbackScheme;
    Orvex::TextFieldDelegate* m_nextFieldDelegate { nullptr };
    Orvex::TextViewDelegate* m_nextViewDelegate { nullptr };
};
