#pragma once

#include "engine/KPTask.h"
#include <functional>

namespace Orvex {
class Image;
class ImageClassifier;
} // namespace Orvex

class KPRuntimeActionContext;

// Classify Photos: runs each input photo through the image classifier and outputs one
// KPPhotoClassificationResult a photo: its labels at or above `minConfidence`, at most
// `maxResultsCount`, best first. The classifier is the installed one, else the ONNX model of the
// "classifierModelFile" setting, else "MobileNetV2.onnx" among the resources (labels in a ".txt" file
// beside it); none is packaged.
class KPTask_ClassifyPhotos final : public KPTask {
    ORVEX_OBJECT(KPTask_ClassifyPhotos, KPTask)
public:
    static constexpr const char* modelVariable = "$coreMLModel$";

    KPTask_ClassifyPhotos() = default;

    float minConfidence() const { return m_minConfidence; }
    void setMinConfidence(float value) { setField<&KPTask_ClassifyPhotos::m_minConfidence>(value); }
    int32_t maxResultsCount() const { return m_maxResultsCount; }
    void setMaxResultsCount(int32_t value) { setField<&KPTask_ClassifyPhotos::m_maxResultsCount>(value); }

    void initializeNewTask(int64_t tasksType) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

    // The classifier of the run, loaded once and kept in "$coreMLModel$"; null after a failure, which
    // has been shown.
    Orvex::RefPtr<Orvex::ImageClassifier> getModel(KPRuntimeActionContext&);
    // Classifies one image and appends its result to the task's list; false with the reason.
    using ClassificationRequest = std::function<bool(const Orvex::Image&, Orvex::String* error)>;
    ClassificationRequest getClassificationRequest(KPRuntimeActionContext&);
    // The labels an image's observations (best first) give under the task's limits.
    void appendResult(const std::vector<std::pair<Orvex::String, float>>& observations);

    // Where the classifier's model is looked for.
    static Orvex::String modelFile();

private:
    float m_minConfidence { 0.4f };
    int32_t m_maxResultsCount { 2 };
    Orvex::RefPtr<Orvex::Array> m_results;
};
