#pragma once

#include "engine/KPTask.h"

// Convert Text: one of twenty text functions over its input (an array element by element, Join
// excepted). The chosen function names the task's title, workflow-text function and description.
class KPTask_ConvertText final : public KPTask {
    ORVEX_OBJECT(KPTask_ConvertText, KPTask)
public:
    enum Function : int64_t {
        ToUpperCase = 0,
        ToLowerCase,
        ToTitleCase,
        SearchAndReplace,
        RegexSearchAndReplace,
        Join,
        Split,
        SplitToArray,
        SplitToDictionary,
        CleanHTML,
        SurroundWith,
        URLEncode,
        URLDecode,
        ParseURLQuery,
        ParseJSON,
        MarkdownToHTML,
        Append,
        Prepend,
        ContentsOfFile,
        SplitToArrayTwoParts,
    };

    static size_t functionCount();
    // Null for a number outside the table.
    static Orvex::String functionName(int64_t function);

    int64_t function() const { return m_function; }
    void setFunction(int64_t function) { setField<&KPTask_ConvertText::m_function>(function); }
    const Orvex::String& searchFor() const { return m_searchFor; }
    void setSearchFor(Orvex::String text) { setField<&KPTask_ConvertText::m_searchFor>(std::move(text)); }
    const Orvex::String& replaceTo() const { return m_replaceTo; }
    void setReplaceTo(Orvex::String text) { setField<&KPTask_ConvertText::m_replaceTo>(std::move(text)); }
    const Orvex::String& delimiter() const { return m_delimiter; }
    void setDelimiter(Orvex::String text) { setField<&KPTask_ConvertText::m_delimiter>(std::move(text)); }
    const Orvex::String& surroundWith() const { return m_surroundWith; }
    void setSurroundWith(Orvex::String text) { setField<&KPTask_ConvertText::m_surroundWith>(std::move(text)); }
    const Orvex::String& entryDelimiter() const { return m_entryDelimiter; }
    void setEntryDelimiter(Orvex::String text) { setField<&KPTask_ConvertText::m_entryDelimiter>(std::move(text)); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // One input converted by the chosen function; nil when it gives nothing. A failure sets the run's
    // result to 1 and shows its message.
    Orvex::Value convert(const Orvex::Value&);

    // The readable text of an HTML page: its title and its paragraphs, each followed by a blank line;
    // links kept as "text (target)" when asked.
    static Orvex::String cleanHTML(const Orvex::String& html, bool keepLinks);
    static Orvex::String replaceATagsWithMarkdownLinksInText(const Orvex::String&);
    // "\n" and "\t" typed as two characters (blanks and tabs around them ignored) give the character;
    // any other text comes back unchanged.
    static Orvex::String normalizedDelimiter(const Orvex::String&);
    // From the first "[" or "{" through the last "]" or "}"; null when there is no such part.
    static Orvex::String extractJSON(const Orvex::String&);

    Orvex::String displayTitle() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    Orvex::Value contentsOfFile(const Orvex::Value&);
    Orvex::String expanded(const Orvex::String&) const;
    void fail(const Orvex::String& title, const Orvex::String& message);

    int64_t m_function { ToUpperCase };
    Orvex::String m_searchFor;
    Orvex::String m_replaceTo;
    Orvex::String m_delimiter;
    Orvex::String m_surroundWith;
    Orvex::String m_entryDelimiter;
};
