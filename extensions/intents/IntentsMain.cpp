// orvex-intents: the voice-intent extension. Each line of the standard input is one launch-action
// intent, {"actionURL": "orvex://UID-OR-SHORTUID?name=value", "actionName": "Name"}; each answer is one
// line of JSON on the standard output, in the order of the intents (IntentResponseKeys.h). The process
// serves intents until its input ends and every one is answered.

#include "../common/IntentResponseKeys.h"
#include "../common/RunThreadEnd.h"
#include "IntentHandler.h"
#include "IntentsOrvexSupport.h"
#include "engine/KPActionPerformer.h"
#include "location/GeoClueLocationSource.h"
#include "location/LocationModule.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include "services/KPFrameworkStartup.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Orvex;

namespace {

// Runs the body on a named thread that is never joined: once the body is done, the thread waits for the
// process to end. A thread that ends while memory it allocated is still in use (the location module's
// libraries, the input's buffers) makes the allocator give up its segments, which costs more than the
// answer to an intent.
void startForTheProcess(const char* name, std::function<void()> body)
{
    std::thread([name = String(name), body = std::move(body)] {
        Thread::setCurrentName(name);
        try {
            body();
        } catch (const std::exception& exception) {
            Log::exception(exception);
        }
        for (;;)
            pause();
    }).detach();
}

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
    // the first intent is read, they are ready when the main loop resumes the service. Without a system
    // bus the service is missing, which the source tells without them.
    if (GeoClueLocationSource::missingSystemBus().isNull())
        startForTheProcess("orvex.intents.location", [] { loadModule<LocationModule>(); });
    KPOrvexSupport::setOrvexSupport(make<IntentsOrvexSupport>());
    KPFrameworkStartup::start();
    auto handler = make<IntentHandler>();
    std::atomic<bool> inputEnded { false };
    // The intents arrive on a thread of their own, as the platform delivers them, and are handled on the
    // main loop. The reader uses what it refers to here only until it has posted the input's end, which
    // this function waits for.
    startForTheProcess("orvex.intents.input", [&] {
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
