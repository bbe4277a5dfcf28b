// orvex-messages: the messages extension, driven as the messaging program drives it. The conversation is
// the caller: each insertion is one line of JSON on the standard output ({"insert": "text", "text": …},
// {"insert": "attachment", "name": …, "base64": …} or {"insert": "message", "caption": …, "image": …,
// "url": …}), and each change of the presentation style one line {"presentationStyle": "compact" |
// "expanded"}; the styles are sizes of the extension's window (375 by 260 and 375 by 620 points). With
// --copy the insertions also go to the clipboard.
//
// With --run, the extension becomes active, runs the action as a tap on its tile does (the action's
// messages workflow, else its main one), inserts the run's value and resigns.
//
// With --conversation it reads what the conversation and the person do from the standard input, one
// command a line, each once what the one before started has settled:
//   activate | resign            the extension becomes active in the conversation, or resigns
//   tap SLOT [WORKFLOW]          a tap on the grid's tile at the slot (the last tile adds a favorite)
//   choose UID|SHORTUID|cancel   the person's answer to the chooser the add tile opened
//   keyboard                     the conversation's keyboard appears
//   style compact|expanded       the person changes the presentation style
//   grid                         prints {"grid": [names of the tiles]}
//   chooser                      prints {"chooser": [names of what the chooser offers]}
//   png FILE                     draws the window into the file at scale 2
// A command that cannot be carried out prints {"error": …}. With --window the extension is shown in a window of the display.
//
//   orvex-messages [--expanded] [--copy] --run UID|SHORTUID [--workflow UID] [--arg NAME=VALUE]...
//   orvex-messages --conversation [--expanded] [--copy] [--dark] [--window]

#include "../common/RunThreadEnd.h"
#include "KPMessageFavoritesViewController.h"
#include "MessagesViewController.h"
#include "crypto/Base64.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPScreenProgressDisplay.h"
#include "engine/KPTasks.h"
#include "fs/PathText.h"
#include "image/Image.h"
#include "launcher/KPActionsViewV2.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include "ui/Appearance.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/Presenter.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/WindowPresenter.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Orvex;

namespace {

// How long a command may take to settle: a run of the conversation's action included.
constexpr auto settleLimit = std::chrono::seconds(120);

int usage()
{
    std::fputs("usage: orvex-messages [--expanded] [--copy] --run UID|SHORTUID [--workflow UID] [--arg NAME=VALUE]...\n"
               "       orvex-messages --conversation [--expanded] [--copy] [--dark] [--window]\n",
        stderr);
    return 2;
}

void printLine(const RefPtr<Dictionary>& line)
{
    auto text = JSONWriter::write(Value(line));
    std::printf("%s\n", text ? text->c_str() : "{}");
    std::fflush(stdout);
}

void printError(const String& message)
{
    printLine(Dictionary::create({ { "error", Value(message) } }));
}

// The insertions as clipboard items: texts as plain text, attachments under the type of their name.
void copyInsertions(const std::vector<RefPtr<Dictionary>>& insertions)
{
    std::vector<RefPtr<Dictionary>> items;
    for (const auto& inserted : insertions) {
        String kind = inserted->get("insert").string();
        if (kind == "text") {
            items.push_back(Dictionary::create({ { kUTTypeUTF8PlainText, inserted->get("text") } }));
            continue;
        }
        String encoded = inserted->get(kind == "attachment" ? "base64" : "image").string();
        auto bytes = encoded.isNull() ? std::nullopt : Base64::decode(std::string_view(encoded.utf8()));
        auto item = Dictionary::create();
        if (kind == "message")
            item->set(kUTTypeUTF8PlainText, inserted->get("caption"));
        if (bytes) {
            String type = kind == "message" ? String(kUTTypePNG)
                                            : TypeDatabase::shared().identifierForFilenameExtension(PathText::pathExtension(inserted->get("name").string()));
            item->set(type, Value(Data::create(std::move(*bytes))));
        }
        items.push_back(item);
    }
    Pasteboard::generalPasteboard()->setItems(items);
}

// The presenter without a display: the extension and its chooser are shown in a window that is drawn
// only on request. Nobody could answer any other screen, so a task that would ask ends as it does where
// nothing can be shown.
class ConversationPresenter final : public Presenter {
public:
    ConversationPresenter()
    {
        makeRootViewController();
        m_window = make<Window>(Rect { {}, MessagesViewController::windowSizeForStyle(MessagesViewController::Compact) });
        m_window->setRootViewController(rootViewController());
    }
    bool canPresent() const override { return false; }
    bool canPresent(const ViewController& controller) const override
    {
        if (dynamic_cast<const MessagesViewController*>(&controller))
            return true;
        auto* navigation = dynamic_cast<const NavigationController*>(&controller);
        return navigation && KPFavoritesChooserScreen::chooserIn(const_cast<NavigationController&>(*navigation));
    }
    void didPresent(ViewController&) override { m_window->update(); }
    void didDismiss(ViewController&) override { m_window->update(); }
    const RefPtr<Window>& window() const { return m_window; }

private:
    RefPtr<Window> m_window;
};

// The extension's window, on the display or not.
struct Screen {
    RefPtr<WindowPresenter> display;
    RefPtr<ConversationPresenter> offscreen;

