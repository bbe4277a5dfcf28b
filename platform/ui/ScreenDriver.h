#pragma once

#include "ui/Window.h"
#include <vector>

namespace Orvex {

// What tests do with a screen as a person would: find views by accessibility identifier or label,
// tap them, type into the first responder, scroll, and render the window to PNG. Every action serves
// the main loop until it is idle, so that completions and answers have run when it returns.
class ScreenDriver {
public:
    explicit ScreenDriver(RefPtr<Window>);

    Window& window() { return *m_window; }

    // Visible views only, front first; null when none matches.
    RefPtr<View> findByIdentifier(const String&) const;
    RefPtr<View> findByLabel(const String&) const;
    std::vector<RefPtr<View>> findAllByLabel(const String&) const;

    // Taps the centre of the view; false when something else is in front of it there.
    bool tap(View&);
    bool tapLabel(const String&);
    bool tapIdentifier(const String&);
    // Into the first responder, when it is a text field; false otherwise.
    bool type(const String&);
    // Moves the scroll view's content by the distance (clamped as a person's scrolling is).
    void scroll(View&, Point distance);
    bool renderPNG(const String& path, double scale = 0, String* error = nullptr);

    static void drainMainLoop();

private:
    RefPtr<Window> m_window;
};

} // namespace Orvex
