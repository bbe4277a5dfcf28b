#include "audio/AudioRecorder.h"

#include "runtime/Log.h"
#include "video/VideoEditor.h"
#include <cmath>
#include <cstdio>

namespace Orvex {

AudioRecorder::AudioRecorder(String path, Settings settings)
    : m_path(std::move(path))
    , m_settings(settings)
    , m_squares(static_cast<size_t>(std::max(1, settings.channels)), 0)
    , m_meteredCounts(static_cast<size_t>(std::max(1, settings.channels)), 0)
    , m_averagePower(static_cast<size_t>(std::max(1, settings.channels)), silentPower)
{
}

AudioRecorder::~AudioRecorder()
{
    if (m_input)
        m_input->stop();
}

bool AudioRecorder::prepareToRecord(String* error)
{
    if (m_input)
        return true;
    m_input = AudioInput::create(error);
    return bool(m_input);
}

bool AudioRecorder::record(String* error)
{
    if (m_recording)
        return true;
    if (!prepareToRecord(error))
        return false;
    if (m_closed) {
        std::lock_guard guard(m_lock);
        m_samples.clear();
        m_closed = false;
    }
    bool started = m_input->start(m_settings.sampleRate, m_settings.channels,
        [this](std::span<const int16_t> samples) { takeSamples(samples); }, error);
    m_recording = started;
    return started;
}

void AudioRecorder::takeSamples(std::span<const int16_t> samples)
{
    std::lock_guard guard(m_lock);
    m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    size_t channels = m_squares.size();
    for (size_t index = 0; index < samples.size(); ++index) {
        double value = samples[index] / 32768.0;
        m_squares[index % channels] += value * value;
        ++m_meteredCounts[index % channels];
    }
}

void AudioRecorder::pause()
{
    if (!m_recording)
        return;
    m_input->stop();
    m_recording = false;
}

void AudioRecorder::stop()
{
    pause();
    if (m_closed)
        return;
    m_closed = true;
    std::vector<int16_t> recorded = samples();
    if (recorded.empty())
        return;
    m_writeError = String();
    String error;
    if (!VideoEditor::writeAAC(m_path, recorded, m_settings.sampleRate, m_settings.channels, m_settings.bitRate, &error)) {
        m_writeError = error;
        Log::write("The recording cannot be written: %@", { error });
    }
}

bool AudioRecorder::deleteRecording()
{
    pause();
    m_closed = true;
    {
        std::lock_guard guard(m_lock);
        m_samples.clear();
    }
    return std::remove(m_path.utf8().c_str()) == 0;
}

bool AudioRecorder::isRecording() const
{
    return m_recording;
}

void AudioRecorder::updateMeters()
{
    std::lock_guard guard(m_lock);
    for (size_t channel = 0; channel < m_squares.size(); ++channel) {
        if (!m_meteredCounts[channel]) {
            m_averagePower[channel] = silentPower;
            continue;
        }
        double meanSquare = m_squares[channel] / static_cast<double>(m_meteredCounts[channel]);
        m_averagePower[channel] = meanSquare > 0 ? std::max(silentPower, static_cast<float>(10 * std::log10(meanSquare))) : silentPower;
        m_squares[channel] = 0;
        m_meteredCounts[channel] = 0;
    }
}

float AudioRecorder::averagePowerForChannel(int channel) const
{
    std::lock_guard guard(m_lock);
    return channel >= 0 && static_cast<size_t>(channel) < m_averagePower.size() ? m_averagePower[static_cast<size_t>(channel)] : silentPower;
}

double AudioRecorder::currentTime() const
{
    std::lock_guard guard(m_lock);
    size_t channels = static_cast<size_t>(std::max(1, m_settings.channels));
    return m_settings.sampleRate > 0 ? static_cast<double>(m_samples.size() / channels) / m_settings.sampleRate : 0;
}

std::vector<int16_t> AudioRecorder::samples() const
{
    std::lock_guard guard(m_lock);
    return m_samples;
}

} // namespace Orvex
