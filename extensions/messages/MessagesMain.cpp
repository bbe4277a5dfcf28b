// orvex-messages: the messages extension, driven as the messaging program drives it. It becomes active
// in the conversation, runs the action as a tap on its tile does (the action's messages workflow, else
// its main one), inserts the run's value into the conversation, and resigns. The conversation is the
// caller: each insertion is one line of JSON on the standard output ({"insert": "text", "text": …},
// {"insert": "attachment", "name": …, "base64": …} or {"insert": "message", "caption": …, "image": …,
// "url": …}), and each change of the presentation style one line {"presentationStyle": "compact" |
// "expanded"}. With --copy the insertions also go to the clipboard.
//
//   orvex-messages [--expanded] [--copy] --run UID|SHORTUID [--workflow UID] [--arg NAME=VALUE]...

#include "../common/RunThreadEnd.h"
#include "MessagesController.h"
#include "MessagesOrvexSupport.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include "crypto/Base64.h"
#include "types/TypeDatabase.h"
#include "fs/PathText.h"
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace Orvex;

namespace {

int usage()
{
    std::fputs("usage: orvex-messages [--expanded] [--copy] --run UID|SHORTUID [--workflow UID] [--arg NAME=VALUE]...\n", stderr);
    return 2;
}

void printLine(const RefPtr<Dictionary>& line)
{
    auto text = JSONWriter::write(Value(line));
    std::printf("%s\n", text ? text->c_str() : "{}");
    std::fflush(stdout);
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

} // namespace

int main(int argc, char** argv)
{
    std::string identifier;
    std::string workflowUID;
    bool expanded = false;
    bool copy = false;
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
        } else {
            return usage();
        }
    }
    if (identifier.empty())
        return usage();

    std::vector<RefPtr<Dictionary>> insertions;
    auto controller = make<MessagesController>(
        [&](RefPtr<Dictionary> inserted) {
            insertions.push_back(inserted);
            printLine(inserted);
        },
        [](int64_t style) { printLine(Dictionary::create({ { "presentationStyle", Value(style ? "expanded" : "compact") } })); });
    controller->setPresentationStyle(expanded ? MessagesController::Expanded : MessagesController::Compact);
    RefPtr<MessagesController> protector = controller;
    KPOrvexSupport::setOrvexSupport(make<MessagesOrvexSupport>([protector] { return protector->presentationStyle(); }));
    KPFrameworkStartup::start();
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
    controller->performAction(action, workflow, KPActionPerformer::argumentsFromOutside(arguments.get()));
    RunLoop::main().runUntil([&] { return !controller->busy(); });
    waitForRunThreadEnd();
    controller->willResignActive();
    if (copy)
        copyInsertions(insertions);
    return 0;
}
