#pragma once

#include "engine/KPTask.h"

// Convert Date: moves its input date (now, when the input is no date) by a whole number of years,
// months, days, hours, minutes or seconds, forwards for even functions and backwards for odd ones. The
// amount is the variable `argument` names, else the default value.
class KPTask_ConvertDate final : public KPTask {
    ORVEX_OBJECT(KPTask_ConvertDate, KPTask)
public:
    static size_t functionCount();
    static Orvex::RefPtr<Orvex::Array> functionValues();
    static Orvex::RefPtr<Orvex::Array> functionNames();
    // Null for a number outside the table.
    static Orvex::String functionName(int64_t function);
    // The date moved by the function; unchanged for a function outside the table.
    static Orvex::Date convertDate(Orvex::Date, int64_t function, int32_t amount);

    int64_t function() const { return m_function; }
    void setFunction(int64_t function) { setField<&KPTask_ConvertDate::m_function>(function); }
    const Orvex::String& argument() const { return m_argument; }
    void setArgument(Orvex::String name) { setField<&KPTask_ConvertDate::m_argument>(std::move(name)); }

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool isValid() const override;
    Orvex::String displayTitle() const override;
    Orvex::String taskFunctionName() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_function { 0 };
    Orvex::String m_argument;
};
