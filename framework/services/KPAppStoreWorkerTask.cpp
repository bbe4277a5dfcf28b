/*
 * Runs an App Store request as a job: the job's thread hands the request to the main run loop,
 * waits, and is woken by one of the service's callbacks. An answer leads to `done`, which
 * subclasses fill in; an error is recorded as the job's result instead. `cleanup` has to run
 * afterwards, because job and service hold each other until then.
 */
#include "services/KPAppStoreWorkerTask.h"

#include "engine/KPProgressDisplay.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "runtime/ClassBuilder.h"
#include "services/KPAppStoreService.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAppStoreWorkerTask)

KPAppStoreWorkerTask::~KPAppStoreWorkerTask() = default;

RefPtr<KPAppStoreWorkerTask> KPAppStoreWorkerTask::taskWithTerm(const String& term, bool lookup)
{
    auto task = make<KPAppStoreWorkerTask>();
    task->initWithTerm(term, lookup);
    return task;
}

void KPAppStoreWorkerTask::initWithTerm(const String& term, bool lookup)
{
    m_term = term;
    m_lookup = lookup;
}

RefPtr<KPAppStoreService> KPAppStoreWorkerTask::appStoreService() const
{
    std::lock_guard lock(m_serviceLock);
    return m_appStoreService;
}

void KPAppStoreWorkerTask::setTitle(const String& title)
{
    // A job may have no progress display, and its title is then dropped.
    if (auto display = progress())
        display->setTitle(title);
}

void KPAppStoreWorkerTask::failWithNoApp()
{
    setTitle("Failed");
    URLError error;
    error.message = "No app found.";
    setError(std::move(error));
    setResult(resultError);
}

void KPAppStoreWorkerTask::execute()
{
    setTitle(defaultTitle());
    // The service's callbacks hold the job until `cleanup` lets the service go.
    RefPtr<KPAppStoreWorkerTask> protectedThis(this);
    // Shared with the callback so that it lives as long as either side needs it. It stays false
    // after an error, which keeps `done` from running.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto service = KPAppStoreService::serviceWithTerm(
        m_term,
        [protectedThis, answered](KPAppStoreService&) {
            answered->store(true);
            protectedThis->resume();
        },
        [protectedThis](const URLError& error) {
            // Error and result are set before `resume`, so the job's thread finds them in place
            // when it goes on.
            protectedThis->setError(error);
            protectedThis->setResult(resultError);
            protectedThis->resume();
        });
    {
        std::lock_guard lock(m_serviceLock);
        m_appStoreService = service;
    }
    // The service notes the run loop it is started on, so starting it on the main thread brings
    // its callbacks there while this thread waits.
    RunLoop::main().post([service, lookup = m_lookup] {
        if (lookup)
            service->lookup();
        else
            service->search();
    });
    wait();
    // An answer may still hold no app; checking for that, and calling `failWithNoApp`, is up to
    // `done`.
    if (answered->load())
        done();
}

void KPAppStoreWorkerTask::cleanup()
{
    KPWorkerTask::cleanup();
    std::lock_guard lock(m_serviceLock);
    // Breaks the ring of job, service and callbacks, which would otherwise keep all three alive.
    m_appStoreService = nullptr;
}

RefPtr<Image> KPAppStoreWorkerTask::loadAppIcon(const String& text)
{
    if (text.isEmpty())
        return nullptr;
    // The link comes from the service's answer: only a download, never a local file.
    RefPtr<URL> url = URL::create(text);
    // Text that gives no URL leaves the scheme null, and the check below turns it away.
    String scheme = url ? url->scheme().lowercased() : String();
    if (scheme != "https" && scheme != "http")
        return nullptr;
    // Blocks the calling thread for as long as the download takes, so this belongs on a job's
    // thread and not on the main one.
    URLLoadResult loaded = URLLoader::sendSynchronousRequest(URLRequest(url, KPAppStoreService::timeoutSeconds));
    if (loaded.error || !loaded.data)
        return nullptr;
    RefPtr<Image> image = ImageCodec::decode(loaded.data->span());
    return image ? UIImageExtended::resizeImageToFit(image, { 120, 120 }, 1) : nullptr;
}
