#pragma once

#include "tasks/media/KPVideoExportTask.h"

// Square Videos: each video cut to the largest centred square of its picture, turned upright, for its
// whole duration.
class KPTask_SquareVideo final : public KPVideoExportTask {
    ORVEX_OBJECT(KPTask_SquareVideo, KPVideoExportTask)
public:
    // The orientation code of a video turned clockwise by the degrees for display: 3 upright, 0 a quarter
    // turn, 2 a half turn, 1 three quarters.
    static int orientationForRotation(int rotation);

    Orvex::String descriptionMarkup() const override;

protected:
    const char* progressTitleFormat() const override { return "Squaring Videos: %d/%d"; }
    Orvex::VideoEditor::Outcome exportVideo(const Orvex::String& input, const Orvex::String& output,
        const Orvex::VideoEditor::Progress&, Orvex::String* error) override;
};