    RefPtr<Window> window() const { return display ? display->window() : offscreen ? offscreen->window() : nullptr; }
    RefPtr<ViewController> root() const
    {
        return display ? display->rootViewController() : offscreen ? offscreen->rootViewController() : nullptr;
    }
    void resize(Size size) const
    {
        if (RefPtr<Window> shown = window()) {
            shown->setFrame({ {}, size });
            shown->update();
        }
    }
    bool pump() const { return display ? display->pumpEvents() : true; }
};

// The chooser shown over the extension, if any.
KPFavoritesChooserScreen* shownChooser(MessagesViewController& controller)
{
    auto* navigation = dynamic_cast<NavigationController*>(controller.presentedViewController().get());
    return navigation ? KPFavoritesChooserScreen::chooserIn(*navigation) : nullptr;
}

RefPtr<Array> namesOf(const std::vector<RefPtr<KPAction>>& actions)
{
    auto names = Array::create();
    for (const auto& action : actions)
        names->append(Value(action->displayName()));
    return names;
}

class Conversation {
public:
    Conversation(RefPtr<MessagesViewController> controller, Screen screen)
        : m_controller(std::move(controller))
        , m_screen(std::move(screen))
    {
    }

    // Carries out one command; false for "quit".
    bool perform(const std::string& line)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty())
            return true;
        if (command == "quit")
            return false;
        if (command == "activate")
            m_controller->didBecomeActive();
        else if (command == "resign")
            m_controller->willResignActive();
        else if (command == "tap")
            tap(words);
        else if (command == "choose")
            choose(words);
        else if (command == "keyboard")
            NotificationCenter::defaultCenter().post("UIKeyboardWillShowNotification");
        else if (command == "style")
            changeStyle(words);
        else if (command == "grid")
            printGrid();
        else if (command == "chooser")
            printChooser();
        else if (command == "png")
            drawInto(words);
        else
            printError(String("unknown command: " + command));
        return true;
    }

    // What the command started has settled: no run of the controller to come, no insertion, and no
    // screen on its way in or out.
    bool settled() const
    {
        if (m_controller->busy() || KPActionPerformer::actionPerformer()->isRunThreadBusy())
            return false;
        // The chooser, once in, waits for the person; on its way out it has not reported yet.
        KPFavoritesChooserScreen* chooser = shownChooser(*m_controller);
        return !m_controller->choosing() || (chooser && chooser->isOnScreen());
    }

