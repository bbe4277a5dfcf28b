#pragma once

#include "engine/KPTask.h"

inline constexpr const char* TASK_PROP_CONVERT_VIDEO_TO_GIF_LOOP_COUNT = "loopCount";
inline constexpr const char* TASK_PROP_CONVERT_VIDEO_TO_GIF_DELAY_TIME = "delayTime";
inline constexpr const char* TASK_PROP_CONVERT_VIDEO_TO_GIF_FRAMES_PER_SECOND = "framesPerSecond";

namespace Orvex {
class Data;
}

// Convert Video to GIF: each video of the input (a link or path, or a list of them) sampled at a number
// of frames per second into an animated GIF whose frames each show for the delay time and which loops
// the given number of times (0 for ever); the output lists the GIFs as image holders. Items that name
// no video are passed over.
class KPTask_ConvertVideoToGIF final : public KPTask {
    ORVEX_OBJECT(KPTask_ConvertVideoToGIF, KPTask)
public:
    // The longest side of the GIF's frames, in pixels: a GIF of a full-size video would hold hundreds of
    // megabytes of frames.
    static constexpr int maximumFrameSide = 480;

    uint32_t loopCount() const { return m_loopCount; }
    void setLoopCount(uint32_t value) { setField<&KPTask_ConvertVideoToGIF::m_loopCount>(value); }
    double delayTime() const { return m_delayTime; }
    void setDelayTime(double value) { setField<&KPTask_ConvertVideoToGIF::m_delayTime>(value); }
    uint32_t framesPerSecond() const { return m_framesPerSecond; }
    void setFramesPerSecond(uint32_t value) { setField<&KPTask_ConvertVideoToGIF::m_framesPerSecond>(value); }

    // The GIF of one video file; null with the reason when none could be made.
    static Orvex::RefPtr<Orvex::Data> gifOfVideo(const Orvex::String& path, uint32_t loopCount, float delayTime,
        uint32_t framesPerSecond, const std::function<void(double)>& progress, Orvex::String* error);

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String descriptionMarkup() const override;

private:
    uint32_t m_loopCount { 0 };
    double m_delayTime { 0.02 };
    uint32_t m_framesPerSecond { 8 };
};
