#pragma once

#include "engine/KPTask.h"
#include <atomic>

class KPFilesValue;

// Preview: turns the values its input names into files, one at a time under its progress display (which
// offers to cancel), and shows those that can be previewed on one screen while the run waits. Its
// temporary files go when it ends, however it ends.
class KPTask_Preview final : public KPTask {
    ORVEX_OBJECT(KPTask_Preview, KPTask)
public:
    KPTask_Preview();
    ~KPTask_Preview() override;

    static constexpr const char* noItemsMessage = "There are no items to preview. Preview is not available.";

    bool isAvailable(int64_t tasksType) const override { return tasksType != 8; }
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void progressCancelled() override;
    Orvex::String descriptionMarkup() const override;

    // The files shown by the current run, in order.
    const std::vector<Orvex::String>& previewItems() const { return m_previewItems; }
    // The files of the values the input names, those that can be previewed; stops when cancelled.
    void preparePreviewItems(KPRuntimeActionContext&);
    // Removes the temporary folders of the run's files.
    void cleanupFiles();
    // Whether a file holds an image, a PDF or UTF-8 text.
    static bool canPreviewFile(const Orvex::String& path);

private:
    KPTaskResult showItems(KPRuntimeActionContext&, const Orvex::Value& parent);

    std::vector<Orvex::String> m_previewItems;
    std::vector<Orvex::RefPtr<KPFilesValue>> m_filesValues;
    std::atomic<bool> m_cancelled { false };
};