private:
    void tap(std::istringstream& words)
    {
        int slot = -1;
        std::string workflowUID;
        words >> slot >> workflowUID;
        KPMessageFavoritesViewController* grid = m_controller->favoritesViewController();
        KPFavoritesActionDataSource* source = grid ? grid->favoritesSource() : nullptr;
        RefPtr<KPActionBase> tile = source && slot >= 0 ? source->actionBySlot(slot, nullptr) : nullptr;
        auto* action = dynamic_cast<KPAction*>(tile.get());
        if (!action) {
            printError("no tile at that slot");
            return;
        }
        RefPtr<KPTasks> workflow = workflowUID.empty() ? nullptr : action->workflowByUID(String(workflowUID));
        grid->actionsViewPerformAction(*grid->actionsView(), RefPtr<KPAction>(action), workflow, nullptr);
    }

    void choose(std::istringstream& words)
    {
        std::string identifier;
        words >> identifier;
        KPFavoritesChooserScreen* chooser = shownChooser(*m_controller);
        if (!chooser) {
            printError("no chooser is shown");
            return;
        }
        if (identifier == "cancel") {
            chooser->doCancel();
            return;
        }
        for (size_t section = 0; section < chooser->sectionCount(); ++section) {
            const auto& actions = chooser->actionsForSectionType(chooser->sectionTypeForSection(section));
            for (size_t row = 0; row < actions.size(); ++row) {
                if (actions[row]->uid().utf8() == identifier || actions[row]->shortUID().utf8() == identifier) {
                    // As a tap on the row.
                    chooser->willSelectRowAtIndexPath(chooser->tableView(), IndexPath { section, row });
                    return;
                }
            }
        }
        printError("the chooser does not offer that action");
    }

    void changeStyle(std::istringstream& words)
    {
        std::string style;
        words >> style;
        if (style != "compact" && style != "expanded") {
            printError("a style is compact or expanded");
            return;
        }
        int64_t chosen = style == "expanded" ? MessagesViewController::Expanded : MessagesViewController::Compact;
        m_controller->setPresentationStyle(chosen);
        m_screen.resize(MessagesViewController::windowSizeForStyle(chosen));
    }

    void printChooser()
    {
        KPFavoritesChooserScreen* chooser = shownChooser(*m_controller);
        if (!chooser) {
            printError("no chooser is shown");
            return;
        }
        auto offered = Array::create();
        for (size_t section = 0; section < chooser->sectionCount(); ++section) {
            for (const auto& action : chooser->actionsForSectionType(chooser->sectionTypeForSection(section)))
                offered->append(Value(action->displayName()));
        }
        printLine(Dictionary::create({ { "chooser", Value(offered) } }));
    }

    void printGrid()
    {
        KPMessageFavoritesViewController* grid = m_controller->favoritesViewController();
        KPFavoritesActionDataSource* source = grid ? grid->favoritesSource() : nullptr;
        printLine(Dictionary::create({ { "grid", Value(namesOf(source ? source->favorites() : std::vector<RefPtr<KPAction>> {})) } }));
    }

    void drawInto(std::istringstream& words)
    {
        std::string file;
        words >> file;
        RefPtr<Window> window = m_screen.window();
        String error;
        if (file.empty() || !window) {
            printError("png needs a file");
            return;
        }
        window->update();
        if (!window->writePNG(String(file), 2, &error))
            printError(error);
    }

    RefPtr<MessagesViewController> m_controller;
    Screen m_screen;
};

