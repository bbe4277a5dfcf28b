#pragma once

#include "core/RefCounted.h"
#include "core/RefPtr.h"
#include "runtime/String.h"
#include <vector>

namespace Orvex {

class Image;

// An image-classification model: labelled confidences for an image, best first. The process's
// classifier is the installed one (tests install a fake), else the ONNX model named by the caller,
// run by OpenCV's DNN in the vision module.
class ImageClassifier : public RefCounted<ImageClassifier> {
public:
    struct Observation {
        String identifier;
        float confidence { 0 };
    };

    virtual ~ImageClassifier() = default;
    // Every label of the model with its confidence, best first; false with the reason in `error` when
    // the image cannot be classified.
    virtual bool classify(const Image&, std::vector<Observation>& observations, String* error) = 0;

    // The installed classifier; else the ONNX model at `modelPath` with its labels (one a line) at
    // `labelsPath`, loaded now; null with the reason when there is no model file or it cannot be read.
    static RefPtr<ImageClassifier> load(const String& modelPath, const String& labelsPath, String* error);
    // Null goes back to loading models from files.
    static void install(RefPtr<ImageClassifier>);
};

} // namespace Orvex
