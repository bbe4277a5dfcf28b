#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>
#include <vector>

namespace Orvex {

class Image;

// The document camera: takes pictures of paper pages, finds each page in its picture and straightens it
// (PageDetector). The process's is the system's, which takes one picture with the camera, unless a
// program or test installs another that supplies the pictures; a program that can show screens lets
// the person take the pictures through a viewfinder of its own while the system's is installed.
// Main thread.
class DocumentCamera : public RefCounted<DocumentCamera> {
public:
    struct Outcome {
        enum class Kind { finished, cancelled, failed };
        Kind kind { Kind::failed };
        // The straightened pages in page order, when finished.
        std::vector<RefPtr<Image>> pages;
        String error;
    };
    using Completion = std::function<void(Outcome)>;

    virtual ~DocumentCamera() = default;
    // Takes the pictures of the pages; the completion comes on the main thread, once.
    virtual void capturePictures(Completion) = 0;

    // The installed camera's pictures, each page straightened (on a thread of its own); the outcome on
    // the main thread.
    static void scan(Completion);
    // A finished outcome's pictures straightened on a thread of their own; the outcome on the main thread.
    static void straightenPages(Outcome, Completion);
    // Whether nothing was installed in place of the system's camera.
    static bool usesSystemCamera();

    static RefPtr<DocumentCamera> current();
    // Null goes back to the system's.
    static void install(RefPtr<DocumentCamera>);
};

} // namespace Orvex
