#pragma once

#include "runtime/Date.h"
#include "ui/Control.h"
#include <optional>

namespace Orvex {

// A wheel of dates and times ("UIDatePicker") in one of the platform's modes. Its date stays within
// the minimum and maximum; a date a person picks is also rounded down to the minute interval and
// reported as ValueChanged, while setting the date in code reports nothing.
class DatePicker final : public Control {
    ORVEX_OBJECT(DatePicker, Control)
public:
    // The platform's values ("UIDatePickerMode").
    enum class Mode : uint8_t { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

    DatePicker();
    explicit DatePicker(Rect);
    ~DatePicker() override;

    Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode) { m_mode = mode; setNeedsDisplay(); }
    Orvex::Date date() const { return m_date; }
    void setDate(Orvex::Date, bool animated = false);
    std::optional<Orvex::Date> minimumDate() const { return m_minimum; }
    void setMinimumDate(std::optional<Orvex::Date>);
    std::optional<Orvex::Date> maximumDate() const { return m_maximum; }
    void setMaximumDate(std::optional<Orvex::Date>);
    int64_t minuteInterval() const { return m_minuteInterval; }
    // A divisor of 60 from 1 to 30; other values are ignored, as on the platform.
    void setMinuteInterval(int64_t);
    // Seconds, for the count-down mode.
    double countDownDuration() const { return m_countDownDuration; }
    void setCountDownDuration(double seconds);

    // What a person does when turning the wheels to a date.
    void pickDate(Orvex::Date);
    // The text the wheels show for the mode.
    String displayedText() const;

    Size sizeThatFits(Size) const override { return { 320, 216 }; }
    String accessibilityLabel() const override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    Orvex::Date clamped(Orvex::Date) const;

    Mode m_mode { Mode::DateAndTime };
    Orvex::Date m_date;
    std::optional<Orvex::Date> m_minimum;
    std::optional<Orvex::Date> m_maximum;
    int64_t m_minuteInterval { 1 };
    double m_countDownDuration { 0 };
};

} // namespace Orvex
