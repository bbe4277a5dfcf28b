#pragma once

#include "modules/ModuleLoader.h"
#include "recognition/Camera.h"
#include "recognition/ImageClassifier.h"
#include "runtime/Color.h"
#include <array>
#include <vector>

namespace Orvex {

// What the vision module (OpenCV) offers; see modules/ModuleLoader.h.
struct VisionModule {
    static constexpr ModuleLoader::Description description {
        "liborvex-vision.so", "orvexVisionModule", 1, "Faces, document pages, image classification and cameras"
    };

    int version { 0 };
    // As FaceDetector::faceRects.
    std::vector<Rect> (*faceRects)(const Image&, String* reason) { nullptr };
    // The page's corners (see PageDetector::pageCorners); false when there is none.
    bool (*pageCorners)(const Image&, std::array<Point, 4>&) { nullptr };
    // The quadrilateral warped to a straight rectangle.
    RefPtr<Image> (*warpPage)(const Image&, const std::array<Point, 4>&) { nullptr };
    // An ONNX model with its labels file (see ImageClassifier::load).
    RefPtr<ImageClassifier> (*loadClassifier)(const String& modelPath, const String& labelsPath, String* error) { nullptr };
    // The V4L2 device at the path, opened.
    RefPtr<CameraDevice> (*openCamera)(const String& devicePath, String* error) { nullptr };
};

} // namespace Orvex
