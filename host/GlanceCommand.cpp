/*
 * Shows or renders the glance of a stored action. The arguments are parsed before the store is
 * opened and the object looked up; without a file name showPreview runs a window until it is
 * closed, and with one the glance is drawn by a render task, encoded as PNG and written. Wrong
 * arguments fail with 2, drawing, display and writing problems with 1, and a failed lookup passes
 * on its own status.
 */
#include "HostCommands.h"

#include "fs/FileSystem.h"
#include "glance/KPGlance.h"
#include "glance/KPGlancePreviewController.h"
#include "glance/KPTask_RenderGlanceAsImage.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Data.h"
#include "ui/NavigationController.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Orvex;

namespace {

constexpr const char* glanceUsage = "usage: orvex glance UID|SHORTUID [FILE.png] [--size 1|2|4|8]";

// Shows the glance preview in a window until the person closes it.
int showPreview(const RefPtr<KPGlance>& glance)
{
    RefPtr<WindowPresenter> window;
    // A window is tried only when the environment names an X11 or Wayland display; no display and
    // no window end in the same message.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        window = WindowPresenter::create();
    if (!window)
        return HostStore::fail(1, "the glance preview needs a display; give a FILE.png to render the tile");
    Presenter::setCurrent(window);
    auto preview = KPGlancePreviewController::newInstance();
    preview->setGlance(glance);
    auto navigation = NavigationController::create(preview);
    RefPtr<ViewController> root = window->rootViewController();
    if (!root || !root->presentViewController(navigation, false))
        return HostStore::fail(1, "the glance preview could not be shown");
    // Each turn handles the window's events and then gives the main loop 16 ms, roughly 60 turns a
    // second, until pumpEvents answers false.
    while (window->pumpEvents())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    return 0;
}

} // namespace

int glanceCommand(const HostArguments& arguments)
{
    std::string identifier;
    std::string file;
    // 0 stands for no --size, in which case the action's own icon size is used below.
    int64_t size = 0;
    // The first plain argument is the identifier and the second the file, while --size may stand
    // anywhere and takes the argument after it: "AB --size 4 out.png" gives AB, 4 and out.png. A
    // repeated --size replaces the earlier one.
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--size") {
            if (index + 1 >= arguments.size())
                return HostStore::fail(2, glanceUsage);
            const std::string& value = arguments[++index];
            // Only these four exact strings pass, so the conversion below cannot throw.
            if (value != "1" && value != "2" && value != "4" && value != "8")
                return HostStore::fail(2, "the size is 1 (small), 2 (big), 4 (wide) or 8 (custom)");
            size = std::stoll(value);
        } else if (identifier.empty()) {
            identifier = argument;
        } else if (file.empty()) {
            file = argument;
        } else {
            return HostStore::fail(2, glanceUsage);
        }
    }
    if (identifier.empty())
        return HostStore::fail(2, glanceUsage);
    auto [store, object, status] = HostStore::openAndFind(identifier);
    if (status)
        return status;
    // An object that is not an action gives null here and ends in the same message as an action
    // without a glance.
    auto* action = dynamic_cast<KPAction*>(object.get());
    RefPtr<KPGlance> glance = action ? action->glance() : nullptr;
    if (!glance)
        return HostStore::fail(1, "'" + identifier + "' has no glance");
    if (file.empty())
        return showPreview(glance);

    // As Render Glance as Image draws it with its settings of a new task.
    auto task = KPTask::newTask<KPTask_RenderGlanceAsImage>(1);
    task->setAction(action);
    task->setActionIconSize(static_cast<int32_t>(size ? size : action->actionIconSize()));
    RefPtr<Image> image = task->renderGlance(*glance);
    if (!image)
        return HostStore::fail(1, "the glance could not be drawn");
    String error;
    RefPtr<Data> png = ImageCodec::encodePNG(*image, &error);
    // A failed encoding skips the write, so the error text comes from whichever step failed.
    if (!png || !FileSystem::writeAtomically(String::fromUTF8(file), png->span(), &error))
        return HostStore::fail(1, "unable to write '" + file + "': " + error.utf8());
    std::printf("Rendered the glance of %s (%d x %d pixels) to %s\n", action->uid().utf8().c_str(), image->pixelWidth(),
        image->pixelHeight(), file.c_str());
    return 0;
}
