#include "audio/SoundFile.h"

#include "fs/FileSystem.h"
#include "runtime/Data.h"
#include <cmath>
#include <cstring>

namespace Orvex {

namespace {

bool failReadingSound(String* error, const char* message)
{
    if (error)
        *error = String(message);
    return false;
}

uint32_t bigEndianValue(const uint8_t* bytes, size_t count)
{
    uint32_t value = 0;
    for (size_t index = 0; index < count; ++index)
        value = (value << 8) | bytes[index];
    return value;
}

// The sample rate is an 80-bit IEEE extendedFloat number.
double extendedFloat(const uint8_t* bytes)
{
    int exponent = static_cast<int>(((bytes[0] & 0x7f) << 8) | bytes[1]) - 16383;
    uint64_t mantissa = 0;
    for (int index = 0; index < 8; ++index)
        mantissa = (mantissa << 8) | bytes[2 + index];
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 63);
    return (bytes[0] & 0x80) ? -value : value;
}

} // namespace

std::optional<SoundFile> SoundFile::readAIFF(const String& path, String* error)
{
    auto data = FileSystem::readFile(path, error);
    if (!data)
        return std::nullopt;
    return parseAIFF(data->vector(), error);
}

std::optional<SoundFile> SoundFile::parseAIFF(const std::vector<uint8_t>& bytes, String* error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4)
        || (std::memcmp(bytes.data() + 8, "AIFF", 4) && std::memcmp(bytes.data() + 8, "AIFC", 4))) {
        failReadingSound(error, "Not an AIFF file");
        return std::nullopt;
    }
    bool compressedForm = !std::memcmp(bytes.data() + 8, "AIFC", 4);
    SoundFile sound;
    uint32_t frames = 0;
    uint32_t bits = 0;
    bool bigEndianSamples = true;
    const uint8_t* soundData = nullptr;
    size_t soundLength = 0;
    size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + offset;
        size_t length = bigEndianValue(chunk + 4, 4);
        if (offset + 8 + length > bytes.size())
            length = bytes.size() - offset - 8;
        const uint8_t* body = chunk + 8;
        if (!std::memcmp(chunk, "COMM", 4) && length >= 18) {
            sound.channels = static_cast<uint16_t>(bigEndianValue(body, 2));
            frames = bigEndianValue(body + 2, 4);
            bits = bigEndianValue(body + 6, 2);
            sound.sampleRate = static_cast<uint32_t>(std::lround(extendedFloat(body + 8)));
            if (compressedForm && length >= 22) {
                if (!std::memcmp(body + 18, "sowt", 4))
                    bigEndianSamples = false;
                else if (std::memcmp(body + 18, "NONE", 4) && std::memcmp(body + 18, "twos", 4)) {
                    failReadingSound(error, "Compressed AIFF is not supported");
                    return std::nullopt;
                }
            }
        } else if (!std::memcmp(chunk, "SSND", 4) && length >= 8) {
            size_t skip = bigEndianValue(body, 4);
            soundData = body + 8 + skip;
            soundLength = length >= 8 + skip ? length - 8 - skip : 0;
        }
        offset += 8 + length + (length & 1);
    }
    size_t bytesPerSample = (bits + 7) / 8;
    if (!sound.channels || !sound.sampleRate || bytesPerSample < 1 || bytesPerSample > 4 || !soundData) {
        failReadingSound(error, "The AIFF file has no playable sound");
        return std::nullopt;
    }
    size_t count = std::min<size_t>(size_t(frames) * sound.channels, soundLength / bytesPerSample);
    sound.samples.reserve(count);
    for (size_t index = 0; index < count; ++index) {
        const uint8_t* sample = soundData + index * bytesPerSample;
        // The most significant byte comes first in big-endian samples and last in "sowt" ones.
        uint8_t high = bigEndianSamples ? sample[0] : sample[bytesPerSample - 1];
        uint8_t next = bytesPerSample > 1 ? (bigEndianSamples ? sample[1] : sample[bytesPerSample - 2]) : 0;
        sound.samples.push_back(static_cast<int16_t>((uint16_t(high) << 8) | next));
    }
    return sound;
}

} // namespace Orvex
