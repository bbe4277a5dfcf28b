// The video module: the one place that speaks to FFmpeg (video/VideoModule.h).
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodecs.h"
#include "runtime/Value.h"
#include "video/VideoModule.h"
#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Orvex {

namespace {

using VideoEditor::Outcome;
using VideoEditor::Progress;

// Probes, trims, squares and samples videos, decodes sound to PCM and writes AAC, all reached
// through the function table returned at the end. Packets read from an input are either copied
// with new timestamps or sent through a decoder, a conversion and, where a file is written, an
// encoder. An output needs its streams first, then the header, the packets and the trailer. Small
// holder structs free FFmpeg's objects on each return path. Failures leave a sentence in `error`,
// and long operations can be stopped by a progress callback that returns false.
String ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    av_strerror(code, text, sizeof(text));
    return String(text);
}

// The result is false in all cases, so a bool function can report and leave in one statement;
// functions with another result type call this and return their own failure value. `error` may be
// null when no reason is wanted.
bool failWith(String* error, const String& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Closing frees the streams along with the context, so stream pointers taken from it are valid
// only while this holder lives. A null context is accepted.
struct InputFile {
    AVFormatContext* context { nullptr };
    ~InputFile() { avformat_close_input(&context); }
};

// `isOpen` records that startOutput opened the file, so an output that failed earlier is freed
// without closing anything. The file is closed first because the context holds the pointer to it.
struct OutputFile {
    AVFormatContext* context { nullptr };
    bool isOpen { false };
    ~OutputFile()
    {
        if (!context)
            return;
        if (isOpen && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

struct CodecContext {
    AVCodecContext* context { nullptr };
    ~CodecContext() { avcodec_free_context(&context); }
};

struct FrameHolder {
    AVFrame* frame { av_frame_alloc() };
    ~FrameHolder() { av_frame_free(&frame); }
};

struct PacketHolder {
    AVPacket* packet { av_packet_alloc() };
    ~PacketHolder() { av_packet_free(&packet); }
};

struct ScalerHolder {
    SwsContext* scaler { nullptr };
    ~ScalerHolder() { sws_freeContext(scaler); }
};

bool openInput(const String& path, InputFile& input, String* error)
{
    // On failure avformat_open_input frees the context and sets it to null, which leaves the
    // holder nothing to close.
    int status = avformat_open_input(&input.context, path.utf8().c_str(), nullptr, nullptr);
    if (status < 0)
        return failWith(error, "The video cannot be read: " + ffmpegErrorText(status));
    // Some formats have no complete header, so this reads ahead to fill in the sizes, rates and
    // codec parameters used later. Packets read here are buffered and still come out of
    // av_read_frame.
    status = avformat_find_stream_info(input.context, nullptr);
    if (status < 0)
        return failWith(error, "The video cannot be read: " + ffmpegErrorText(status));
    return true;
}

// The input's best video stream; null with the reason when the file cannot be read or holds no video.
AVStream* openVideo(const String& path, InputFile& input, String* error)
{
    if (!openInput(path, input, error))
        return nullptr;
    int index = av_find_best_stream(input.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        failWith(error, "The file holds no video");
        return nullptr;
    }
    return input.context->streams[index];
}

// The container follows the output's extension; QuickTime when the extension names none.
bool openOutput(const String& path, OutputFile& output, String* error)
{
    std::string file = path.utf8();
    // An unknown extension makes this call fail and leaves the context null, so the second attempt
    // names the QuickTime muxer outright. The file itself is opened later, by startOutput.
    if (avformat_alloc_output_context2(&output.context, nullptr, nullptr, file.c_str()) < 0 || !output.context) {
        int status = avformat_alloc_output_context2(&output.context, nullptr, "mov", file.c_str());
        if (status < 0 || !output.context)
            return failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
    }
    return true;
}

// Must come after all streams are added and described, and before the first packet. Writing the
// header may change a stream's time base, which is why packets are later rescaled to the value
// read from the output stream.
bool startOutput(const String& path, OutputFile& output, String* error)
{
    if (!(output.context->oformat->flags & AVFMT_NOFILE)) {
        int status = avio_open(&output.context->pb, path.utf8().c_str(), AVIO_FLAG_WRITE);
        if (status < 0)
            return failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
        output.isOpen = true;
    }
    // Timestamps that fall below zero after a trim are moved so that the earliest is zero. All
    // streams move by the same amount and stay in step.
    output.context->avoid_negative_ts = AVFMT_AVOID_NEG_TS_MAKE_ZERO;
    int status = avformat_write_header(output.context, nullptr);
    if (status < 0)
        return failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
    return true;
}

// Writes the end of the file; the work is then complete.
Outcome finishOutput(OutputFile& output, const Progress& progress, String* error)
{
    int status = av_write_trailer(output.context);
    if (status < 0) {
        failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
        return Outcome::Failed;
    }
    // The file is complete by now, so the callback's answer is ignored and a cancel comes too
    // late.
    if (progress)
        progress(1);
    return Outcome::Written;
}

// Clockwise degrees, a multiple of 90, that the display matrix turns the picture.
int streamRotation(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // The sign is flipped to get clockwise quarters. An angle of -90 gives quarter 1 and the
    // result 90; an angle of 90 gives -1, and ((-1 % 4) + 4) % 4 = 3 makes 270. Adding 4 is needed
    // because % keeps the sign of a negative number.
    long quarter = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}

// At a time base of 1/90000, 180000 ticks are 2 seconds. A missing timestamp becomes NaN, which
// fails comparisons such as < and >=, so callers test for it with isnan first.
double streamSeconds(int64_t timestamp, AVRational timeBase)
{
    return timestamp == AV_NOPTS_VALUE ? NAN : static_cast<double>(timestamp) * av_q2d(timeBase);
}

// The container's duration counts in units of AV_TIME_BASE, the stream's in its own time base;
// both come out as seconds. Unknown gives 0, on which squareVideo and sampleVideoFrames report no
// progress.
double durationOf(const AVFormatContext* context, const AVStream* stream)
{
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        return static_cast<double>(context->duration) / AV_TIME_BASE;
    if (stream && stream->duration != AV_NOPTS_VALUE)
        return streamSeconds(stream->duration, stream->time_base);
    return 0;
}

bool copiesStream(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO || stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// A stream of the output carrying the input stream's packets unchanged, with its side data (the
// display matrix among them).
AVStream* addCopiedStream(AVFormatContext* output, const AVStream* input, String* error)
{
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, input->codecpar) < 0) {
        failWith(error, "The video cannot be written: a stream cannot be copied");
        return nullptr;
    }
    // The tag belongs to the input's container. Zero lets the output's muxer choose its own for
    // the codec, where a foreign tag could make it refuse the stream.
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->time_base;
    // Without this, a clip stored sideways and turned by its display matrix would play on its
    // side. The output stream owns its side data, so the bytes are copied into a new buffer.
    for (int index = 0; index < input->nb_side_data; ++index) {
        const AVPacketSideData& side = input->side_data[index];
        if (uint8_t* copy = av_stream_new_side_data(stream, side.type, side.size))
            memcpy(copy, side.data, side.size);
    }
    return stream;
}

// Width and height are those of the stored picture, before rotation: a 1920 × 1080 stream with
// rotation 90 is shown as 1080 × 1920. On failure `info` is left untouched.
bool probeVideo(const String& path, VideoEditor::VideoInfo& info, String* error)
{
    InputFile input;
    AVStream* stream = openVideo(path, input, error);
    if (!stream)
        return false;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    info.rotation = streamRotation(stream);
    info.duration = durationOf(input.context, stream);
    AVRational rate = av_guess_frame_rate(input.context, stream, nullptr);
    // A zero denominator would divide by zero, so such a rate is given as 0.
    info.framesPerSecond = rate.den ? av_q2d(rate) : 0;
    info.hasAudio = av_find_best_stream(input.context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    return true;
}

// Cuts without decoding: packets are copied and only their timestamps change, so no quality is
// lost, but the result can begin only at a key frame. With key frames every 2 seconds and a start
// of 2.5, it begins at 2.0.
Outcome trimVideo(const String& inputPath, const String& outputPath, double start, double end, const Progress& progress, String* error)
{
    // Written as a negation so that a NaN at either end is refused too.
    if (!(end > start) || start < 0) {
        failWith(error, "The span to keep is empty");
        return Outcome::Failed;
    }
    InputFile input;
    if (!openInput(inputPath, input, error))
        return Outcome::Failed;
    int videoIndex = av_find_best_stream(input.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    double duration = durationOf(input.context, videoIndex >= 0 ? input.context->streams[videoIndex] : nullptr);
    if (start >= duration) {
        failWith(error, "The span to keep starts past the end of the video");
        return Outcome::Failed;
    }
    // An end past the video is allowed and pulled back. As `start` lies before the duration, the
    // span stays above zero and can divide the progress.
    end = std::min(end, duration);

    OutputFile output;
    if (!openOutput(outputPath, output, error))
        return Outcome::Failed;
    // Output stream index for each input stream, or -1 for one left out. Dropped streams shift the
    // later ones: video, subtitles and sound map to 0, -1 and 1.
    std::vector<int> mapped(input.context->nb_streams, -1);
    for (unsigned index = 0; index < input.context->nb_streams; ++index) {
        AVStream* stream = input.context->streams[index];
        if (!copiesStream(stream))
            continue;
        if (!addCopiedStream(output.context, stream, error))
            return Outcome::Failed;
        mapped[index] = static_cast<int>(output.context->nb_streams) - 1;
    }
    if (!startOutput(outputPath, output, error))
        return Outcome::Failed;
    if (start > 0) {
        // With stream -1 the target is in units of AV_TIME_BASE, so 2.5 seconds becomes 2500000.
        // The backward flag asks for a key frame at or before it; landing later would lose
        // pictures the caller wants.
        int status = av_seek_frame(input.context, -1, static_cast<int64_t>(start * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        if (status < 0) {
            failWith(error, "The video cannot be read: " + ffmpegErrorText(status));
            return Outcome::Failed;
        }
    }

    // Every stream starts at the first key frame of the video (the seek's), which becomes the new zero.
    PacketHolder packet;
    double origin = NAN;
    // Streams are interleaved, so one can pass `end` while another still has packets to come. Each
    // is closed separately.
    std::vector<bool> ended(input.context->nb_streams, false);
    size_t written = 0;
    while (av_read_frame(input.context, packet.packet) >= 0) {
        // Empties the packet at the end of each pass, including those left by `continue`, so that
        // its data is not leaked when the next one is read.
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.packet, av_packet_unref);
        int index = packet.packet->stream_index;
        if (index < 0 || static_cast<unsigned>(index) >= mapped.size() || mapped[index] < 0 || ended[index])
            continue;
        AVStream* in = input.context->streams[index];
        double time = streamSeconds(packet.packet->pts, in->time_base);
        // Packets arrive in decoding order, where presentation times can jump back and forth when
        // frames are reordered. The decoding time is therefore what `end` is compared with, and
        // the presentation time stands in when it is missing.
        double decodeTime = streamSeconds(packet.packet->dts != AV_NOPTS_VALUE ? packet.packet->dts : packet.packet->pts, in->time_base);
        // Until the origin is known, everything but a key frame of the chosen video is dropped,
        // sound included, since a decoder cannot start on another picture. A file without video
        // takes its first copied packet as the origin.
        if (std::isnan(origin)) {
            bool keyVideo = index == videoIndex && (packet.packet->flags & AV_PKT_FLAG_KEY);
            if (videoIndex >= 0 && !keyVideo)
                continue;
            origin = std::isnan(time) ? start : time;
        }
        // A packet at or past `end` closes its stream for good. Streams that are not copied count
        // as closed in the check; otherwise they would keep the loop reading to the end of the
        // file.
        if (!std::isnan(decodeTime) && decodeTime >= end) {
            ended[index] = true;
            bool all = true;
            for (size_t each = 0; each < mapped.size(); ++each)
                all = all && (mapped[each] < 0 || ended[each]);
            if (all)
                break;
            continue;
        }
        // Sound from before the first picture would get a negative time and, once the muxer moves
        // the earliest time to zero, delay the picture. The chosen video is exempt from this test.
        if (!std::isnan(time) && time < origin && index != videoIndex)
            continue;
        // The origin in this stream's own ticks: 2.0 seconds is 180000 at 1/90000 for a video and
        // 96000 at 1/48000 for its sound. Both move back by the same time and stay in step.
        int64_t shift = static_cast<int64_t>(std::llround(origin / av_q2d(in->time_base)));
        if (packet.packet->pts != AV_NOPTS_VALUE)
            packet.packet->pts -= shift;
        if (packet.packet->dts != AV_NOPTS_VALUE)
            packet.packet->dts -= shift;
        AVStream* out = output.context->streams[mapped[index]];
        av_packet_rescale_ts(packet.packet, in->time_base, out->time_base);
        packet.packet->stream_index = mapped[index];
        packet.packet->pos = -1;
        // av_interleaved_write_frame takes over the packet's data, so the guard lets go of it
        // first.
        unref.release();
        int status = av_interleaved_write_frame(output.context, packet.packet);
        if (status < 0) {
            failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
            return Outcome::Failed;
        }
        ++written;
        // Only the chosen video drives the progress. Packets between the key frame and `start`
        // give a negative fraction, clamped to 0; for a span of 2.5 to 7.5, a decoding time of 5.0
        // gives 0.5. On a cancel the partial file is removed and no trailer is written.
        if (progress && index == videoIndex && !std::isnan(decodeTime) && !progress(std::clamp((decodeTime - start) / (end - start), 0.0, 1.0))) {
            std::remove(outputPath.utf8().c_str());
            return Outcome::Cancelled;
        }
    }
    if (!written) {
        failWith(error, "The span to keep holds nothing of the video");
        return Outcome::Failed;
    }
    return finishOutput(output, progress, error);
}

// Used for sound as well as pictures. The stream's parameters, with any codec headers among them,
// are copied in before avcodec_open2, which reads them.
bool openDecoder(const AVStream* stream, CodecContext& decoder, String* error)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return failWith(error, "The video's picture is in a format that cannot be decoded");
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context || avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0)
        return failWith(error, "The video's picture cannot be decoded");
    decoder.context->pkt_timebase = stream->time_base;
    // Zero lets FFmpeg choose the number of threads. Threaded decoding can hold back several
    // frames, one more reason to drain the decoder at the end.
    decoder.context->thread_count = 0;
    int status = avcodec_open2(decoder.context, codec, nullptr);
    if (status < 0)
        return failWith(error, "The video's picture cannot be decoded: " + ffmpegErrorText(status));
    return true;
}

// Copies the n × n square at (left, top) of one plane into the destination, turned clockwise.
void copySquareTurned(const uint8_t* source, int sourceStride, int left, int top, int n, uint8_t* destination,
    int destinationStride, int rotation)
{
    // Goes through the destination and looks up the source of each pixel, so each is written
    // exactly once. At 90 with n = 4, the top right pixel (3, 0) reads source (0, 0): the top left
    // corner has moved clockwise. A sample is one byte, and the two buffers must not overlap.
    for (int y = 0; y < n; ++y) {
        uint8_t* row = destination + static_cast<ptrdiff_t>(y) * destinationStride;
        for (int x = 0; x < n; ++x) {
            int sx = x;
            int sy = y;
            switch (rotation) {
            case 90:
                sx = y;
                sy = n - 1 - x;
                break;
            case 180:
                sx = n - 1 - x;
                sy = n - 1 - y;
                break;
            case 270:
                sx = n - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            row[x] = source[static_cast<ptrdiff_t>(top + sy) * sourceStride + left + sx];
        }
    }
}

// Runs the frames (null to flush) through the encoder and writes what it gives.
bool encodeAndWrite(AVCodecContext* encoder, AVFrame* frame, AVFormatContext* output, AVStream* stream, String* error)
{
    // Each call empties the encoder of finished packets, so it has room for the next frame.
    // Sending null begins the flush, after which the encoder takes no more frames.
    int status = avcodec_send_frame(encoder, frame);
    if (status < 0 && status != AVERROR_EOF)
        return failWith(error, "The video cannot be encoded: " + ffmpegErrorText(status));
    PacketHolder packet;
    while ((status = avcodec_receive_packet(encoder, packet.packet)) >= 0) {
        // The encoder counts in its own time base and the muxer may have settled on another: 30
        // ticks at 1/30 become 90000 at 1/90000.
        av_packet_rescale_ts(packet.packet, encoder->time_base, stream->time_base);
        packet.packet->stream_index = stream->index;
        status = av_interleaved_write_frame(output, packet.packet);
        if (status < 0)
            return failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
    }
    // EAGAIN means the encoder wants another frame and EOF that the flush is complete; both end
    // the loop normally.
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF)
        return failWith(error, "The video cannot be encoded: " + ffmpegErrorText(status));
    return true;
}

const AVCodec* squareEncoder()
{
    if (const AVCodec* codec = avcodec_find_encoder_by_name("libx264"))
        return codec;
    if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264))
        return codec;
    return avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

// Decodes the video, cuts out the centred square, turns it upright and encodes it again, while the
// sound is copied as it is. The rotation ends up in the pixels, so the new stream is given no
// display matrix; with one, players would turn the picture a second time.
Outcome squareVideo(const String& inputPath, const String& outputPath, const Progress& progress, String* error)
{
    InputFile input;
    AVStream* videoStream = openVideo(inputPath, input, error);
    if (!videoStream)
        return Outcome::Failed;
    int videoIndex = videoStream->index;
    CodecContext decoder;
    if (!openDecoder(videoStream, decoder, error))
        return Outcome::Failed;
    int width = videoStream->codecpar->width;
    int height = videoStream->codecpar->height;
    // 4:2:0 pictures keep colour at half the width and height, so the side has to be even: 1081
    // becomes 1080. A picture only one pixel wide gives 0 and is refused.
    int side = std::min(width, height) & ~1;
    if (side < 2) {
        failWith(error, "The video's picture is empty");
        return Outcome::Failed;
    }
    // The corner is kept even so that its half falls on a whole colour sample. For 1082 × 720 the
    // side is 720 and the left edge 181, rounded down to 180, with colour starting at 90.
    int left = ((width - side) / 2) & ~1;
    int top = ((height - side) / 2) & ~1;
    int rotation = streamRotation(videoStream);
    double duration = durationOf(input.context, videoStream);

    OutputFile output;
    if (!openOutput(outputPath, output, error))
        return Outcome::Failed;
    const AVCodec* codec = squareEncoder();
    if (!codec) {
        failWith(error, "No H.264 or MPEG-4 encoder is installed");
        return Outcome::Failed;
    }
    CodecContext encoder;
    encoder.context = avcodec_alloc_context3(codec);
    AVRational rate = av_guess_frame_rate(input.context, videoStream, nullptr);
    if (!rate.num || !rate.den)
        rate = { 30, 1 };
    encoder.context->width = side;
    encoder.context->height = side;
    encoder.context->pix_fmt = AV_PIX_FMT_YUV420P;
    // Sharing the input stream's time base lets decoded timestamps go to the encoder unchanged, so
    // uneven frame spacing is kept.
    encoder.context->time_base = videoStream->time_base;
    encoder.context->framerate = rate;
    encoder.context->sample_aspect_ratio = { 1, 1 };
    // Containers such as MP4 store the codec's headers once instead of inside the stream. The flag
    // has to be set before avcodec_open2, which prepares them.
    if (output.context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // An encoder without an option of this name returns an error, which is ignored, so the call
    // does no harm with a fallback encoder.
    av_opt_set(encoder.context->priv_data, "crf", "18", 0);
    av_opt_set(encoder.context->priv_data, "preset", "fast", 0);
    int status = avcodec_open2(encoder.context, codec, nullptr);
    if (status < 0) {
        failWith(error, "The video cannot be encoded: " + ffmpegErrorText(status));
        return Outcome::Failed;
    }
    std::vector<int> mapped(input.context->nb_streams, -1);
    AVStream* squareStream = nullptr;
    for (unsigned index = 0; index < input.context->nb_streams; ++index) {
        AVStream* stream = input.context->streams[index];
        // Only the chosen video is encoded anew and only sound is copied. Other streams, a second
        // video among them, keep -1 and their packets are passed over in the reading loop.
        if (static_cast<int>(index) == videoIndex) {
            squareStream = avformat_new_stream(output.context, nullptr);
            // Taken from the opened encoder, because the codec headers exist only after
            // avcodec_open2.
            if (!squareStream || avcodec_parameters_from_context(squareStream->codecpar, encoder.context) < 0) {
                failWith(error, "The video cannot be written: the picture's stream cannot be made");
                return Outcome::Failed;
            }
            squareStream->time_base = encoder.context->time_base;
            squareStream->avg_frame_rate = rate;
            mapped[index] = squareStream->index;
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            AVStream* copied = addCopiedStream(output.context, stream, error);
            if (!copied)
                return Outcome::Failed;
            mapped[index] = copied->index;
        }
    }
    if (!startOutput(outputPath, output, error))
        return Outcome::Failed;

    FrameHolder decoded;
    FrameHolder planar;
    FrameHolder square;
    square.frame->format = AV_PIX_FMT_YUV420P;
    square.frame->width = side;
    square.frame->height = side;
    if (av_frame_get_buffer(square.frame, 0) < 0) {
        failWith(error, "Out of memory for the video's frames");
        return Outcome::Failed;
    }
    ScalerHolder converter;
    bool cancelled = false;
    // Takes all frames the decoder has ready through scaling, cropping, turning and encoding. True
    // means that nothing failed, which includes a cancel, so callers look at `cancelled` as well.
    auto takeFrames = [&]() -> bool {
        while (true) {
            int received = avcodec_receive_frame(decoder.context, decoded.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return failWith(error, "The video's picture cannot be decoded: " + ffmpegErrorText(received));
            const AVFrame* source = decoded.frame;
            // The square and its crop are made for the stream's size; a frame of another size (clips of two
            // resolutions joined) or of another pixel format is first scaled to that size.
            bool planarOfTheSize = (decoded.frame->format == AV_PIX_FMT_YUV420P || decoded.frame->format == AV_PIX_FMT_YUVJ420P)
                && decoded.frame->width == width && decoded.frame->height == height;
            if (!planarOfTheSize) {
                if (decoded.frame->width < 1 || decoded.frame->height < 1)
                    return failWith(error, "The video's picture cannot be converted");
                // Gives back the same context while the sizes and format stay the same, and
                // otherwise frees it and makes another. The result therefore has to go back into
                // the holder.
                converter.scaler = sws_getCachedContext(converter.scaler, decoded.frame->width, decoded.frame->height,
                    static_cast<AVPixelFormat>(decoded.frame->format), width, height, AV_PIX_FMT_YUV420P,
                    SWS_BILINEAR, nullptr, nullptr, nullptr);
                // Allocated on first use and then kept, since its size and format never change; a
                // video already in planar 4:2:0 of the right size does without it.
                if (!planar.frame->data[0]) {
                    planar.frame->format = AV_PIX_FMT_YUV420P;
                    planar.frame->width = width;
                    planar.frame->height = height;
                    if (av_frame_get_buffer(planar.frame, 0) < 0)
                        return failWith(error, "Out of memory for the video's frames");
                }
                if (!converter.scaler)
                    return failWith(error, "The video's picture cannot be converted");
                sws_scale(converter.scaler, decoded.frame->data, decoded.frame->linesize, 0, decoded.frame->height, planar.frame->data,
                    planar.frame->linesize);
                source = planar.frame;
            }
            // The encoder may still hold the buffer of the previous picture. This gives the frame
            // another buffer in that case; writing into the shared one would alter pictures not
            // yet encoded.
            if (av_frame_make_writable(square.frame) < 0)
                return failWith(error, "Out of memory for the video's frames");
            copySquareTurned(source->data[0], source->linesize[0], left, top, side, square.frame->data[0], square.frame->linesize[0], rotation);
            // The colour planes are half as wide and high, so corner and side are halved: a square
            // of 720 at left 180 is one of 360 at left 90.
            for (int plane = 1; plane < 3; ++plane) {
                copySquareTurned(source->data[plane], source->linesize[plane], left / 2, top / 2, side / 2, square.frame->data[plane],
                    square.frame->linesize[plane], rotation);
            }
            // The decoder's best estimate is used because a frame's own timestamp may be missing.
            // It is read before av_frame_unref, which resets the frame's fields.
            square.frame->pts = decoded.frame->best_effort_timestamp;
            double time = streamSeconds(decoded.frame->best_effort_timestamp, videoStream->time_base);
            av_frame_unref(decoded.frame);
            if (!encodeAndWrite(encoder.context, square.frame, output.context, squareStream, error))
                return false;
            if (progress && duration > 0 && !std::isnan(time) && !progress(std::clamp(time / duration, 0.0, 1.0))) {
                cancelled = true;
                return true;
            }
        }
    };

    PacketHolder packet;
    while (!cancelled && av_read_frame(input.context, packet.packet) >= 0) {
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.packet, av_packet_unref);
        int index = packet.packet->stream_index;
        if (index == videoIndex) {
            status = avcodec_send_packet(decoder.context, packet.packet);
            if (status < 0 && status != AVERROR(EAGAIN)) {
                failWith(error, "The video's picture cannot be decoded: " + ffmpegErrorText(status));
                return Outcome::Failed;
            }
            if (!takeFrames())
                return Outcome::Failed;
        } else if (index >= 0 && static_cast<unsigned>(index) < mapped.size() && mapped[index] >= 0) {
            AVStream* out = output.context->streams[mapped[index]];
            // Sound keeps its original times, as the pictures do, and is only converted to the
            // output's time base. No origin is subtracted, unlike in trimVideo.
            av_packet_rescale_ts(packet.packet, input.context->streams[index]->time_base, out->time_base);
            packet.packet->stream_index = mapped[index];
            packet.packet->pos = -1;
            unref.release();
            status = av_interleaved_write_frame(output.context, packet.packet);
            if (status < 0) {
                failWith(error, "The video cannot be written: " + ffmpegErrorText(status));
                return Outcome::Failed;
            }
        }
    }
    if (cancelled) {
        std::remove(outputPath.utf8().c_str());
        return Outcome::Cancelled;
    }
    // Null starts the drain, in which the decoder gives out frames held for reordering or by its
    // threads. The encoder is flushed only after those have reached it; the other order would lose
    // the last pictures.
    avcodec_send_packet(decoder.context, nullptr);
    if (!takeFrames() || !encodeAndWrite(encoder.context, nullptr, output.context, squareStream, error))
        return Outcome::Failed;
    // Draining reports progress too, so a cancel can still arrive after the reading loop.
    if (cancelled) {
        std::remove(outputPath.utf8().c_str());
        return Outcome::Cancelled;
    }
    return finishOutput(output, progress, error);
}

// One sampled frame as an upright bitmap of the given (displayed) size.
RefPtr<Image> uprightImage(const AVFrame* frame, int rotation, int width, int height, ScalerHolder& scaler)
{
    // The size asked for is that of the turned picture, but scaling comes before the turn, so a
    // quarter turn swaps the sides: 1080 × 1920 at rotation 90 is scaled to 1920 × 1080 and then
    // turned.
    bool turned = rotation == 90 || rotation == 270;
    int scaledWidth = turned ? height : width;
    int scaledHeight = turned ? width : height;
    scaler.scaler = sws_getCachedContext(scaler.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        scaledWidth, scaledHeight, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler.scaler)
        return nullptr;
    RefPtr<Bitmap> scaled = Bitmap::create(scaledWidth, scaledHeight);
    if (!scaled)
        return nullptr;
    uint8_t* planes[4] = { scaled->data(), nullptr, nullptr, nullptr };
    int strides[4] = { static_cast<int>(scaled->bytesPerRow()), 0, 0, 0 };
    sws_scale(scaler.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    // Sets the top byte, the alpha, of each pixel to 255, so the image is opaque whatever the
    // conversion left there.
    for (int y = 0; y < scaledHeight; ++y) {
        uint32_t* row = scaled->row(y);
        for (int x = 0; x < scaledWidth; ++x)
            row[x] |= 0xff000000u;
    }
    // The EXIF orientation that shows the stored picture turned clockwise by the rotation.
    int orientation = rotation == 90 ? 6 : rotation == 180 ? 3 : rotation == 270 ? 8 : 1;
    return Image::create(ImageCodecs::applyOrientation(std::move(scaled), orientation));
}

// Decodes the video from the beginning without seeking and hands out an upright image when the
// next sample time is reached. `frame` also gets a running number from 0. False from it or from
// `progress` ends the work early, which is not a failure.
bool sampleVideoFrames(const String& inputPath, double framesPerSecond, int maxSide, const std::function<bool(RefPtr<Image>, size_t)>& frame,
    const Progress& progress, String* error)
{
    if (!(framesPerSecond > 0))
        return failWith(error, "The frame rate of the samples must be positive");
    InputFile input;
    AVStream* stream = openVideo(inputPath, input, error);
    if (!stream)
        return false;
    int videoIndex = stream->index;
    CodecContext decoder;
    if (!openDecoder(stream, decoder, error))
        return false;
    int rotation = streamRotation(stream);
    bool turned = rotation == 90 || rotation == 270;
    int width = turned ? stream->codecpar->height : stream->codecpar->width;
    int height = turned ? stream->codecpar->width : stream->codecpar->height;
    // Only shrinks, and a limit of 0 or less means none. 1920 × 1080 with a limit of 640 becomes
    // 640 × 360; the lower bound of 1 keeps a very narrow picture from rounding to nothing.
    if (maxSide > 0 && std::max(width, height) > maxSide) {
        double scale = static_cast<double>(maxSide) / std::max(width, height);
        width = std::max(1, static_cast<int>(std::lround(width * scale)));
        height = std::max(1, static_cast<int>(std::lround(height * scale)));
    }
    double duration = durationOf(input.context, stream);
    // A stream may start at a time other than zero. Sample times are counted from its start, so
    // that the first picture serves the first sample.
    double origin = stream->start_time != AV_NOPTS_VALUE ? streamSeconds(stream->start_time, stream->time_base) : 0;
    double interval = 1.0 / framesPerSecond;
    double next = 0;
    size_t count = 0;
    bool stopped = false;
    ScalerHolder scaler;
    FrameHolder decoded;
    auto takeFrames = [&]() -> bool {
        while (!stopped) {
            int received = avcodec_receive_frame(decoder.context, decoded.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return failWith(error, "The video's picture cannot be decoded: " + ffmpegErrorText(received));
            double time = streamSeconds(decoded.frame->best_effort_timestamp, stream->time_base) - origin;
            // A frame stands for the span until the next one, so it serves every sample time it reaches.
            if (std::isnan(time) || time + interval / 1000 >= next) {
                RefPtr<Image> image = uprightImage(decoded.frame, rotation, width, height, scaler);
                if (!image) {
                    av_frame_unref(decoded.frame);
                    return failWith(error, "The video's frames cannot be converted");
                }
                if (!frame(image, count++))
                    stopped = true;
                // Passes all sample times this frame has reached, so one frame is handed out once
                // at most. At 4 samples a second, a frame at 0 sets `next` to 0.25, and one at 1.0
                // moves it to 1.25. The thousandth of an interval absorbs rounding: a frame at
                // 0.4999 still serves 0.5.
                while (!std::isnan(time) && next <= time + interval / 1000)
                    next += interval;
                // A frame without a time is handed out regardless and counts as one interval.
                if (std::isnan(time))
                    next += interval;
            }
            av_frame_unref(decoded.frame);
            if (progress && duration > 0 && !std::isnan(time) && !progress(std::clamp(time / duration, 0.0, 1.0)))
                stopped = true;
        }
        return true;
    };
    PacketHolder packet;
    while (!stopped && av_read_frame(input.context, packet.packet) >= 0) {
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.packet, av_packet_unref);
        if (packet.packet->stream_index != videoIndex)
            continue;
        int status = avcodec_send_packet(decoder.context, packet.packet);
        if (status < 0 && status != AVERROR(EAGAIN))
            return failWith(error, "The video's picture cannot be decoded: " + ffmpegErrorText(status));
        if (!takeFrames())
            return false;
    }
    // After a stop no more frames are wanted, so the decoder is drained only when the file was
    // read to its end.
    if (!stopped) {
        avcodec_send_packet(decoder.context, nullptr);
        if (!takeFrames())
            return false;
    }
    if (!count)
        return failWith(error, "The video has no frames");
    return true;
}

struct ResamplerHolder {
    SwrContext* resampler { nullptr };
    ~ResamplerHolder() { swr_free(&resampler); }
};

// Decodes the best sound stream into interleaved 16-bit samples at the rate and channel count
// asked for. `samples` is emptied only once the decoder and converter are ready; a later failure
// can leave part of the sound in it.
bool decodeAudioFile(const String& path, int sampleRate, int channels, std::vector<int16_t>& samples, String* error)
{
    InputFile input;
    if (!openInput(path, input, error))
        return false;
    int index = av_find_best_stream(input.context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return failWith(error, "The file holds no sound");
    AVStream* stream = input.context->streams[index];
    CodecContext decoder;
    if (!openDecoder(stream, decoder, error))
        return false;
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, channels);
    ResamplerHolder converter;
    int status = swr_alloc_set_opts2(&converter.resampler, &layout, AV_SAMPLE_FMT_S16, sampleRate, &decoder.context->ch_layout,
        decoder.context->sample_fmt, decoder.context->sample_rate, 0, nullptr);
    if (status < 0 || swr_init(converter.resampler) < 0)
        return failWith(error, "The sound cannot be converted");
    samples.clear();
    FrameHolder decoded;
    auto convert = [&](const uint8_t** data, int count) -> bool {
        // An upper bound that counts what the resampler still holds. The vector grows to it and is
        // then cut to what was made: with 2 channels, room for 600 and 512 made, it grows by 1200
        // values and ends up 1024 longer.
        int room = swr_get_out_samples(converter.resampler, count);
        if (room < 0)
            return failWith(error, "The sound cannot be converted");
        size_t at = samples.size();
        samples.resize(at + static_cast<size_t>(room) * static_cast<size_t>(channels));
        // Taken after the resize, which may move the storage; for the same reason `at` is an index
        // and not a pointer.
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data() + at);
        int made = swr_convert(converter.resampler, &out, room, data, count);
        if (made < 0)
            return failWith(error, "The sound cannot be converted");
        samples.resize(at + static_cast<size_t>(made) * static_cast<size_t>(channels));
        return true;
    };
    auto takeFrames = [&]() -> bool {
        while (true) {
            int received = avcodec_receive_frame(decoder.context, decoded.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return failWith(error, "The sound cannot be decoded: " + ffmpegErrorText(received));
            // Planar sound has one pointer per channel, and extended_data holds them all, where
            // `data` stops at eight.
            bool converted = convert(const_cast<const uint8_t**>(decoded.frame->extended_data), decoded.frame->nb_samples);
            av_frame_unref(decoded.frame);
            if (!converted)
                return false;
        }
    };
    PacketHolder packet;
    while (av_read_frame(input.context, packet.packet) >= 0) {
        std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.packet, av_packet_unref);
        if (packet.packet->stream_index != index)
            continue;
        // A packet the decoder refuses is skipped, so one damaged spot does not cost the whole
        // sound. The video functions fail at this point instead.
        if (avcodec_send_packet(decoder.context, packet.packet) < 0)
            continue;
        if (!takeFrames())
            return false;
    }
    avcodec_send_packet(decoder.context, nullptr);
    // Two drains in order: first the frames the decoder held back, then, with null input, the
    // samples left in the resampler. Without the second the very end of the sound would be cut
    // off.
    if (!takeFrames() || !convert(nullptr, 0))
        return false;
    return true;
}

bool writeAACFile(const String& outputPath, std::span<const int16_t> samples, int sampleRate, int channels, int bitRate, String* error)
{
    if (channels < 1 || sampleRate < 1)
        return failWith(error, "The recording's format is not valid");
    OutputFile output;
    if (!openOutput(outputPath, output, error))
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return failWith(error, "No AAC encoder is installed");
    CodecContext encoder;
    encoder.context = avcodec_alloc_context3(codec);
    // FFmpeg's own AAC encoder takes planar floats, hence the conversion in the loop below.
    encoder.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder.context->sample_rate = sampleRate;
    av_channel_layout_default(&encoder.context->ch_layout, channels);
    encoder.context->bit_rate = bitRate;
    encoder.context->time_base = { 1, sampleRate };
    if (output.context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(encoder.context, codec, nullptr);
    if (status < 0)
        return failWith(error, "The recording cannot be encoded: " + ffmpegErrorText(status));
    AVStream* stream = avformat_new_stream(output.context, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.context) < 0)
        return failWith(error, "The recording cannot be written");
    stream->time_base = encoder.context->time_base;
    if (!startOutput(outputPath, output, error))
        return false;
    // A frame here is one sample for each channel, so an incomplete one at the end is left out:
    // 2049 values in 2 channels make 1024 frames.
    size_t frames = samples.size() / static_cast<size_t>(channels);
    // The encoder's frame length is known only once it is open, and 1024 is used if it names none.
    // Only the last chunk may be shorter: 2500 frames go out as 1024, 1024 and 452.
    size_t frameSize = encoder.context->frame_size > 0 ? static_cast<size_t>(encoder.context->frame_size) : 1024;
    FrameHolder chunk;
    for (size_t done = 0; done < frames; done += frameSize) {
        size_t count = std::min(frameSize, frames - done);
        // The encoder may still refer to the previous chunk, so each one gets a new buffer. The
        // unref also clears the format, length and layout, which must be set again before the
        // buffer is allocated from them.
        av_frame_unref(chunk.frame);
        chunk.frame->format = AV_SAMPLE_FMT_FLTP;
        chunk.frame->nb_samples = static_cast<int>(count);
        chunk.frame->sample_rate = sampleRate;
        av_channel_layout_copy(&chunk.frame->ch_layout, &encoder.context->ch_layout);
        if (av_frame_get_buffer(chunk.frame, 0) < 0)
            return failWith(error, "Out of memory for the recording");
        for (int channel = 0; channel < channels; ++channel) {
            // Each channel gets its own plane: channel 1 of a stereo recording reads values 1, 3,
            // 5 and so on. Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
            auto* plane = reinterpret_cast<float*>(chunk.frame->data[channel]);
            for (size_t index = 0; index < count; ++index)
                plane[index] = static_cast<float>(samples[(done + index) * static_cast<size_t>(channels) + static_cast<size_t>(channel)]) / 32768.0f;
        }
        // With a time base of one sample, the timestamp is the number of frames sent before: 0,
        // 1024, 2048.
        chunk.frame->pts = static_cast<int64_t>(done);
        if (!encodeAndWrite(encoder.context, chunk.frame, output.context, stream, error))
            return false;
    }
    // The encoder lags behind its input, so its remaining packets are fetched before the trailer
    // closes the file.
    if (!encodeAndWrite(encoder.context, nullptr, output.context, stream, error))
        return false;
    status = av_write_trailer(output.context);
    if (status < 0)
        return failWith(error, "The recording cannot be written: " + ffmpegErrorText(status));
    return true;
}

} // namespace

} // namespace Orvex

// C linkage and default visibility let a loader find this by its plain name. The table is built
// once, on the first call, and lives as long as the module; its functions are given by position,
// so their order must match the members of VideoModule.
extern "C" __attribute__((visibility("default"))) const Orvex::VideoModule* orvexVideoModule()
{
    // Applies to FFmpeg in the whole process and silences its own output; reasons for a failure
    // travel through `error` instead.
    av_log_set_level(AV_LOG_QUIET);
    static const Orvex::VideoModule module { Orvex::VideoModule::description.version, Orvex::probeVideo, Orvex::trimVideo,
        Orvex::squareVideo, Orvex::sampleVideoFrames, Orvex::decodeAudioFile, Orvex::writeAACFile };
    return &module;
}
