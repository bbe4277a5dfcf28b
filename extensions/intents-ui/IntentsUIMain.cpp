// orvex-intents-ui: the answer view of the intents extension. It reads one answer of orvex-intents on
// the standard input, draws its content as the host's view would show it under the spoken answer, and
// prints {"success": …, "width": …, "height": …, "kind": …} (the success flag and the desired size the
// host is told). With --png the view is written to the file as it shows once settled: a map after its move
// and its pin's drop, a page once the web engine has drawn it (which needs a display); otherwise it is shown in a
// window until the person closes it, where a display can be reached.
//
//   orvex-intents-ui [--max WIDTH HEIGHT] [--scale SCALE] [--png FILE] < answer.json

#include "../common/IntentResponseKeys.h"
#include "IntentViewController.h"
#include "image/DrawingModule.h"
#include "image/Screen.h"
#include "loop/RunLoop.h"
#include "modules/ModuleLoader.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "ui/Presenter.h"
#include "ui/Window.h"
#include "ui/WindowModule.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

extern "C" const Orvex::DrawingModule* orvexDrawingModule();
extern "C" const Orvex::WindowModule* orvexWindowModule();

using namespace Orvex;

namespace {

constexpr std::chrono::seconds pageTimeout { 30 };
constexpr std::chrono::seconds settleTimeout { 5 };

int usage()
{
    std::fputs("usage: orvex-intents-ui [--max WIDTH HEIGHT] [--scale SCALE] [--png FILE] < answer.json\n", stderr);
    return 2;
}

std::optional<double> number(const char* text)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (!end || *end || !(value > 0))
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    Size maximum { 350, 500 };
    std::string png;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--max" && index + 2 < argc) {
            auto width = number(argv[index + 1]);
            auto height = number(argv[index + 2]);
            if (!width || !height)
                return usage();
            maximum = { *width, *height };
            index += 2;
        } else if (argument == "--scale" && index + 1 < argc) {
            auto scale = number(argv[++index]);
            if (!scale)
                return usage();
            Screen::setMainScale(*scale);
        } else if (argument == "--png" && index + 1 < argc) {
            png = argv[++index];
        } else {
            return usage();
        }
    }
    ModuleLoader::install(DrawingModule::description, orvexDrawingModule());
    ModuleLoader::install(WindowModule::description, orvexWindowModule());

    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    Value answer = JSONReader::read(input);
    RefPtr<Dictionary> userInfo;
    if (auto* fields = answer.as<Dictionary>()) {
        if (auto* activity = fields->get(IntentResponseKeys::userActivity).as<Dictionary>())
            userInfo = RefPtr<Dictionary>(activity->get(IntentResponseKeys::userInfo).as<Dictionary>());
    }
    auto controller = make<IntentViewController>(maximum);
    bool success = userInfo && controller->configure(*userInfo);
    Size size = controller->desiredSize();
    auto report = Dictionary::create({ { String("success"), Value(success) }, { String("width"), Value(size.width) },
        { String("height"), Value(size.height) }, { String("kind"), Value(IntentViewController::kindName(controller->kind())) } });
    std::printf("%s\n", JSONWriter::write(Value(report))->c_str());
    std::fflush(stdout);

    if (!png.empty()) {
        String error;
        if (size.width <= 0 || size.height <= 0) {
            std::fputs("orvex-intents-ui: nothing to draw\n", stderr);
            return 1;
        }
        // A page is drawn once the engine has loaded it; one that does not come is not drawn blank.
        auto deadline = std::chrono::steady_clock::now() + pageTimeout;
        while (controller->isLoadingPage() && std::chrono::steady_clock::now() < deadline)
            RunLoop::main().runFor(std::chrono::milliseconds(10));
        if (controller->isLoadingPage()) {
            std::fputs("orvex-intents-ui: the page did not load in time\n", stderr);
            return 1;
        }
        if (!controller->pageFailure().isNull()) {
            std::fprintf(stderr, "orvex-intents-ui: %s\n", controller->pageFailure().utf8().c_str());
            return 1;
        }
        // What the answer shows once it has settled: the map's move and the pin's drop played out.
        auto settled = std::chrono::steady_clock::now() + settleTimeout;
        while (controller->view()->hasAnimationsInFlight() && std::chrono::steady_clock::now() < settled)
            RunLoop::main().runFor(std::chrono::milliseconds(10));
        if (!controller->view()->writePNG(String(png), 0, &error)) {
            std::fprintf(stderr, "orvex-intents-ui: %s\n", error.utf8().c_str());
            return 1;
        }
        return 0;
    }
    RefPtr<WindowPresenter> window = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? WindowPresenter::create() : nullptr;
    if (!window) {
        std::fputs("orvex-intents-ui: the answer needs a display; give --png FILE to draw it\n", stderr);
        return 1;
    }
    Presenter::setCurrent(window);
    // The host gives the view the size it asked for.
    if (size.width > 0 && size.height > 0)
        window->window()->setFrame({ 0, 0, size.width, size.height });
    RefPtr<ViewController> root = window->rootViewController();
    if (!root || !root->presentViewController(controller, false))
        return 1;
    while (window->pumpEvents())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    return 0;
}
