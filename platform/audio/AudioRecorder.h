#pragma once

#include "audio/AudioInput.h"
#include "core/RefCounted.h"
#include "runtime/String.h"
#include <mutex>
#include <vector>

namespace Orvex {

// Records sound from an AudioInput into one file ("AVAudioRecorder"): recording may be paused and
// continued into the same file; stopping writes the file as MPEG-4 AAC (through the video module) and
// ends the recording, so that the next `record` starts a new one. Levels are metered over the samples
// that arrived since the last `updateMeters`. Main thread, except what the input hands over.
class AudioRecorder final : public RefCounted<AudioRecorder> {
public:
    struct Settings {
        int sampleRate { 44100 };
        int channels { 1 };
        int bitRate { 128000 };
    };
    // The level of silence, in dB.
    static constexpr float silentPower = -160;

    AudioRecorder(String path, Settings);
    ~AudioRecorder();

    // Makes the input; false with the reason when there is nothing to record from.
    bool prepareToRecord(String* error = nullptr);
    // Starts, or continues after a pause.
    bool record(String* error = nullptr);
    void pause();
    // Ends the recording and writes the file (nothing is written for a recording without samples).
    void stop();
    // Ends the recording and deletes the file and the samples.
    bool deleteRecording();

    bool isRecording() const;
    bool isMeteringEnabled() const { return m_metering; }
    void setMeteringEnabled(bool enabled) { m_metering = enabled; }
    void updateMeters();
    // The mean power of the channel over the last metered samples, in dB below full scale.
    float averagePowerForChannel(int channel) const;
    // The seconds of sound recorded.
    double currentTime() const;
    const String& path() const { return m_path; }
    const Settings& settings() const { return m_settings; }
    // What the recording holds so far, 16-bit interleaved.
    std::vector<int16_t> samples() const;
    // The reason the last write of the file failed; null when it did not.
    const String& writeError() const { return m_writeError; }

private:
    void takeSamples(std::span<const int16_t>);

    String m_path;
    Settings m_settings;
    RefPtr<AudioInput> m_input;
    mutable std::mutex m_lock;
    std::vector<int16_t> m_samples;
    std::vector<double> m_squares;
    std::vector<size_t> m_meteredCounts;
    std::vector<float> m_averagePower;
    bool m_recording { false };
    bool m_closed { false };
    bool m_metering { false };
    String m_writeError;
};

} // namespace Orvex
