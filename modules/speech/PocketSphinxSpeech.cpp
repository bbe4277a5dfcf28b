// The speech module: the one place that speaks to pocketsphinx, and to FFmpeg for the audio it is given
// (recognition/SpeechModule.h).
#include "recognition/SpeechModule.h"
#include "runtime/Format.h"
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <pocketsphinx.h>
}

namespace Orvex {

namespace {

constexpr const char* pocketSphinxModels = "/usr/share/pocketsphinx/model";
constexpr int speechSampleRate = 16000;

// "en-US", "en_US.UTF-8", "en" → the installed model folder of that language ("en-us").
String modelFolder(const String& localeIdentifier, String* reason)
{
    // Traced: "en_US.UTF-8" loses its encoding to become "en_US", then "en-us". "de_DE" becomes
    // "de-de", which has no second candidate. "en-GB" tries "en-gb" first and then "en-us".
    std::string identifier = localeIdentifier.utf8();
    if (auto dot = identifier.find('.'); dot != std::string::npos)
        identifier.resize(dot);
    for (char& c : identifier)
        c = c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    std::string language = identifier.substr(0, identifier.find('-'));
    std::vector<std::string> candidates;
    if (!identifier.empty())
        candidates.push_back(identifier);
    // English has one installed model, American; other English variants are served by it.
    if (language == "en" || identifier.empty())
        candidates.push_back("en-us");
    // A model counts as installed when the folder holds both an acoustic model directory and a
    // language model named after it, such as en-us/en-us and en-us/en-us.lm.bin. The error_code
    // overloads make an unreadable path count as absent instead of throwing.
    for (const auto& name : candidates) {
        std::filesystem::path folder = std::filesystem::path(pocketSphinxModels) / name;
        std::error_code error;
        if (std::filesystem::is_directory(folder / name, error) && std::filesystem::exists(folder / (name + ".lm.bin"), error))
            return String(folder.string());
    }
    if (reason)
        *reason = format("No speech model is installed for %@", { Value(localeIdentifier.isEmpty() ? String("the device language") : localeIdentifier) });
    return {};
}

// The library's free functions take the address of a pointer and null it. In this deleter and the
// four below, that is the operator's own copy, which is why the pointer is taken by value.
struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The file's first audio stream as 16 kHz mono 16-bit samples.
bool decodeSpeechAudio(const std::string& path, std::vector<int16_t>& samples, String* error)
{
    // Sets the message, if one is wanted, and yields false, so that each failing step can leave
    // with a single return while the smart pointers release what was made so far.
    auto fail = [&](const char* text) {
        if (error)
            *error = text;
        return false;
    };
    AVFormatContext* opened = nullptr;
    // On failure the library frees the context itself, so ownership is taken only after this has
    // succeeded.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return fail("The audio file could not be opened.");
    std::unique_ptr<AVFormatContext, FormatContextCloser> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return fail("The audio file could not be read.");
    const AVCodec* codec = nullptr;
    // The library picks the audio stream it ranks best and hands back the decoder for it; the two
    // -1 values leave the choice open.
    int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return fail("The file holds no audio.");
    std::unique_ptr<AVCodecContext, CodecContextFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail("The audio could not be decoded.");
    // Some files give only a channel count. The resampler is set up from a layout, so the usual
    // one for that count is filled in, stereo for two channels.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder->ch_layout, decoder->ch_layout.nb_channels);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* made = nullptr;
    if (swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_S16, speechSampleRate, &decoder->ch_layout, decoder->sample_fmt,
            decoder->sample_rate, 0, nullptr) < 0
        || !made)
        return fail("The audio could not be converted.");
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(made);
    if (swr_init(resampler.get()) < 0)
        return fail("The audio could not be converted.");
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    // Appends one frame to the samples. The vector grows by the library's upper bound and then
    // shrinks to what was really written: 1024 samples at 48000 Hz yield about 341 at 16000 Hz. A
    // null frame flushes what the resampler still holds.
    auto convert = [&](const AVFrame* decoded) {
        int room = swr_get_out_samples(resampler.get(), decoded ? decoded->nb_samples : 0);
        if (room <= 0)
            return;
        size_t start = samples.size();
        samples.resize(start + size_t(room));
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data() + start);
        int made = swr_convert(resampler.get(), &out, room, decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr,
            decoded ? decoded->nb_samples : 0);
        // A failed conversion returns a negative count, which leaves the samples as they were
        // before this frame.
        samples.resize(start + size_t(std::max(made, 0)));
    };
    auto drain = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Emptying the decoder after each packet leaves it room for the next. A packet it refuses
        // is skipped, so damage costs only that stretch of sound.
        if (packet->stream_index == stream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    // The end goes in this order: a null packet makes the decoder release the frames it held back,
    // drain() converts them, and only then is the resampler flushed. Without these steps the last
    // moments of speech would be lost.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    convert(nullptr);
    if (samples.empty())
        return fail("The audio file holds no sound.");
    return true;
}

// Decodes the entire file into memory before recognising it; a minute takes 16000 * 60 = 960000
// samples, about 1.9 MB. The folder must be laid out as modelFolder() checks, since the file names
// are derived from its last component.
bool recognizeFile(const String& path, const String& folder, String& text, String* error)
{
    std::vector<int16_t> samples;
    if (!decodeSpeechAudio(path.utf8(), samples, error))
        return false;
    std::string base = folder.utf8();
    std::string name = std::filesystem::path(base).filename().string();
    // For a folder ending in "en-us" these are en-us/en-us, en-us/en-us.lm.bin and
    // en-us/cmudict-en-us.dict.
    std::string hmm = base + "/" + name;
    std::string lm = base + "/" + name + ".lm.bin";
    std::string dict = base + "/cmudict-" + name + ".dict";
    // The arguments are name and value pairs ended by the null pointer. The log goes to /dev/null,
    // as the library otherwise writes at length to standard error.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict", dict.c_str(),
        "-logfn", "/dev/null", nullptr);
    if (!config) {
        if (error)
            *error = "The speech model could not be read.";
        return false;
    }
    ps_decoder_t* decoder = ps_init(config);
    if (!decoder) {
        cmd_ln_free_r(config);
        if (error)
            *error = "The speech recogniser could not start.";
        return false;
    }
    ps_start_utt(decoder);
    // The last argument says that this block is the whole utterance, not a piece of a longer one.
    ps_process_raw(decoder, samples.data(), samples.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    int32 score = 0;
    // The text belongs to the decoder, so it is copied before ps_free(). Null means that nothing
    // was recognised, which gives an empty text and still counts as success.
    const char* hypothesis = ps_get_hyp(decoder, &score);
    text = String(hypothesis ? hypothesis : "");
    ps_free(decoder);
    cmd_ln_free_r(config);
    return true;
}

} // namespace

} // namespace Orvex

extern "C" __attribute__((visibility("default"))) const Orvex::SpeechModule* orvexSpeechModule()
{
    static const Orvex::SpeechModule module { Orvex::SpeechModule::description.version, Orvex::modelFolder, Orvex::recognizeFile };
    return &module;
}
