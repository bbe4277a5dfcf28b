/*
 * Runs the input images through a classifier and outputs a list of label and confidence results.
 * perform gets a request function from getClassificationRequest, which obtains the classifier
 * through getModel, and calls it for the images that iterateValues hands over. Each request ends
 * in appendResult, which filters the observations and adds to m_results. perform creates that list
 * before the first request and drops it at the end; success or failure travels in the run's task
 * result.
 */
#include "tasks/media/KPTask_ClassifyPhotos.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSettings.h"
#include "model/KPVariableClass.h"
#include "recognition/ImageClassifier.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/KPPhotoClassificationResult.h"

using namespace Orvex;

namespace {

// The classifier kept among the run's variables, so that a run loads its model once.
class KPClassifierModelHolder final : public Object {
    ORVEX_OBJECT(KPClassifierModelHolder, Object)
public:
    KPClassifierModelHolder() = default;
    explicit KPClassifierModelHolder(RefPtr<ImageClassifier> classifier)
        : m_classifier(std::move(classifier))
    {
    }
    const RefPtr<ImageClassifier>& classifier() const { return m_classifier; }

private:
    RefPtr<ImageClassifier> m_classifier;
};

} // namespace

ORVEX_DEFINE_CLASS(KPClassifierModelHolder)

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ClassifyPhotos,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Classify Photos", .taskFunctionName = "classifyPhotos" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory);
    table.group();
    table.field<&KPTask_ClassifyPhotos::m_minConfidence>("minConfidence")
        .form("Min Confidence", KPEditors::stepper(0, 1, 0.05, "%0.2f"));
    table.field<&KPTask_ClassifyPhotos::m_maxResultsCount>("maxResultsCount")
        .form("Max Results", KPEditors::stepper(1, 1000, 1)))
// clang-format on

void KPTask_ClassifyPhotos::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    setMinConfidence(0.4f);
    setMaxResultsCount(2);
}

RefPtr<KPVariableClass> KPTask_ClassifyPhotos::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &KPPhotoClassificationResult::staticClass());
}

String KPTask_ClassifyPhotos::descriptionMarkup() const
{
    return format("Classify %@ photo(s) with %@ min confidence and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedProp(Value(format("%0.2f", { Value(double(m_minConfidence)) })))),
            Value(taggedVariable(outVariableTitle())) });
}

String KPTask_ClassifyPhotos::modelFile()
{
    // A configured path wins and is returned as it stands, with no check that the file exists; a
    // bad path shows up as a load error in getModel.
    String configured = KPSettings::getInstance().classifierModelFile();
    if (!configured.isEmpty())
        return configured;
    return Paths::join(Paths::resourcesFolder(), "MobileNetV2.onnx");
}

RefPtr<ImageClassifier> KPTask_ClassifyPhotos::getModel(KPRuntimeActionContext& run)
{
    // The typed lookup passes over any other kind of value under this name. A failed load stores
    // nothing, so a later call in the same run tries again.
    if (auto* holder = run.valueForVariable(modelVariable).as<KPClassifierModelHolder>())
        return holder->classifier();
    String model = modelFile();
    String error;
    // The label file is the model's path with its extension swapped: MobileNetV2.onnx is paired
    // with MobileNetV2.txt in the same folder.
    auto classifier = ImageClassifier::load(model, PathText::appendingPathExtension(PathText::deletingPathExtension(model), "txt"), &error);
    if (!classifier) {
        String message = format("Unable to create model: %@", { Value(error) });
        run.setFailMessage(message);
        showMessageWithTitleAndWait("Error", message);
        run.setTaskResult(KPTaskResult::Failed);
        return nullptr;
    }
    run.setValueForVariable(modelVariable, Value(make<KPClassifierModelHolder>(classifier)));
    return classifier;
}

void KPTask_ClassifyPhotos::appendResult(const std::vector<std::pair<String, float>>& observations)
{
    auto labels = Array::create();
    auto confidences = Array::create();
    for (const auto& [identifier, confidence] : observations) {
        // The cap takes the first labels that pass, so the observations must arrive best first.
        // With a limit of 2 and a minimum of 0.4, confidences 0.7, 0.45, 0.41 and 0.2 leave 0.7
        // and 0.45. A negative limit is raised to 0, because its size_t cast would be huge.
        if (labels->count() >= size_t(std::max(m_maxResultsCount, 0)))
            break;
        if (confidence < m_minConfidence)
            continue;
        labels->append(Value(identifier));
        confidences->append(Value(confidence));
    }
    if (!m_results)
        m_results = Array::create();
    // Added even when no label passed, so a classified image without a match still has an entry in
    // the output.
    m_results->append(Value(KPPhotoClassificationResult::resultWithLabels(labels, confidences)));
}

KPTask_ClassifyPhotos::ClassificationRequest KPTask_ClassifyPhotos::getClassificationRequest(KPRuntimeActionContext& run)
{
    RefPtr<ImageClassifier> classifier = getModel(run);
    if (!classifier)
        return {};
    // The lambda shares ownership of the classifier but holds the task by plain pointer, so it
    // must not be called after the task is gone.
    return [this, classifier](const Image& image, String* error) {
        std::vector<ImageClassifier::Observation> observations;
        if (!classifier->classify(image, observations, error))
            return false;
        std::vector<std::pair<String, float>> pairs;
        pairs.reserve(observations.size());
        for (auto& observation : observations)
            pairs.emplace_back(observation.identifier, observation.confidence);
        appendResult(pairs);
        return true;
    };
}

KPTaskResult KPTask_ClassifyPhotos::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Set first because the run's result is what perform returns at the end: the failure branches
    // overwrite it, and without this line an older result could come back.
    run->setTaskResult(KPTaskResult::Success);
    m_results = Array::create();
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle("Classifying Photos...");
        shown->show();
    }
    if (auto request = getClassificationRequest(*run)) {
        iterateValues(
            [&](const Value& value, const String&) {
                auto* image = value.as<Image>();
                // A value that is not an image is skipped and does not fail the task.
                if (!image)
                    return true;
                String error;
                if (request(*image, &error))
                    return true;
                Log::write("Classify Photos: %@", { error });
                String message = format("Unable to classify photo: %@", { Value(error) });
                run->setTaskResult(KPTaskResult::Failed);
                run->setFailMessage(message);
                showMessageWithTitleAndWait("Error", message);
                return false;
            },
            inVariable(), true, nullptr, false);
    } else
        run->setTaskResult(KPTaskResult::Failed);
    // Results gathered before a failing photo are still output beside the Failed result. With
    // none, as after a failed model load, the output is an empty Value.
    setValueForOutVariable(m_results->count() ? Value(m_results) : Value());
    m_results = nullptr;
    if (shown)
        shown->hide();
    return run->taskResult();
}
