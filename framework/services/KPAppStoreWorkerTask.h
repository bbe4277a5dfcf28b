#pragma once

#include "engine/KPWorkerTask.h"

namespace Orvex {
class Image;
} // namespace Orvex
class KPAppStoreService;

// A job that searches the App Store by a term, or looks one app up by its identifier, and waits for the
// answer. The request is sent from the main thread, which delivers the answer; `done` then works with it
// on the job's own thread, so that downloads never hold the main thread.
class KPAppStoreWorkerTask : public KPWorkerTask {
    ORVEX_OBJECT(KPAppStoreWorkerTask, KPWorkerTask)
public:
    KPAppStoreWorkerTask() = default;
    ~KPAppStoreWorkerTask() override;
    static Orvex::RefPtr<KPAppStoreWorkerTask> taskWithTerm(const Orvex::String& term, bool lookup);
    void initWithTerm(const Orvex::String& term, bool lookup);

    const Orvex::String& term() const { return m_term; }
    bool lookup() const { return m_lookup; }
    // The service while the job runs.
    Orvex::RefPtr<KPAppStoreService> appStoreService() const;

    virtual Orvex::String defaultTitle() const { return "Searching..."; }
    void execute() override;
    void cleanup() override;

    // The image at an http or https link, fitted into 120 x 120 points at scale 1; null for an empty
    // text, another kind of link or data that is no image.
    static Orvex::RefPtr<Orvex::Image> loadAppIcon(const Orvex::String& url);

protected:
    // What to do with an answer; nothing here.
    virtual void done() { }
    void setTitle(const Orvex::String&);
    // Ends "Failed" with result 1 and the error "No app found.".
    void failWithNoApp();

private:
    Orvex::String m_term;
    bool m_lookup { false };
    mutable std::mutex m_serviceLock;
    Orvex::RefPtr<KPAppStoreService> m_appStoreService;
};
