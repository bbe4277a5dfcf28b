#pragma once

#include "engine/KPTask.h"

// Compare Text: tests the input's text against the argument (a search text, a pattern or search lines)
// with one of nine functions and writes the answer as a boolean number.
class KPTask_CompareText final : public KPTask {
    ORVEX_OBJECT(KPTask_CompareText, KPTask)
public:
    enum Function : int64_t { BeginsWith = 0, EndsWith, Contains, Matches, Like, BeginsWithAny, EndsWithAny, ContainsAny, ContainsAll };

    static size_t functionCount();
    static Orvex::RefPtr<Orvex::Array> functionValues();
    static Orvex::RefPtr<Orvex::Array> functionNames();
    // Null for a number outside the table.
    static Orvex::String functionName(int64_t function);

    int64_t function() const { return m_function; }
    void setFunction(int64_t function) { setField<&KPTask_CompareText::m_function>(function); }
    const Orvex::String& argument() const { return m_argument; }
    void setArgument(Orvex::String text) { setField<&KPTask_CompareText::m_argument>(std::move(text)); }
    bool ignoreCase() const { return m_ignoreCase; }
    void setIgnoreCase(bool value) { setField<&KPTask_CompareText::m_ignoreCase>(value); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    // The text's lines: split at "\n", nothing trimmed or dropped.
    static Orvex::RefPtr<Orvex::Array> splitSearchArgument(const Orvex::String&);
    // Whether the pattern, compiled case-insensitively, matches anywhere; a pattern that does not
    // compile fails the task with its reason.
    bool matches(const Orvex::String& text, const Orvex::String& pattern);

    bool isValid() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_function { BeginsWith };
    Orvex::String m_argument;
    bool m_ignoreCase { false };
};
