/*
 * Creates date editors for a given picker mode and tells the delegates when that mode changes.
 */
#include "forms/KPPropertyEditor_Date.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Date)

KPPropertyEditor_Date::KPPropertyEditor_Date(int64_t datePickerMode)
    : m_datePickerMode(datePickerMode)
{
}

RefPtr<KPPropertyEditor_Date> KPPropertyEditor_Date::dateWithDatePickerMode(int64_t datePickerMode)
{
    return make<KPPropertyEditor_Date>(datePickerMode);
}

void KPPropertyEditor_Date::setDatePickerMode(int64_t mode)
{
    // Setting the same mode again announces nothing.
    if (mode == m_datePickerMode)
        return;
    // Stored before the announcement, so a delegate that reads the mode back gets the new one.
    m_datePickerMode = mode;
    firePropertyChanged("datePickerMode", mode);
}
