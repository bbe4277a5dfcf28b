#pragma once

#include "model/KPSerializable.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "time/DateFormatter.h"
#include <memory>

// A date that remembers what it stands for (a time of day, a calendar day, both, or a countdown),
// which decides its text. A date at runtime ("NSDate" is its runtime superclass), so every property
// of dates reaches it. Stored as "$class$", "timeInterval" and "datePickerMode".
class KPDate final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPDate, Orvex::Object)
public:
    // The platform date picker's modes.
    enum DatePickerMode : int64_t { Time = 0, DateOnly = 1, DateAndTime = 2, CountDownTimer = 3 };

    // The plain initialiser: the present moment, mode 2, style 1.
    KPDate();
    explicit KPDate(double timeIntervalSinceReferenceDate);
    KPDate(Orvex::Date, int64_t datePickerMode);

    static Orvex::RefPtr<KPDate> dateWithDate(Orvex::Date);
    static Orvex::RefPtr<KPDate> dateWithDate(Orvex::Date, int64_t datePickerMode);
    // The present moment with the given mode.
    static Orvex::RefPtr<KPDate> date(int64_t datePickerMode);

    double timeIntervalSinceReferenceDate() const { return m_timeInterval; }
    void setTimeInterval(double interval) { m_timeInterval = interval; }
    Orvex::Date toDate() const { return Orvex::Date(m_timeInterval); }
    int64_t datePickerMode() const { return m_datePickerMode; }
    void setDatePickerMode(int64_t);
    uint64_t formatterStyle() const { return m_formatterStyle; }
    void setFormatterStyle(uint64_t);

    // Made on first use and set up from the mode and the style at every call.
    Orvex::DateFormatter& dateFormatter() const;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;

    // Dates compare by their moment, as the platform's dates do.
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;
    // The formatter's text of the date.
    Orvex::String description() const override;

private:
    void setUpFormatter() const;

    double m_timeInterval;
    int64_t m_datePickerMode { DateAndTime };
    uint64_t m_formatterStyle { 1 };
    mutable std::unique_ptr<Orvex::DateFormatter> m_dateFormatter;
};
