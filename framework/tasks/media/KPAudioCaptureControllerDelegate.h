#pragma once

#include <cstdint>

class KPAudioCaptureController;

// What the recorder screen tells its owner (the Capture Audio task); called on the main thread.
class KPAudioCaptureControllerDelegate {
public:
    static constexpr const char* protocolName = "KPAudioCaptureControllerDelegate";

    virtual ~KPAudioCaptureControllerDelegate() = default;

    // At every change of the length recorded, in whole seconds.
    virtual void recordingDurationChnaged(KPAudioCaptureController&, unsigned duration) = 0;
    // The screen stopped the recording by itself (a pause, or the length limit).
    virtual void autoStoppedWithDuration(KPAudioCaptureController&, unsigned) { }
    // After every change of state.
    virtual void stateChanged(KPAudioCaptureController&, int64_t, int64_t) { }
};
