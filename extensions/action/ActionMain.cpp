// orvex-action: the "Open With" entry of the desktop. It offers the actions that accept what it was
// given (files, a text, a link or a page of the browser), runs the chosen one with it as input, and
// hands the run's last value back: each item as a line of JSON on the standard output,
// {"type": TYPE, "text": …} or {"type": TYPE, "base64": …} or {"type": TYPE, "json": …}, and the
// items on the clipboard.
//
//   orvex-action [--list] [--choose UID|SHORTUID [--install] [--no-launch]] [--text TEXT] [--link URL]
//                [--page URL] [FILE]...
//
// --list prints the offered actions ("SHORTUID  UID  NAME"), then the catalogue's with "(catalogue)"
// after the name; --choose runs one of them. A catalogue action is launched without being installed;
// --install adds it to the store (running its initialisation tasks), --no-launch only installs it.
// Without --choose the chooser is shown in a window where a display can be reached. Exit status 0 when
// items were handed back (none is fine), 1 when the request was cancelled (with the reason on the
// standard error), 2 for bad usage.

#include "../common/RunThreadEnd.h"
#include "ActionOrvexSupport.h"
#include "ActionRequest.h"
#include "ActionViewController.h"
#include "crypto/Base64.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPTask.h"
#include "engine/KPURLHandler.h"
#include "fs/PathText.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "notify/MemoryWarningMonitor.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include "ui/AlertController.h"
#include "ui/Pasteboard.h"
#include "ui/Presenter.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Orvex;

namespace {

int usage()
{
    std::fputs("usage: orvex-action [--list] [--choose UID|SHORTUID [--install] [--no-launch]] [--text TEXT] [--link URL] [--page URL] [FILE]...\n", stderr);
    return 2;
}

int cancelled(const String& reason)
{
    std::fprintf(stderr, "orvex-action: %s\n", reason.utf8().c_str());
    return 1;
}

// Links a task opens go to the host application once the run has ended.
class ActionURLHandler final : public KPURLHandler {
public:
    void openURL(const String& link, KPTask*, const String&) override
    {
        if (RefPtr<URL> url = URL::create(link))
            KPOrvexSupport::orvexSupport()->openURL(url.get());
    }
};

void printItem(const ActionRequest::Item& item)
{
    auto line = Dictionary::create({ { String("type"), Value(item.type) } });
    if (auto* bytes = item.value.as<Data>())
        line->set("base64", Value(String(Base64::encode(bytes->span()))));
    else if (auto* link = item.value.as<URL>())
        line->set("text", Value(link->absoluteString()));
    else if (item.value.as<Dictionary>() || item.value.as<Array>())
        line->set("json", item.value);
    else
        line->set("text", Value(item.value.isString() ? item.value.string() : item.value.description()));
    auto text = JSONWriter::write(Value(line));
    if (!text) {
        line->remove(Value("json"));
        line->set("text", Value(item.value.description()));
        text = JSONWriter::write(Value(line));
    }
    std::printf("%s\n", text ? text->c_str() : "{}");
}

void copyItems(const std::vector<ActionRequest::Item>& items)
{
    std::vector<RefPtr<Dictionary>> pasteboardItems;
    for (const auto& item : items) {
        Value stored = item.value;
        if (!item.value.as<Data>() && !item.value.as<URL>() && !item.value.isString())
            stored = Value(item.value.description());
        pasteboardItems.push_back(Dictionary::create({ { item.type, stored } }));
    }
    Pasteboard::generalPasteboard()->setItems(pasteboardItems);
}

// Shows the chooser in a window until the request ends or the window is closed; NO where no display can
// be reached. A closed window cancels the request.
bool runChooserWindow(const RefPtr<ActionRequest>& request)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return false;
    RefPtr<WindowPresenter> window = WindowPresenter::create();
    if (!window)
        return false;
    Presenter::setCurrent(window);
    RefPtr<ViewController> root = window->rootViewController();
    auto screen = make<ActionViewController>(request);
    if (!root || !root->presentViewController(screen, false) || !screen->showChooser())
        return false;
    // While the screen is shown, the system's memory pressure reaches it as memory warnings.
    MemoryWarningMonitor memoryWarnings;
    // An alert that explains a cancelled request stays until it is dismissed.
    auto alertShown = [&] { return ViewController::topmostPresented(root).get() && ViewController::topmostPresented(root)->isKindOf(AlertController::staticClass()); };
    while (request->outcome() == ActionRequest::Outcome::Pending || alertShown()) {
        if (!window->pumpEvents()) {
            if (request->outcome() == ActionRequest::Outcome::Pending)
                request->cancel("The window was closed");
            break;
        }
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    auto request = make<ActionRequest>();
    bool list = false;
    bool install = false;
    bool launch = true;
    std::string chosen;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool takesValue = argument == "--choose" || argument == "--text" || argument == "--link" || argument == "--page";
        if (takesValue && index + 1 >= argc)
            return usage();
        if (argument == "--list") {
            list = true;
        } else if (argument == "--install") {
            install = true;
        } else if (argument == "--no-launch") {
            launch = false;
        } else if (argument == "--choose") {
            chosen = argv[++index];
        } else if (argument == "--text") {
            request->addAttachment({ { kUTTypeUTF8PlainText, kUTTypePlainText }, Value(String(std::string(argv[++index]))), {} });
        } else if (argument == "--link" || argument == "--page") {
            RefPtr<URL> link = URL::create(String(std::string(argv[++index])));
            if (!link)
                return usage();
            if (argument == "--link") {
                request->addAttachment({ { kUTTypeURL }, Value(link), {} });
            } else {
                // A page of the browser: its preprocessing script's results, with the page's link.
                auto results = Dictionary::create({ { String("URL"), Value(link->absoluteString()) } });
                request->addAttachment({ { "com.apple.property-list" },
                    Value(Dictionary::create({ { String("NSExtensionJavaScriptPreprocessingResultsKey"), Value(results) } })), {} });
            }
        } else if (argument.starts_with("--")) {
            return usage();
        } else {
            std::error_code error;
            auto path = std::filesystem::canonical(argument, error);
            if (error || !std::filesystem::is_regular_file(path))
                return cancelled(String(std::string("'" + argument + "' cannot be read")));
            String file(path.string());
            String type = TypeDatabase::shared().identifierForFilenameExtension(PathText::pathExtension(file));
            request->addAttachment({ { type }, Value(URL::fileURLWithPath(file)), file });
        }
    }
    if (request->inputTypes().empty())
        return usage();

