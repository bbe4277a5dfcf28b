#pragma once

#include "runtime/Object.h"
#include <functional>

class KPTask_CloudShare;

// A share service (notes, photos) that the installed factory makes for one run of Cloud Share. The
// framework holds none; the host installs them.
class KPCloudShareService {
public:
    virtual ~KPCloudShareService() = default;
    // Main thread.
    virtual bool isAuthenticated() = 0;
    // Main thread: tells the person no account is set up; the run waits and ends with 1 once the service
    // calls the task's shareFinished.
    virtual void noAccountPrompt(KPTask_CloudShare&) = 0;
    // A thread of its own: posts the task's content (postTitle, postText, attachments, links, topic,
    // tags), then calls shareFinished with the result (and the reason of a failure, or a returned link).
    virtual void share(KPTask_CloudShare&) = 0;
    // Main thread: stops a post under way.
    virtual void cancel() { }
    using ListCompletion = std::function<void(Orvex::RefPtr<Orvex::Array> items, const Orvex::String& error)>;
    virtual void listTags(ListCompletion completion) { completion(nullptr, {}); }
    virtual void listAlbums(ListCompletion completion) { completion(nullptr, {}); }
};

// Installed from outside the framework: a new service for a share type, or null.
class KPCloudShareServiceFactory {
public:
    virtual ~KPCloudShareServiceFactory() = default;
    virtual std::shared_ptr<KPCloudShareService> createService(int64_t shareType, KPTask_CloudShare&) = 0;
};
