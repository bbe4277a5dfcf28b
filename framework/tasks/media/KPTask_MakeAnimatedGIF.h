#pragma once

#include "engine/KPTask.h"
#include "runtime/Color.h"

namespace Orvex {
class Array;
class Data;
} // namespace Orvex

inline constexpr const char* TASK_PROP_MAKE_ANIMATED_GIF_LOOP_COUNT = "loopCount";
inline constexpr const char* TASK_PROP_MAKE_ANIMATED_GIF_DELAY_TIME = "delayTime";
inline constexpr const char* TASK_PROP_MAKE_ANIMATED_GIF_WIDTH = "width";
inline constexpr const char* TASK_PROP_MAKE_ANIMATED_GIF_HEIGHT = "height";

// Make Animated GIF: the input images as the frames of a GIF (shrunk to fit the box, 320 × 240 unless
// set), with a loop count (0 repeats for ever) and a delay per frame; output as a GIF image holder.
// One image counts as one frame.
class KPTask_MakeAnimatedGIF final : public KPTask {
    ORVEX_OBJECT(KPTask_MakeAnimatedGIF, KPTask)
public:
    static constexpr double defaultWidth = 320;
    static constexpr double defaultHeight = 240;

    KPTask_MakeAnimatedGIF() = default;

    int64_t loopCount() const { return m_loopCount; }
    void setLoopCount(int64_t value) { setField<&KPTask_MakeAnimatedGIF::m_loopCount>(value); }
    double delayTime() const { return m_delayTime; }
    void setDelayTime(double value) { setField<&KPTask_MakeAnimatedGIF::m_delayTime>(value); }
    const Orvex::String& width() const { return m_width; }
    void setWidth(Orvex::String value) { setField<&KPTask_MakeAnimatedGIF::m_width>(std::move(value)); }
    const Orvex::String& height() const { return m_height; }
    void setHeight(Orvex::String value) { setField<&KPTask_MakeAnimatedGIF::m_height>(std::move(value)); }

    // The GIF's bytes, or null with the run's fail message set.
    Orvex::RefPtr<Orvex::Data> makeGIF(const Orvex::Array& values, Orvex::Size fitSize, KPRuntimeActionContext&);

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

private:
    int64_t m_loopCount { 0 };
    double m_delayTime { 0 };
    Orvex::String m_width;
    Orvex::String m_height;
};
