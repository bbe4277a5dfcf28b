// orvex-widget: the widget, the favorites grid in a small window. A tap runs a favorite in place when it
// has a widget workflow, else hands its link to the host application. The engine runs while the window is
// shown. Expanded (the default), the window is as tall as the grid needs (at least 184 points); compact,
// it takes the height given. With --png the widget is drawn into the file instead, at the scale given.
//
//   orvex-widget [--width POINTS] [--compact HEIGHT] [--dark] [--png FILE [--scale SCALE]]

#include "../common/RunThreadEnd.h"
#include "TodayViewController.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPScreenProgressDisplay.h"
#include "launcher/KPFavoritesViewController.h"
#include "loop/RunLoop.h"
#include "notify/MemoryWarningMonitor.h"
#include "services/KPFrameworkStartup.h"
#include "ui/Appearance.h"
#include "ui/Presenter.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

using namespace Orvex;

namespace {

constexpr double defaultWidth = 360;

int usage()
{
    std::fputs("usage: orvex-widget [--width POINTS] [--compact HEIGHT] [--dark] [--png FILE [--scale SCALE]]\n", stderr);
    return 2;
}

std::optional<double> positive(const char* text)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (!end || *end || !(value > 0))
        return std::nullopt;
    return value;
}

// The widget on screen in a window of its own, off the display.
RefPtr<Window> showOffScreen(const RefPtr<TodayViewController>& widget, Size size)
{
    auto window = make<Window>(Rect { { 0, 0 }, size });
    widget->view()->setFrame(window->bounds());
    window->setRootViewController(widget);
    // As a presenter would tell it: the widget is on screen.
    widget->beginAppearanceTransition(true, false);
    widget->endAppearanceTransition(true, false);
    window->update();
    return window;
}

void takeOffScreen(Window& window, TodayViewController& widget)
{
    widget.beginAppearanceTransition(false, false);
    widget.endAppearanceTransition(false, false);
    window.setRootViewController(nullptr);
}

// The widget's size in the mode: the host's width, and the height the widget asks for. The grid reads its
// favorites and lays itself out as it is about to appear, which is all the measure needs: the widget is
// not shown, so the engine does not start for it.
Size widgetSize(TodayViewController& widget, double width, std::optional<double> compactHeight)
{
    if (compactHeight)
        return { width, *compactHeight };
    // Tall enough for any grid: the widget asks for what its grid needs.
    widget.view()->setFrame({ 0, 0, width, 4000 });
    widget.beginAppearanceTransition(true, false);
    Size size { width, widget.calcPreferredContentSize().height };
    widget.beginAppearanceTransition(false, false);
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    double width = defaultWidth;
    double scale = 2;
    std::optional<double> compactHeight;
    std::string png;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool takesValue = argument == "--width" || argument == "--compact" || argument == "--png" || argument == "--scale";
        if (takesValue && index + 1 >= argc)
            return usage();
        std::optional<double> number;
        if (argument == "--width" || argument == "--compact" || argument == "--scale") {
            number = positive(argv[++index]);
            if (!number)
                return usage();
        }
        if (argument == "--width")
            width = *number;
        else if (argument == "--compact")
            compactHeight = number;
        else if (argument == "--scale")
            scale = *number;
        else if (argument == "--png")
            png = argv[++index];
        else if (argument == "--dark")
            Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
        else
            return usage();
    }

    KPFrameworkStartup::start();
    auto widget = make<TodayViewController>();
    Size size = widgetSize(*widget, width, compactHeight);
    // The host shows the widget in its mode from the start, expanded only when the widget asked for it
    // as it loaded; the size follows once it is on screen.
    bool expanded = !compactHeight && widget->largestAvailableDisplayMode() == TodayViewController::Expanded;
    int64_t mode = expanded ? TodayViewController::Expanded : TodayViewController::Compact;
    widget->widgetActiveDisplayModeDidChange(mode, size);
    if (!png.empty()) {
        auto window = showOffScreen(widget, size);
        String error;
        bool written = window->writePNG(String(png), scale, &error);
        takeOffScreen(*window, *widget);
        if (!written) {
            std::fprintf(stderr, "orvex-widget: %s\n", error.utf8().c_str());
            return 1;
        }
        std::printf("{\"width\":%g,\"height\":%g}\n", size.width, size.height);
        return 0;
    }

    RefPtr<WindowPresenter> window;
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        window = WindowPresenter::create();
    if (!window) {
        std::fputs("orvex-widget: the widget needs a display; give --png FILE to draw it\n", stderr);
        return 1;
    }
    Presenter::setCurrent(window);
    KPScreenProgressDisplay::install();
    // While the widget is shown, the system's memory pressure reaches it as memory warnings.
    MemoryWarningMonitor memoryWarnings;
    window->window()->setFrame({ 0, 0, size.width, size.height });
    RefPtr<ViewController> root = window->rootViewController();
    if (!root || !root->presentViewController(widget, false))
        return 1;
    widget->widgetActiveDisplayModeDidChange(mode, size);
    while (window->pumpEvents())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    // The widget leaves the screen with the window: the engine stops, queued runs are dropped, and a run
    // under way ends before the process does.
    widget->dismissViewController(false);
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(false);
    if (performer->performInProgress())
        performer->cancelPerformingAction();
    waitForRunThreadEnd();
    return 0;
}
