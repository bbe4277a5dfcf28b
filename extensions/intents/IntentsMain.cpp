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
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

// Hands out the lines of the standard input (the last one also when no newline ends it), read a block at
// a time into a buffer on the stack. The C library's stream would allocate a 4 KB buffer on the reading
// thread, and the allocator prepares blocks of that size four at a time, writing into each.
template<typename Body> void forEachInputLine(const Body& body)
{
    std::string line;
    char buffer[1024];
    while (true) {
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const char* p = buffer;
        const char* end = buffer + got;
        while (const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) {
            line.append(p, newline);
            body(std::exchange(line, std::string()));
            p = newline + 1;
        }
        line.append(p, end);
    }
    if (!line.empty())
        body(std::move(line));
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
        forEachInputLine([&](std::string line) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                return;
            RunLoop::main().post([handler, line = std::move(line)] {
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
        });
        // Posted behind the last intent, so that every intent has reached the handler before.
        RunLoop::main().post([&] { inputEnded = true; });
    });
    RunLoop::main().runUntil([&] { return inputEnded.load() && !handler->busy(); });
    waitForRunThreadEnd();
    return 0;
}
