/*
 * Runs a scan as two background steps joined on the main thread. The installed camera supplies the
 * pictures, and a finished outcome then goes to a second thread that straightens each page. Each
 * step passes its outcome by value through the main run loop, so worker and caller share no pages.
 * Any other outcome skips the second step and reaches the caller as it came.
 */
#include "recognition/DocumentCamera.h"

#include "core/InstalledInstance.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "recognition/Camera.h"
#include "recognition/PageDetector.h"
#include <thread>

namespace Orvex {

namespace {

class SystemDocumentCamera final : public DocumentCamera {
public:
    void capturePictures(Completion completion) override
    {
        // The thread captures the completion but not this, so the camera object may be released
        // while a capture is running.
        std::thread([completion = std::move(completion)] {
            // An outcome starts as failed, so every path that yields no frame reports failure with
            // whatever error was set.
            Outcome outcome;
            String error;
            RefPtr<Camera> camera = Camera::current();
            if (!camera->isPresent())
                error = "This device does not have a camera.";
            else if (auto device = camera->openDevice(&error)) {
                if (auto frame = device->captureFrame(&error)) {
                    outcome.kind = Outcome::Kind::finished;
                    outcome.pages.push_back(std::move(frame));
                }
            }
            outcome.error = error;
            RunLoop::main().post([completion, outcome = std::move(outcome)]() mutable { completion(std::move(outcome)); });
        }).detach();
    }
};

constinit InstalledInstance<DocumentCamera, SystemDocumentCamera> s_documentCamera;

} // namespace

void DocumentCamera::scan(Completion completion)
{
    current()->capturePictures([completion = std::move(completion)](Outcome outcome) mutable {
        if (outcome.kind != Outcome::Kind::finished) {
            completion(std::move(outcome));
            return;
        }
        straightenPages(std::move(outcome), std::move(completion));
    });
}

void DocumentCamera::straightenPages(Outcome outcome, Completion completion)
{
    std::thread([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
        for (auto& page : outcome.pages) {
            String reason;
            // A null page keeps its slot, so the page count and order stay the same.
            if (!page)
                continue;
            // When straightening gives null, the picture stays as taken and the outcome is still
            // finished; the reason is dropped.
            if (auto straightened = PageDetector::straightenedPage(*page, &reason))
                page = std::move(straightened);
        }
        RunLoop::main().post([completion, outcome = std::move(outcome)]() mutable { completion(std::move(outcome)); });
    }).detach();
}

bool DocumentCamera::usesSystemCamera()
{
    return dynamic_cast<SystemDocumentCamera*>(current().get());
}

RefPtr<DocumentCamera> DocumentCamera::current()
{
    return s_documentCamera.get();
}

void DocumentCamera::install(RefPtr<DocumentCamera> camera)
{
    s_documentCamera.install(std::move(camera));
}

} // namespace Orvex
