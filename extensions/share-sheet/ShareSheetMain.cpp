// orvex-share-sheet: the compose sheet of the share extension, which orvex-share starts when a display
// can be reached. It shows the sheet for the attachments of the given kinds until the person posts or
// cancels. Post prints the typed text, as UTF-8, and exits 0; Cancel, or closing the window, exits 1
// printing nothing; 3 when no window can be shown; 2 for bad usage.
//
//   orvex-share-sheet KIND...      (KIND: image, link, file or contact)

#include "ShareViewController.h"
#include "image/DrawingModule.h"
#include "loop/RunLoop.h"
#include "modules/ModuleLoader.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "ui/Window.h"
#include "ui/WindowModule.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <csignal>
#include <sys/prctl.h>

extern "C" const Orvex::DrawingModule* orvexDrawingModule();
extern "C" const Orvex::WindowModule* orvexWindowModule();

using namespace Orvex;

namespace {

constexpr Size sheetSize { 420, 260 };

int usage()
{
    std::fputs("usage: orvex-share-sheet KIND...   (KIND: image, link, file or contact)\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<String> kinds;
    for (int index = 1; index < argc; ++index) {
        std::string kind = argv[index];
        if (kind != "image" && kind != "link" && kind != "file" && kind != "contact")
            return usage();
        kinds.push_back(String(kind));
    }
    if (kinds.empty())
        return usage();
    // The sheet is the share's: it goes when the share ends, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ModuleLoader::install(DrawingModule::description, orvexDrawingModule());
    ModuleLoader::install(WindowModule::description, orvexWindowModule());

    RefPtr<WindowPresenter> window = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ? WindowPresenter::create() : nullptr;
    if (!window) {
        std::fputs("orvex-share-sheet: no display can be reached\n", stderr);
        return 3;
    }
    Presenter::setCurrent(window);
    window->window()->setFrame({ { 0, 0 }, sheetSize });

    bool finished = false;
    std::optional<String> posted;
    auto sheet = make<ShareViewController>(std::move(kinds), [&](std::optional<String> text) {
        posted = std::move(text);
        finished = true;
    });
    RefPtr<ViewController> root = window->rootViewController();
    if (!root || !root->presentViewController(NavigationController::create(sheet), false)) {
        std::fputs("orvex-share-sheet: the sheet cannot be shown\n", stderr);
        return 3;
    }
    while (!finished && window->pumpEvents())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    if (!posted)
        return 1;
    std::string text = posted->utf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
