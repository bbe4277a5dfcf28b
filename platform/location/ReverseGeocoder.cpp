/*
 * Queues each request on one worker thread, asks the installed provider there and hands the result
 * to the completion on that same thread. Exceptions, empty answers and a missing provider all
 * become errors in the result, so the completion learns of failure in one way.
 */
#include "location/ReverseGeocoder.h"

#include "core/InstalledInstance.h"
#include "location/PrincipalPlaceGeocoder.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Orvex::ReverseGeocoder {

const char* const unavailableMessage = "Reverse geocoding is unavailable: no geocoding service is configured";

namespace {

// The thread that answers requests, made on first use and stopped when the process ends.
class Worker {
public:
    Worker() : m_thread("Geocoder", [this] { run(); })
    {
        // The thread may not have published its loop yet, and post needs it, so construction waits
        // until m_loop is set.
        std::unique_lock lock(m_mutex);
        m_started.wait(lock, [this] { return m_loop; });
    }
    ~Worker()
    {
        // The flag is set before the empty task is posted, so that the task wakes the loop and the
        // condition is then seen as true.
        m_stopping = true;
        m_loop->post([] {});
        m_thread.join();
    }
    void post(std::function<void()> task) { m_loop->post(std::move(task)); }

private:
    void run()
    {
        {
            std::lock_guard lock(m_mutex);
            m_loop = &RunLoop::current();
        }
        m_started.notify_all();
        m_loop->runUntil([this] { return m_stopping.load(); });
    }

    std::mutex m_mutex;
    std::condition_variable m_started;
    RefPtr<RunLoop> m_loop;
    std::atomic<bool> m_stopping { false };
    // Declared last: the thread uses the other members as soon as it starts, so they must be
    // constructed before it.
    Thread m_thread;
};

Worker& worker()
{
    static Worker instance;
    return instance;
}

constinit InstalledInstance<ReverseGeocodingProvider, PrincipalPlaceGeocoder> s_provider;

} // namespace

void setProvider(RefPtr<ReverseGeocodingProvider> provider)
{
    s_provider.install(std::move(provider));
}

RefPtr<ReverseGeocodingProvider> provider()
{
    return s_provider.get();
}

void reverseGeocode(GeoCoordinate coordinate, Completion completion)
{
    worker().post([coordinate, completion = std::move(completion)] {
        ReverseGeocodeResult result;
        // The provider is looked up when the request runs, so one installed while requests wait
        // also answers those.
        if (auto service = provider()) {
            try {
                result = service->reverseGeocode(coordinate);
            } catch (const Exception& exception) {
                Log::exception(exception);
                result.error = GeocodeError { GeocodeError::Unavailable, exception.description() };
            } catch (const std::exception& exception) {
                Log::exception(exception);
                result.error = GeocodeError { GeocodeError::Unavailable, String(exception.what()) };
            }
            // A provider may return neither placemarks nor an error; the completion then gets
            // NoResult.
            if (!result.error && result.placemarks.empty())
                result.error = GeocodeError { GeocodeError::NoResult, "No placemark was found for the location" };
        } else {
            result.error = GeocodeError { GeocodeError::Unavailable, unavailableMessage };
        }
        if (completion)
            completion(result);
    });
}

} // namespace Orvex::ReverseGeocoder
