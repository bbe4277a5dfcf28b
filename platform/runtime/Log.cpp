/*
 * Sends each line to one process-wide sink, or to standard error when none is set; the other
 * overloads build their text and end in write(line).
 */
#include "runtime/Log.h"

#include "runtime/Exception.h"
#include "runtime/Format.h"
#include <cstdio>
#include <mutex>

namespace Orvex::Log {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}
Sink& currentSink()
{
    static Sink sink;
    return sink;
}
}

void write(const String& line)
{
    Sink sink;
    {
        // The sink is copied under the lock and called outside it, since the mutex is not
        // recursive and a sink that logs would deadlock.
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink) {
        sink(line);
        return;
    }
    std::string text = line.utf8();
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

void write(const String& formatText, std::initializer_list<Value> arguments) { write(format(formatText, arguments)); }

void exception(const Exception& e) { write("Exception occurred: %@, %@", { e.description(), e.userInfo() }); }

void exception(const std::exception& e)
{
    // Keeps the user information when a platform exception arrives by its base type.
    if (auto* platform = dynamic_cast<const Exception*>(&e)) {
        exception(*platform);
        return;
    }
    write("Exception occurred: %@, %@", { String(e.what()), Value() });
}

Sink setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace Orvex::Log
