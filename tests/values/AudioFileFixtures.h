/*
 * Builds small tagged audio files in memory and puts them into a temporary music folder for tests
 * of the media library. AudioFileWriter only returns bytes: each format's body is assembled first
 * and then wrapped with its size, since the sizes stand in front of the data. MusicFolder writes
 * such bytes below its root and hands out one library opened on that root. The directory lives as
 * long as the MusicFolder object.
 */
#pragma once

#include "fs/FileSystem.h"
#include "media/MediaLibrary.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace MediaTest {

namespace fs = std::filesystem;
using Orvex::RefPtr;
using Orvex::String;

// Tagged audio files written byte by byte: an MP3 of silent frames behind an ID3v2.4 tag, and a
// FLAC stream of metadata blocks (stream information, Vorbis comments, a picture).
class AudioFileWriter {
public:
    using Bytes = std::vector<uint8_t>;
    using Tags = std::vector<std::pair<std::string, std::string>>;

    // Both sizes are stored high byte first, and the height comes before the width. A width of 300
    // becomes 0x01, 0x2C.
    static Bytes tinyJPEG(uint16_t width, uint16_t height)
    {
        // SOI, a start-of-frame segment with the size, EOI: enough for a header reader.
        Bytes bytes { 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, uint8_t(height >> 8), uint8_t(height),
            uint8_t(width >> 8), uint8_t(width), 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF,
            0xD9 };
        return bytes;
    }

    // Frames are ID3v2.4 text frames ("TIT2", ...) with UTF-8 text; "TXXX" is not needed here.
    static Bytes mp3(const Tags& frames, const Bytes& cover = {})
    {
        // Frames are gathered separately because the tag header in front of them has to state
        // their total size.
        Bytes tag;
        for (const auto& [id, text] : frames) {
            Bytes body { 0x03 };
            body.insert(body.end(), text.begin(), text.end());
            appendFrame(tag, id, body);
        }
        if (!cover.empty()) {
            // The picture frame holds the text encoding, the MIME type with its closing zero, the
            // picture type (3 is the front cover), an empty description that is just its closing
            // zero, and then the image data.
            Bytes body { 0x03 };
            const std::string mime = "image/jpeg";
            body.insert(body.end(), mime.begin(), mime.end());
            body.push_back(0);
            body.push_back(0x03);
            body.push_back(0);
            body.insert(body.end(), cover.begin(), cover.end());
            appendFrame(tag, "APIC", body);
        }
        Bytes file { 'I', 'D', '3', 0x04, 0x00, 0x00 };
        // This size counts the frames only, without the ten header bytes.
        appendSyncSafe(file, static_cast<uint32_t>(tag.size()));
        file.insert(file.end(), tag.begin(), tag.end());
        // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, mono: 417-byte frames of silence.
        for (int i = 0; i < 40; ++i) {
            // The length must agree with the header, or a reader loses the next frame: 144 *
            // 128000 / 44100 is 417 when rounded down, without a padding byte.
            Bytes frame(417, 0);
            frame[0] = 0xFF;
            frame[1] = 0xFB;
            frame[2] = 0x90;
            frame[3] = 0xC4;
            file.insert(file.end(), frame.begin(), frame.end());
        }
        return file;
    }