    KPOrvexSupport::setOrvexSupport(make<ActionOrvexSupport>());
    KPFrameworkStartup::start();
    ActionURLHandler links;
    KPTask::setURLHandler(&links);
    struct HandlerReset {
        ~HandlerReset() { KPTask::setURLHandler(nullptr); }
    } reset;
    // Actions saved by other processes are seen.
    KPActionDataSource::dataSource()->loadActionIndex(true);

    auto offered = request->offeredActions();
    auto catalogue = request->offeredDirectoryActions();
    if (offered.empty() && catalogue.empty())
        return cancelled(String(std::string("There's no action suitable to handle '" + request->primaryType().utf8() + "' items")));
    if (list) {
        for (const auto& action : offered)
            std::printf("%s  %s  %s\n", action->shortUID().utf8().c_str(), action->uid().utf8().c_str(), action->displayName().utf8().c_str());
        for (const auto& action : catalogue)
            std::printf("%s  %s  %s  (catalogue)\n", action->shortUID().utf8().c_str(), action->uid().utf8().c_str(), action->displayName().utf8().c_str());
        return 0;
    }
    if (chosen.empty()) {
        if (!runChooserWindow(request))
            return cancelled("no action was chosen: give --choose UID|SHORTUID (--list names them), or run where a display can be reached");
    } else {
        RefPtr<KPAction> action;
        bool fromCatalogue = false;
        for (const auto& candidate : offered) {
            if (candidate->uid().utf8() == chosen || candidate->shortUID().utf8() == chosen)
                action = candidate;
        }
        for (const auto& candidate : catalogue) {
            if (!action && (candidate->uid().utf8() == chosen || candidate->shortUID().utf8() == chosen)) {
                action = candidate;
                fromCatalogue = true;
            }
        }
        if (!action)
            return cancelled(String(std::string("'" + chosen + "' is no action that takes these items")));
        // Installing is for catalogue actions; a store action simply runs. The flags answer what the
        // chooser would ask once the input has loaded.
        bool installs = fromCatalogue && install;
        bool launches = !fromCatalogue || launch;
        request->loadInput(action,
            [request, action, installs, launches](RefPtr<Dictionary> loaded) { request->run(action, std::move(loaded), installs, launches, nullptr); },
            [request] { request->cancel("Unable to load data"); });
    }
    RunLoop::main().runUntil([&] { return request->outcome() != ActionRequest::Outcome::Pending; });
    waitForRunThreadEnd();
    if (request->outcome() == ActionRequest::Outcome::Cancelled)
        return cancelled(request->failure().isEmpty() ? String("the run failed") : request->failure());
    auto items = request->items();
    for (const auto& item : items)
        printItem(item);
    std::fflush(stdout);
    copyItems(items);
    return 0;
}
