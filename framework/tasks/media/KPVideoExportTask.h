#pragma once

#include "engine/KPTask.h"
#include "video/VideoEditor.h"
#include <atomic>

// What Square Videos and Trim Videos share: each video file of the input (a link, or a list of them;
// other items are passed over but counted) is written anew into the run's temporary folder, one after
// the other under the task's progress display, and the output lists the files written. The first file
// that fails ends the task with 1 and its reason as the fail message; the progress display's cancel
// ends it with 2. Either way the output lists the files written before.
class KPVideoExportTask : public KPTask {
    ORVEX_OBJECT(KPVideoExportTask, KPTask)
public:
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    void progressCancelled() override { m_cancelled = true; }

protected:
    // "Squaring Videos: %d/%d" and the like.
    virtual const char* progressTitleFormat() const = 0;
    // Called once per run before the first file; NO ends the task with 1 (the reason in `error`).
    virtual bool prepareExport(KPRuntimeActionContext&, Orvex::String& error)
    {
        (void)error;
        return true;
    }
    virtual Orvex::VideoEditor::Outcome exportVideo(const Orvex::String& input, const Orvex::String& output,
        const Orvex::VideoEditor::Progress&, Orvex::String* error) = 0;

private:
    std::atomic<bool> m_cancelled { false };
};
