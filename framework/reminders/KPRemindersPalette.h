#pragma once

#include "runtime/Color.h"
#include "text/TextAttributes.h"
#include "ui/Appearance.h"

// The colours and fonts the reminders screens use by the platform's names: the system tints, the
// label colours of the current appearance and the system font.
namespace KPRemindersPalette {

Orvex::RefPtr<Orvex::Color> red(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> green(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> blue(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> orange(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> yellow(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> gray(Orvex::InterfaceStyle = Orvex::Appearance::currentInterfaceStyle());
Orvex::RefPtr<Orvex::Color> label();
Orvex::RefPtr<Orvex::Color> secondaryLabel();
Orvex::RefPtr<Orvex::Color> systemBackground();
Orvex::RefPtr<Orvex::Color> secondarySystemBackground();

inline constexpr double systemFontSize = 14;
Orvex::Font systemFont(double size);
Orvex::Font boldSystemFont(double size);
Orvex::Font italicSystemFont(double size);

} // namespace KPRemindersPalette
