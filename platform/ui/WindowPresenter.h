#pragma once

#include "ui/Presenter.h"
#include <functional>
#include <memory>

namespace Orvex {

class Window;

// The presenter of a desktop: the root screen stack in a window of the display, opened when
// the first screen is presented. Mouse and touch events become touches, typed text and the editing
// keys go to the first responder, and the window is drawn at the display's scale (96 dots per inch is
// 1) at every round. `pumpEvents` does one round of that; `run` keeps doing it on the
// main loop. The window itself comes from the window module (SDL2, ui/WindowModule.h). Main thread only.
class WindowPresenter final : public Presenter {
public:
    // Posted on the main thread once the person closes the window (from the window manager); screens
    // that a run waits for end as their Cancel would.
    static constexpr const char* windowDidCloseNotification = "OrvexWindowDidCloseNotification";

    // Null when no display can be reached.
    static RefPtr<WindowPresenter> create();
    ~WindowPresenter() override;

    bool canPresent() const override { return true; }
    void didPresent(ViewController&) override;

    RefPtr<Window> window() const;
    double scale() const;
    // Handles the events waiting and redraws when needed; false once the person closed the window (the
    // first round that finds it closed posts windowDidCloseNotification).
    bool pumpEvents();
    // Pumps about sixty times a second on the main loop while the window is open.
    void run();
    // Straight RGBA of a pixel of the window as shown (in pixels, not points).
    uint32_t pixelAt(int x, int y) const;

    struct Private;
    explicit WindowPresenter(std::unique_ptr<Private>);

private:
    void open();
    void draw();

    std::unique_ptr<Private> m_private;
};

} // namespace Orvex