    static Bytes flac(const Tags& comments, const Bytes& cover = {})
    {
        Bytes file { 'f', 'L', 'a', 'C' };
        // The stream information block is always 34 bytes long. The fields left at zero, such as
        // the frame sizes and the checksum, count as unknown in FLAC.
        Bytes info(34, 0);
        info[0] = 0x10; // 4096-sample blocks
        info[2] = 0x10;
        // 44100 Hz (20 bits), mono (3 bits: 0), 16 bits a sample (5 bits: 15), 44100 samples (36 bits).
        uint64_t packed = (uint64_t(44100) << 44) | (uint64_t(0) << 41) | (uint64_t(15) << 36) | 44100;
        // Stores the packed value high byte first in bytes 10 to 17. 44100 samples at 44100 Hz
        // make a duration of one second.
        for (int i = 0; i < 8; ++i)
            info[10 + i] = uint8_t(packed >> (56 - 8 * i));
        appendBlock(file, 0, info, false);

        Bytes vorbis;
        // Vorbis comments start with a vendor string and the number of entries. Their lengths are
        // little-endian, unlike the other numbers in a FLAC file.
        appendLittle(vorbis, "orvex test");
        appendLittle32(vorbis, static_cast<uint32_t>(comments.size()));
        for (const auto& [key, value] : comments)
            appendLittle(vorbis, key + "=" + value);
        // Exactly one block may carry the last-block mark, so the comments carry it only when no
        // picture follows.
        appendBlock(file, 4, vorbis, cover.empty());

        if (!cover.empty()) {
            Bytes picture;
            appendBig32(picture, 3);
            // The length of "image/jpeg"; it has to change together with that text.
            appendBig32(picture, 10);
            for (char c : std::string("image/jpeg"))
                picture.push_back(uint8_t(c));
            appendBig32(picture, 0);
            // Width, height, colour depth and palette size stay zero, so the picture block itself
            // does not tell the dimensions.
            for (int i = 0; i < 4; ++i)
                appendBig32(picture, 0);
            appendBig32(picture, static_cast<uint32_t>(cover.size()));
            picture.insert(picture.end(), cover.begin(), cover.end());
            appendBlock(file, 6, picture, true);
        }
        return file;
    }

private:
    // Writes 28 bits as four bytes of seven bits, so that no byte has its top bit set. A size of
    // 300 becomes 0, 0, 2, 44, since 2 * 128 + 44 = 300.
    static void appendSyncSafe(Bytes& bytes, uint32_t size)
    {
        for (int shift = 21; shift >= 0; shift -= 7)
            bytes.push_back(uint8_t((size >> shift) & 0x7F));
    }
    // The id has to be four characters long, as it is written without a length. The two zero bytes
    // after the size are the frame's flags.
    static void appendFrame(Bytes& tag, const std::string& id, const Bytes& body)
    {
        tag.insert(tag.end(), id.begin(), id.end());
        appendSyncSafe(tag, static_cast<uint32_t>(body.size()));
        tag.push_back(0);
        tag.push_back(0);
        tag.insert(tag.end(), body.begin(), body.end());
    }
    // The top bit of the first byte marks the last block. The length has 24 bits, so a body must
    // stay below 16 MiB.
    static void appendBlock(Bytes& file, uint8_t type, const Bytes& body, bool last)
    {
        file.push_back(uint8_t((last ? 0x80 : 0) | type));
        file.push_back(uint8_t(body.size() >> 16));
        file.push_back(uint8_t(body.size() >> 8));
        file.push_back(uint8_t(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    static void appendLittle32(Bytes& bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    static void appendBig32(Bytes& bytes, uint32_t value)
    {
        for (int i = 3; i >= 0; --i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    // The length counts bytes, not characters, and no closing zero follows.
    static void appendLittle(Bytes& bytes, const std::string& text)
    {
        appendLittle32(bytes, static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
};

class MusicFolder {
public:
    MusicFolder()
    {
        root = m_directory.path() / "Music";
        fs::create_directories(root);
    }
    // A failed assertion only leaves this function; the calling test carries on unless it checks
    // for the failure.
    void write(const std::string& relative, const AudioFileWriter::Bytes& bytes)
    {
        fs::create_directories((root / relative).parent_path());
        ASSERT_TRUE(Orvex::FileSystem::writeAtomically(String((root / relative).string()), bytes));
    }
    // Unlike write, this creates no folders first.
    void writeText(const std::string& relative, const std::string& text)
    {
        ASSERT_TRUE(Orvex::FileSystem::writeAtomically(String((root / relative).string()), text));
    }
    // Creates the library on the first call and returns the same one afterwards.
    RefPtr<Orvex::MediaLibrary> library()
    {
        return m_library ? m_library : (m_library = Orvex::MediaLibrary::create(String(root.string())));
    }

    // The folder that holds "Music", usable as the data root of the default library.
    const fs::path& home() const { return m_directory.path(); }

    fs::path root;

private:
    // Declared before the library because members are destroyed in reverse order: the library
    // reference is released before the directory goes.
    OrvexTest::TemporaryDirectory m_directory;
    RefPtr<Orvex::MediaLibrary> m_library;
};

} // namespace MediaTest
