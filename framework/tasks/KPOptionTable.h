#pragma once

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPFormTable.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Value.h"
#include <initializer_list>

// A task's fixed table of options: values (numbers, or texts such as filter identifiers) with their
// display names, in table order. The lists and the map are made once and never change, so every caller
// shares them.
class KPOptionTable final {
public:
    struct Option {
        Orvex::Value value;
        const char* name;
    };
    KPOptionTable(std::initializer_list<Option>);
    ~KPOptionTable();
    KPOptionTable(const KPOptionTable&) = delete;
    KPOptionTable& operator=(const KPOptionTable&) = delete;

    size_t count() const;
    const Orvex::RefPtr<Orvex::Array>& values() const { return m_values; }
    const Orvex::RefPtr<Orvex::Array>& names() const { return m_names; }
    // Value to name.
    const Orvex::RefPtr<Orvex::Dictionary>& namesMap() const { return m_namesMap; }
    // Null for a value outside the table.
    Orvex::String name(const Orvex::Value&) const;

private:
    Orvex::RefPtr<Orvex::Array> m_values;
    Orvex::RefPtr<Orvex::Array> m_names;
    Orvex::RefPtr<Orvex::Dictionary> m_namesMap;
};

// Declares in a task class the functions over one of its option tables under the names the design gives
// them: the table (defined in the class's .cpp), its values, its names, value to name, and the name of
// one value (null outside the table).
#define KP_OPTION_TABLE(tableFunction, valuesFunction, namesFunction, namesMapFunction, nameFunction)           \
    static const KPOptionTable& tableFunction();                                                              \
    static Orvex::RefPtr<Orvex::Array> valuesFunction() { return tableFunction().values(); }                  \
    static Orvex::RefPtr<Orvex::Array> namesFunction() { return tableFunction().names(); }                    \
    static Orvex::RefPtr<Orvex::Dictionary> namesMapFunction() { return tableFunction().namesMap(); }         \
    static Orvex::String nameFunction(const Orvex::Value& value) { return tableFunction().name(value); }

namespace KPEditors {

// A choice between the options of a class's table, by their names.
template<const KPOptionTable& (*Table)()>
KPEditorRecipe options(int64_t choiceType)
{
    return choice([] { return KPBasicChoiceModel::modelWithValues(Table().values(), Table().names()); }, choiceType);
}

} // namespace KPEditors
