#pragma once

#include "runtime/String.h"
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvex {

// Uncompressed sound read from an AIFF file (8-, 16-, 24- or 32-bit big-endian PCM; AIFF-C "NONE" and
// "twos" too), as 16-bit interleaved samples.
struct SoundFile {
    uint16_t channels { 0 };
    uint32_t sampleRate { 0 };
    std::vector<int16_t> samples;

    double duration() const { return channels && sampleRate ? double(samples.size()) / channels / sampleRate : 0; }

    static std::optional<SoundFile> readAIFF(const String& path, String* error = nullptr);
    static std::optional<SoundFile> parseAIFF(const std::vector<uint8_t>&, String* error = nullptr);
};

} // namespace Orvex
