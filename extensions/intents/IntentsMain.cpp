// orvex-intents: the voice-intent extension. Each line of the standard input is one launch-action
// intent, {"actionURL": "orvex://UID-OR-SHORTUID?name=value", "actionName": "Name"}; each answer is one
// line of JSON on the standard output, in the order of the intents (IntentResponseKeys.h). The process
// serves intents until its input ends and every one is answered.

#include "../common/IntentResponseKeys.h"
#include "../common/RunThreadEnd.h"
#include "IntentHandler.h"
#include "IntentsOrvexSupport.h"
#include "engine/KPActionPerformer.h"
#include "location/LocationModule.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Dictionary.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

using namespace Orvex;

namespace {

void writeAnswer(const RefPtr<Dictionary>& answer)
{
    auto text = JSONWriter::write(Value(answer));
    std::printf("%s\n", text ? text->c_str() : "{\"code\":5,\"message\":\"The answer could not be written\"}");
    std::fflush(stdout);
}

} // namespace

int main()
{
    // Every intent resumes the location service, whose first use loads the location module and the
    // desktop bus libraries behind it. Loaded on a thread of their own while the framework starts and
    // the first intent is read, they are ready when the main loop resumes the service.
    Thread locationLoader("orvex.intents.location", [] { loadModule<LocationModule>(); });
    KPOrvexSupport::setOrvexSupport(make<IntentsOrvexSupport>());
    KPFrameworkStartup::start();
    auto handler = make<IntentHandler>();
    std::atomic<bool> inputEnded { false };
    // The intents arrive on a thread of their own, as the platform delivers them, and are handled on the
    // main loop.
    Thread reader("orvex.intents.input", [&] {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            RunLoop::main().post([handler, line] {
                Value intent = JSONReader::read(line);
                auto* fields = intent.as<Dictionary>();
                if (!fields) {
                    writeAnswer(Dictionary::create({ { String(IntentResponseKeys::code), Value(int64_t(IntentResponseKeys::codeFailure)) },
                        { String(IntentResponseKeys::message), Value("The intent is not a JSON object") } }));
                    return;
                }
                auto text = [&](const char* key) {
                    Value value = fields->get(key);
                    return value.isString() ? value.string() : String::empty();
                };
                handler->handleLaunchAction({ text("actionURL"), text("actionName") }, writeAnswer);
            });
        }
        // Posted behind the last intent, so that every intent has reached the handler before.
        RunLoop::main().post([&] { inputEnded = true; });
    });
    RunLoop::main().runUntil([&] { return inputEnded.load() && !handler->busy(); });
    waitForRunThreadEnd();
    return 0;
}