// Reads commands as they come and carries out each once the one before has settled, pumping the window
// meanwhile; ends at the end of the input or with "quit".
void converse(Conversation& conversation, const Screen& screen)
{
    std::string pending;
    std::vector<std::string> lines;
    bool inputOpen = true;
    auto settleStart = std::chrono::steady_clock::now();
    bool waiting = false;
    while (true) {
        if (!screen.pump())
            return;
        RunLoop::main().runFor(std::chrono::milliseconds(10));
        if (inputOpen) {
            pollfd input { STDIN_FILENO, POLLIN, 0 };
            while (poll(&input, 1, 0) > 0 && (input.revents & (POLLIN | POLLHUP))) {
                char buffer[512];
                ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
                if (count <= 0) {
                    inputOpen = false;
                    if (!pending.empty())
                        lines.push_back(pending);
                    break;
                }
                pending.append(buffer, size_t(count));
                for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                    lines.push_back(pending.substr(0, end));
            }
        }
        if (!conversation.settled()) {
            if (!waiting) {
                waiting = true;
                settleStart = std::chrono::steady_clock::now();
            }
            if (std::chrono::steady_clock::now() - settleStart < settleLimit)
                continue;
            printError("the last command did not settle in time");
        }
        waiting = false;
        if (lines.empty()) {
            if (!inputOpen)
                return;
            continue;
        }
        std::string line = lines.front();
        lines.erase(lines.begin());
        if (!conversation.perform(line))
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string identifier;
    std::string workflowUID;
    bool expanded = false;
    bool copy = false;
    bool conversationMode = false;
    bool onDisplay = false;
    auto arguments = Dictionary::create();
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool takesValue = argument == "--run" || argument == "--workflow" || argument == "--arg";
        if (takesValue && index + 1 >= argc)
            return usage();
        if (argument == "--run") {
            identifier = argv[++index];
        } else if (argument == "--workflow") {
            workflowUID = argv[++index];
        } else if (argument == "--arg") {
            std::string pair = argv[++index];
            size_t equals = pair.find('=');
            if (equals == std::string::npos || equals == 0)
                return usage();
            arguments->set(Value(String(pair.substr(0, equals))), Value(String(pair.substr(equals + 1))));
        } else if (argument == "--expanded") {
            expanded = true;
        } else if (argument == "--copy") {
            copy = true;
        } else if (argument == "--conversation") {
            conversationMode = true;
        } else if (argument == "--window") {
            onDisplay = true;
        } else if (argument == "--dark") {
            Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
        } else {
            return usage();
        }
    }
    if (conversationMode == !identifier.empty() || (onDisplay && !conversationMode))
        return usage();

    KPFrameworkStartup::start();
    Screen screen;
    if (onDisplay) {
        if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
            screen.display = WindowPresenter::create();
        if (!screen.display) {
            std::fputs("orvex-messages: --window needs a display\n", stderr);
            return 1;
        }
        Presenter::setCurrent(screen.display);
        KPScreenProgressDisplay::install();
    } else if (conversationMode) {
        screen.offscreen = make<ConversationPresenter>();
        Presenter::setCurrent(screen.offscreen);
    }

    std::vector<RefPtr<Dictionary>> insertions;
    int64_t style = expanded ? MessagesViewController::Expanded : MessagesViewController::Compact;
    screen.resize(MessagesViewController::windowSizeForStyle(style));
    RefPtr<MessagesViewController> controller;
    controller = make<MessagesViewController>(
        [&](RefPtr<Dictionary> inserted) {
            insertions.push_back(inserted);
            printLine(inserted);
        },
        // The conversation grants every style asked for: the window takes its size.
        [&](int64_t asked) {
            printLine(Dictionary::create({ { "presentationStyle", Value(asked ? "expanded" : "compact") } }));
            screen.resize(MessagesViewController::windowSizeForStyle(asked));
        });
    controller->setPresentationStyle(style);
    // The host loads the extension's view before it shows it.
    controller->view();
    // A single run draws nothing: its grid is never seen.
    if (conversationMode) {
        if (!screen.root() || !screen.root()->presentViewController(controller, false)) {
            std::fputs("orvex-messages: the extension could not be shown\n", stderr);
            return 1;
        }
        screen.window()->update();
    }

    if (conversationMode) {
        Conversation conversation(controller, screen);
        converse(conversation, screen);
    } else {
        controller->didBecomeActive();
        RefPtr<KPActionBase> found = KPActionDataSource::dataSource()->actionByUIDOrShortUID(String(identifier));
        RefPtr<KPAction> action(dynamic_cast<KPAction*>(found.get()));
        if (!action) {
            controller->willResignActive();
            std::fprintf(stderr, "orvex-messages: no action '%s'\n", identifier.c_str());
            return 1;
        }
        RefPtr<KPTasks> workflow = workflowUID.empty() ? nullptr : action->workflowByUID(String(workflowUID));
        // What the caller passes is outside input: names that steer the engine are dropped.
        controller->tapAction(action, workflow, KPActionPerformer::argumentsFromOutside(arguments.get()));
        RunLoop::main().runUntil([&] { return !controller->busy(); });
    }
    // Resigning stops the engine: queued runs are dropped, and a run under way ends before the process.
    auto performer = KPActionPerformer::actionPerformer();
    controller->willResignActive();
    if (performer->performInProgress())
        performer->cancelPerformingAction();
    waitForRunThreadEnd();
    if (controller->presentingViewController())
        controller->dismissViewController(false);
    if (copy)
        copyInsertions(insertions);
    return 0;
}
