#pragma once

#include "engine/KPTask.h"
#include <memory>

namespace Orvex {
class Array;
}

class KPNamedValue;
struct KPInitVariablesProgram;

// Set Variables: a list of statements, each giving one or more variables a value read from the small
// value language (references, choices between variables, macros, quoted text, JSON, numbers). The
// statements run in order, so a later one sees what an earlier one set.
class KPTask_InitVariables final : public KPTask {
    ORVEX_OBJECT(KPTask_InitVariables, KPTask)
public:
    KPTask_InitVariables();
    ~KPTask_InitVariables() override;
    // A task whose older text form holds the statements, one "targets = value" a line.
    static Orvex::RefPtr<KPTask_InitVariables> taskWithVariables(const Orvex::String& text);

    // The statements; an empty list is filled from the older text form once. Without either, a new empty
    // list that nothing else holds: keep the answer while iterating it.
    Orvex::RefPtr<Orvex::Array> statements() const;
    void setStatements(Orvex::RefPtr<Orvex::Array>);

    // The value of a right-hand side in the context, or nothing.
    static Orvex::Value objectForValue(const Orvex::String& text, KPActionContext&);
    // The literal read from the text, or the default when the text is no literal.
    static Orvex::Value objectForValue(const Orvex::String& text, const Orvex::Value& defaultValue);
    static bool isNumber(const Orvex::Value&);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

    bool isValid() const override;
    bool takesInput() const override;
    std::vector<Orvex::String> listVariables(KPActionContext*) const override;
    static std::vector<Orvex::String> listVariablesForStatement(const KPNamedValue&);
    // The type the statements give a variable, for the editor: the last declared type ("name::Type") of
    // the statements before the first one that assigns the name without a declaration, which types it by
    // its value (quoted text, a list or map of texts, a number, else any object). A call made while the
    // statements are scanned answers none.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const override;
    Orvex::String description() const override;
    // One line a statement: its targets as variables, "=" and its value styled by kind (quoted text,
    // a number, else a property), values clipped to 40 characters.
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;

private:
    const KPInitVariablesProgram& program();

    mutable Orvex::RefPtr<Orvex::Array> m_statements;
    std::unique_ptr<KPInitVariablesProgram> m_program;
    mutable bool m_scanningTypes { false };
};
