/*
 * Chooses where a classifier comes from: the installed one, else a model file opened through the
 * vision module.
 */
#include "recognition/ImageClassifier.h"

#include "core/InstalledInstance.h"
#include "fs/FileSystem.h"
#include "recognition/VisionModule.h"
#include "runtime/Format.h"

namespace Orvex {

namespace {
constinit InstalledInstance<ImageClassifier> s_installedClassifier;
}

RefPtr<ImageClassifier> ImageClassifier::load(const String& modelPath, const String& labelsPath, String* error)
{
    // Comes before the path check, so an installed classifier is returned even for an empty or
    // missing model path.
    if (auto installed = s_installedClassifier.get())
        return installed;
    // A missing model is reported without loading the vision module.
    if (modelPath.isEmpty() || !FileSystem::fileExists(modelPath)) {
        if (error)
            *error = "no model";
        return nullptr;
    }
    const VisionModule* module = loadModule<VisionModule>(error);
    if (!module)
        return nullptr;
    return module->loadClassifier(modelPath, labelsPath, error);
}

void ImageClassifier::install(RefPtr<ImageClassifier> classifier)
{
    s_installedClassifier.install(std::move(classifier));
}

} // namespace Orvex
