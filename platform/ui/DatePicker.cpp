/*
 * Keeps a date within optional limits and draws it as one line of centred text. Both code and
 * picks go through `setDate`, which clamps; only `pickDate` rounds to the minute interval and
 * sends ValueChanged. The count-down mode has its own duration, separate from the date. The mode
 * decides which of the two is shown.
 */
#include "ui/DatePicker.h"

#include "image/GraphicsContext.h"
#include "image/TextLayout.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "time/DateFormatter.h"
#include "time/TimeZone.h"
#include "ui/Appearance.h"
#include <algorithm>
#include <cmath>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(DatePicker, "UIDatePicker")

DatePicker::DatePicker() : DatePicker(Rect { {}, { 320, 216 } })
{
}

DatePicker::DatePicker(Rect frame) : Control(frame), m_date(Clock::now())
{
}

DatePicker::~DatePicker() = default;

// The limits are inclusive, and an unset one doesn't restrict.
Orvex::Date DatePicker::clamped(Orvex::Date date) const
{
    if (m_minimum && date.timeIntervalSince(*m_minimum) < 0)
        return *m_minimum;
    if (m_maximum && date.timeIntervalSince(*m_maximum) > 0)
        return *m_maximum;
    return date;
}

void DatePicker::setDate(Orvex::Date date, bool)
{
    m_date = clamped(date);
    setNeedsDisplay();
}

void DatePicker::setMinimumDate(std::optional<Orvex::Date> date)
{
    m_minimum = date;
    // Setting the same date again pulls it inside the new limit and redraws, without an event.
    setDate(m_date);
}

void DatePicker::setMaximumDate(std::optional<Orvex::Date> date)
{
    m_maximum = date;
    setDate(m_date);
}

void DatePicker::setMinuteInterval(int64_t interval)
{
    // 15 is accepted and 25 ignored, since it doesn't divide 60. The current date isn't rounded
    // until the next pick.
    if (interval >= 1 && interval <= 30 && 60 % interval == 0)
        m_minuteInterval = interval;
}

// 3725 seconds are stored as 3720 and shown as "1 hours 2 min"; the largest value kept is 86340.
void DatePicker::setCountDownDuration(double seconds)
{
    // The wheels show whole minutes up to a day less one.
    m_countDownDuration = std::clamp(std::floor(seconds / 60) * 60, 0.0, 86400.0 - 60);
    setNeedsDisplay();
}

void DatePicker::pickDate(Orvex::Date date)
{
    if (m_mode == Mode::CountDownTimer)
        return;
    // Whole minutes of the interval in the local zone, so that wheels of 15 show :00, :15 …
    RefPtr<TimeZone> zone = TimeZone::current();
    // Rounding must happen in local time, as a zone's offset needn't be a multiple of the step.
    // With offset 20700 and step 1800, 15600 becomes 36300 local, is floored to 36000 and returns
    // as 15300; without the offset it would be 14400.
    double offset = zone ? static_cast<double>(zone->secondsFromGMTForDate(date)) : 0;
    double local = date.timeIntervalSinceReferenceDate() + offset;
    double step = static_cast<double>(m_minuteInterval) * 60;
    Orvex::Date rounded(std::floor(local / step) * step - offset);
    // Clamping comes after rounding, so the result may be a limit that lies between two steps.
    setDate(rounded);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

String DatePicker::displayedText() const
{
    if (m_mode == Mode::CountDownTimer) {
        auto minutes = static_cast<int64_t>(m_countDownDuration / 60);
        return String::fromUTF8(std::to_string(minutes / 60) + " hours " + std::to_string(minutes % 60) + " min");
    }
    DateFormatter formatter;
    // Each style is dropped only in the mode that excludes it, so DateAndTime shows both parts.
    formatter.setDateStyle(m_mode == Mode::Time ? DateFormatter::Style::None : DateFormatter::Style::Medium);
    formatter.setTimeStyle(m_mode == Mode::Date ? DateFormatter::Style::None : DateFormatter::Style::Short);
    return formatter.string(m_date);
}

String DatePicker::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    // Only a null label falls back to the shown text.
    return label.isNull() ? displayedText() : label;
}

void DatePicker::drawRect(GraphicsContext& context, Rect)
{
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    double middle = bounds().size.height / 2;
    context.setFillColor(*Color::create(0.46, 0.46, 0.5, 0.12));
    context.fillRoundedRect({ { 8, middle - 16 }, { bounds().size.width - 16, 32 } }, 8);
    TextLayout layout(displayedText(), Font::named("System", 21), dark ? Color::create(1, 1, 1) : Color::create(0, 0, 0));
    layout.setWidth(bounds().size.width);
    layout.setAlignment(TextAlignment::Center);
    // The layout centres the text across the full width, so x is 0; its measured height centres it
    // vertically.
    context.drawText(layout, { 0, middle - layout.size().height / 2 });
}

} // namespace Orvex
