#pragma once

#include "model/KPSerializable.h"
#include "runtime/Date.h"
#include "runtime/Object.h"
#include <optional>
#include <vector>

namespace Orvex {
class Array;
}

// When an action is launched on its own. This class is the one-time schedule and the base of the
// repeating kinds (daily, weekly, monthly, yearly), which run at the time of day of `date`. Every kind
// may end at a date or after the action has run a number of times for its schedule.
//
// The action passed to the date questions is read by key: its "scheduledTimesCount" is the number of
// runs made for the schedule (none, or an action without the key, counts as 0). Times are computed in
// the user's time zone as it is at the moment of the call.
class KPSchedule : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPSchedule, Orvex::Object)
public:
    enum Frequency : int32_t { Once = 0, Daily = 1, Weekly = 2, Monthly = 3, Yearly = 4 };

    KPSchedule() = default;

    static int32_t frequencyCount() { return 5; }
    // "Once", "Daily", "Weekly", "Monthly", "Yearly"; null outside 0-4.
    static Orvex::String frequencyName(int32_t frequency);
    // A new schedule of the kind; null outside 0-4.
    static Orvex::RefPtr<KPSchedule> newSchedule(int32_t frequency);

    virtual int32_t frequency() const { return Once; }

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // 0 or less: no limit.
    int32_t endAfterNTimes() const { return m_endAfterNTimes; }
    void setEndAfterNTimes(int32_t count) { m_endAfterNTimes = count; }
    // The first run; its hour and minute are the time of day of the repeating kinds. Kept in whole
    // minutes: the seconds are cleared when it is set.
    std::optional<Orvex::Date> date() const { return m_date; }
    void setDate(std::optional<Orvex::Date>);
    // No run at or after this moment.
    std::optional<Orvex::Date> endAfterDate() const { return m_endAfterDate; }
    void setEndAfterDate(std::optional<Orvex::Date> date) { m_endAfterDate = date; }

    // The next run strictly after the reference (now when none), or nothing: disabled, passed, past
    // the end date, run limit reached, or no day to run on.
    virtual std::optional<Orvex::Date> nextDate(std::optional<Orvex::Date> reference, Orvex::Object* action) const;
    // Whether a candidate run is still allowed by the end date and the run limit.
    bool checkEnd(Orvex::Date candidate, Orvex::Object* action) const;
    Orvex::String nextDateAsString(std::optional<Orvex::Date> reference, Orvex::Object* action) const;
    // The end condition as text: "Never", "after 3 times", the end date, or both ("%@ | after %d times").
    Orvex::String endAsString(std::optional<Orvex::Date> reference, Orvex::Object* action) const;
    // "Finished" for none, "Today, 09:00", "Tomorrow, 09:00", else the short date and time.
    static Orvex::String formatNextDate(std::optional<Orvex::Date>);

    struct Components {
        int32_t year { 0 };
        int32_t month { 0 };
        int32_t day { 0 };
        int32_t hour { 0 };
        int32_t minute { 0 };
        int32_t weekday { 0 };
        Orvex::String timeZone;
    };
    // The date's fields in the Gregorian calendar of the user's time zone.
    static std::optional<Components> getComponents(Orvex::Date);
    // Logs up to `steps` successive next dates, each computed from the one before it without an action.
    void printPropagation(std::optional<Orvex::Date> date, int32_t steps, Orvex::Object* action) const;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToSchedule(const KPSchedule&) const;
    size_t hash() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;

protected:
    // The time of day of `date` and the reference's fields; nothing when disabled or without a date.
    struct Start {
        Orvex::Date reference;
        int32_t hour;
        int32_t minute;
    };
    std::optional<Start> start(std::optional<Orvex::Date> reference) const;

    // For the kinds that keep a list of days: the list with numbers outside 1...last left out, each one
    // logged; always a mutable list.
    static Orvex::RefPtr<Orvex::Array> validDays(const Orvex::Array*, int32_t last, const char* listName);
    // The whole numbers of the list within 1...last, in list order.
    static std::vector<int32_t> daysInRange(const Orvex::Array*, int32_t last);
    static void addDay(Orvex::RefPtr<Orvex::Array>&, int32_t day, int32_t last);
    static void removeDay(const Orvex::RefPtr<Orvex::Array>&, int32_t day);
    static bool equalLists(const Orvex::Array*, const Orvex::Array*);

    // The parts a kind adds to the base: its list in the record, the copy, the comparison and the hash.
    virtual void storeList(Orvex::Dictionary&) const { }
    virtual void copyListTo(KPSchedule&) const { }
    virtual bool hasEqualList(const KPSchedule&) const { return true; }
    virtual size_t listHash() const { return 0; }

private:
    // The key-value forms of the optional dates: a date or nil.
    Orvex::Value dateValue() const;
    void setDateValue(Orvex::Value);
    Orvex::Value endAfterDateValue() const;
    void setEndAfterDateValue(Orvex::Value);

    bool m_enabled { true };
    int32_t m_endAfterNTimes { 0 };
    std::optional<Orvex::Date> m_date;
    std::optional<Orvex::Date> m_endAfterDate;
};
