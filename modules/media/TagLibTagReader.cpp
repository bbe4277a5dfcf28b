// The audio tags module: the one place that speaks to TagLib (media/MediaTagModule.h).
#include "media/MediaTagModule.h"

#include <algorithm>
#include <attachedpictureframe.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpegfile.h>
#include <oggflacfile.h>
#include <opusfile.h>
#include <popularimeterframe.h>
#include <tpropertymap.h>
#include <vorbisfile.h>
#include <xiphcomment.h>

namespace Orvex::TagLibTagReader {

namespace {

String toString(const TagLib::String& text)
{
    return text.isEmpty() ? String() : String(text.to8Bit(true));
}

// Looks a tag up under TagLib's format-neutral key. A tag can have several values, of which only
// the first is used; a missing one gives an empty string, which the number and date parsers below
// take as 0 and as no date.
String first(const TagLib::PropertyMap& properties, const char* key)
{
    auto found = properties.find(key);
    if (found == properties.end() || found->second.isEmpty())
        return {};
    return toString(found->second.front());
}

// "3/12" and "3" both give 3.
int32_t leadingTagNumber(const String& text)
{
    // atoi stops at the first character that is no digit, so text without a leading number also
    // gives 0.
    return text.isEmpty() ? 0 : std::atoi(text.utf8().c_str());
}

// Accepts a year with optional month and day, which default to 1: "1999" is 1 January 1999. Text
// after the parts it can read is ignored, and a year below 1 or text shorter than four bytes gives
// no date.
std::optional<Date> releaseDate(const String& text)
{
    std::string value = text.utf8();
    int year = 0, month = 1, day = 1;
    if (value.size() < 4 || std::sscanf(value.c_str(), "%4d-%2d-%2d", &year, &month, &day) < 1 || year < 1)
        return std::nullopt;
    std::tm fields {};
    fields.tm_year = year - 1900;
    // Out-of-range parts are pulled into range: "2004-13-40" becomes 31 December 2004. A day too
    // large for its month rolls over in timegm, which counts in UTC, so "2003-02-31" becomes 3
    // March.
    fields.tm_mon = std::clamp(month, 1, 12) - 1;
    fields.tm_mday = std::clamp(day, 1, 31);
    return Date::fromUnixTime(static_cast<double>(::timegm(&fields)));
}

RefPtr<Data> bytes(const TagLib::ByteVector& data)
{
    if (data.isEmpty())
        return nullptr;
    return Data::create(std::vector<uint8_t>(data.begin(), data.end()), false);
}

// The front cover, else the first picture.
template<typename Picture, typename List, typename IsFront, typename DataOf>
RefPtr<Data> pickPicture(const List& pictures, IsFront isFront, DataOf dataOf)
{
    // The first picture with data is kept aside while the search for a front cover goes on;
    // `bytes` gives null for empty data, so an empty picture does not take the place.
    RefPtr<Data> chosen;
    for (const Picture& picture : pictures) {
        if (isFront(picture))
            return bytes(dataOf(picture));
        if (!chosen)
            chosen = bytes(dataOf(picture));
    }
    return chosen;
}

// Used for Ogg Vorbis and Opus files and as the fallback for FLAC, since their comment block can
// carry pictures in FLAC's format.
RefPtr<Data> xiphPicture(TagLib::Ogg::XiphComment* comment)
{
    if (!comment)
        return nullptr;
    return pickPicture<TagLib::FLAC::Picture*>(
        comment->pictureList(), [](auto* picture) { return picture->type() == TagLib::FLAC::Picture::FrontCover; },
        [](auto* picture) { return picture->data(); });
}

} // namespace

// Fills the fields common to the formats first, then asks the concrete file type for artwork,
// podcast marks and ratings. No value means that TagLib found no stream it can measure;
// `isPodcast` must not be null and is false in that case.
std::optional<MediaItem::Fields> read(const String& path, bool* isPodcast)
{
    *isPodcast = false;
    std::string name = path.utf8();
    TagLib::FileRef file(name.c_str(), true, TagLib::AudioProperties::Fast);
    // A file that only has an audio file's name has no stream TagLib can measure.
    if (file.isNull() || !file.file() || !file.file()->isValid() || !file.audioProperties()
        || file.audioProperties()->sampleRate() <= 0)
        return std::nullopt;
    TagLib::PropertyMap properties = file.file()->properties();
    MediaItem::Fields fields;
    fields.title = first(properties, "TITLE");
    fields.albumTitle = first(properties, "ALBUM");
    fields.artist = first(properties, "ARTIST");
    fields.albumArtist = first(properties, "ALBUMARTIST");
    fields.composer = first(properties, "COMPOSER");
    fields.genre = first(properties, "GENRE");
    fields.comments = first(properties, "COMMENT");
    fields.lyrics = first(properties, "LYRICS");
    fields.isCompilation = leadingTagNumber(first(properties, "COMPILATION")) > 0;
    fields.albumTrackNumber = leadingTagNumber(first(properties, "TRACKNUMBER"));
    fields.discNumber = leadingTagNumber(first(properties, "DISCNUMBER"));
    fields.releaseDate = releaseDate(first(properties, "DATE"));
    *isPodcast = properties.contains("PODCAST");
    fields.playbackDuration = file.audioProperties()->lengthInMilliseconds() / 1000.0;

    RefPtr<Data> picture;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file.file())) {
        if (TagLib::ID3v2::Tag* tag = mpeg->ID3v2Tag()) {
            const auto& frames = tag->frameListMap();
            *isPodcast = *isPodcast || frames.contains("PCST");
            if (frames.contains("APIC")) {
                picture = pickPicture<TagLib::ID3v2::Frame*>(
                    frames["APIC"],
                    [](auto* frame) {
                        auto* attached = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                        return attached && attached->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover;
                    },
                    [](auto* frame) {
                        auto* attached = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                        return attached ? attached->picture() : TagLib::ByteVector();
                    });
            }
            if (frames.contains("POPM")) {
                // The frame rates from 0 to 255, and 255 / 51 is 5: 196 gives 3.84 and so 4, while
                // 1 gives 0, which leaves the RATING tag below to decide.
                if (auto* popularity = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frames["POPM"].front()))
                    fields.rating = static_cast<int32_t>(std::lround(popularity->rating() / 51.0));
            }
        }
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file.file())) {
        picture = pickPicture<TagLib::FLAC::Picture*>(
            flac->pictureList(), [](auto* item) { return item->type() == TagLib::FLAC::Picture::FrontCover; },
            [](auto* item) { return item->data(); });
        // FLAC has picture blocks of its own; the comment block is asked only if they yield
        // nothing.
        if (!picture)
            picture = xiphPicture(flac->xiphComment());
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file.file())) {
        picture = xiphPicture(vorbis->tag());
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file.file())) {
        picture = xiphPicture(opus->tag());
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file())) {
        if (TagLib::MP4::Tag* tag = mp4->tag()) {
            *isPodcast = *isPodcast || tag->contains("pcst");
            // Cover art in MP4 carries no front or back type, so the first one is taken.
            if (tag->contains("covr")) {
                auto covers = tag->item("covr").toCoverArtList();
                if (!covers.isEmpty())
                    picture = bytes(covers.front().data());
            }
        }
    }
    if (!fields.rating) {
        // Vorbis comments rate 0-100.
        int32_t rating = leadingTagNumber(first(properties, "RATING"));
        // Values up to 5 are taken as stars already; 80 gives 4, and 150 gives 7.5, rounded to 8
        // and then clamped to 5.
        if (rating > 5)
            rating = static_cast<int32_t>(std::lround(rating / 20.0));
        fields.rating = std::clamp(rating, 0, 5);
    }
    if (picture)
        fields.artwork = MediaItemArtwork::create(std::move(picture));
    return fields;
}

} // namespace Orvex::TagLibTagReader

extern "C" __attribute__((visibility("default"))) const Orvex::MediaTagModule* orvexMediaTagModule()
{
    // The entries are matched by position, and the static table keeps the returned pointer valid
    // while the library is loaded.
    static const Orvex::MediaTagModule module { Orvex::MediaTagModule::description.version,
        Orvex::TagLibTagReader::read };
    return &module;
}
