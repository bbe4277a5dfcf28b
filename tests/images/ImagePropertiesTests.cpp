/*
 * Writes metadata dictionaries into encoded images and reads them back, for JPEG, PNG and HEIF.
 * One shared dictionary with location, exposure and camera entries serves as input, and one helper
 * checks its location part after each trip. The exiv2 command line tool acts as an independent
 * reader and writer, so that a mistake made alike in both directions would still show. Other tests
 * fix the rule for rewriting: sections missing from the new dictionary vanish, but the orientation
 * stays.
 */
#include "ImageTestSupport.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include <cstdio>
#include <fstream>

using namespace Orvex;
using namespace ImageTest;

namespace {

// Coordinates are given without a sign and the hemisphere stands in its own entry: 33.87 with "S"
// lies south of the equator.
RefPtr<Dictionary> gpsProperties()
{
    auto gps = Dictionary::create({
        { "Latitude", Value(33.87) },
        { "LatitudeRef", "S" },
        { "Longitude", Value(151.21) },
        { "LongitudeRef", "E" },
        { "Altitude", Value(34.5) },
        { "AltitudeRef", Value(int32_t(0)) },
        { "TimeStamp", "07:08:09.00" },
        { "DateStamp", "2024:05:06" },
    });
    auto exif = Dictionary::create({
        { "DateTimeOriginal", "2024:05:06 07:08:09" },
        { "UserComment", "harbour" },
        { "ISOSpeedRatings", Array::create({ Value(int32_t(100)) }) },
        { "ExposureTime", Value(0.008) },
    });
    auto tiff = Dictionary::create({ { "Make", "Orvex" }, { "Model", "Test Camera" } });
    return Dictionary::create({ { "{GPS}", gps }, { "{Exif}", exif }, { "{TIFF}", tiff } });
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, not the
// test that called it.
void expectGPS(const RefPtr<Dictionary>& properties)
{
    ASSERT_TRUE(properties);
    Dictionary* gps = properties->get("{GPS}").asDictionary();
    ASSERT_TRUE(gps);
    // The tolerance leaves room for storing degrees as fractions. Seconds are kept in
    // ten-thousandths, so rounding costs far less than a millionth of a degree.
    EXPECT_NEAR(gps->get("Latitude").doubleValue(), 33.87, 1e-6);
    EXPECT_EQ(gps->get("LatitudeRef"), Value("S"));
    EXPECT_NEAR(gps->get("Longitude").doubleValue(), 151.21, 1e-6);
    EXPECT_EQ(gps->get("LongitudeRef"), Value("E"));
    EXPECT_NEAR(gps->get("Altitude").doubleValue(), 34.5, 1e-9);
    EXPECT_EQ(gps->get("TimeStamp"), Value("07:08:09.00"));
    EXPECT_EQ(gps->get("DateStamp"), Value("2024:05:06"));
    // The input has no such entry, so the writer must have added it.
    EXPECT_TRUE(gps->get("GPSVersion").isArray());
}

} // namespace

TEST(ImageProperties, JPEGWithGPSIsWrittenAndReadBack)
{
    auto jpeg = ImageCodec::encodeJPEG(*solidImage(32, 24, green), 1.0);
    auto written = ImageProperties::write(jpeg->span(), *gpsProperties());
    ASSERT_TRUE(written);
    EXPECT_EQ(ImageCodec::formatOf(written->span()), ImageFormat::JPEG);
    auto properties = ImageProperties::read(written->span());
    expectGPS(properties);
    EXPECT_EQ(properties->get("PixelWidth"), Value(int32_t(32)));
    EXPECT_EQ(properties->get("PixelHeight"), Value(int32_t(24)));
    Dictionary* exif = properties->get("{Exif}").asDictionary();
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->get("DateTimeOriginal"), Value("2024:05:06 07:08:09"));
    EXPECT_EQ(exif->get("UserComment"), Value("harbour"));
    // Written as an array of one number, it reads back as the plain number.
    EXPECT_EQ(exif->get("ISOSpeedRatings"), Value(int32_t(100)));
    EXPECT_NEAR(exif->get("ExposureTime").doubleValue(), 0.008, 1e-9);
    EXPECT_EQ(properties->get("{TIFF}").valueForKey("Make"), Value("Orvex"));
    // The pixels are untouched.
    auto decoded = ImageCodec::decode(written->span());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(near(decoded->bitmap().pixel(5, 5), green, 3));
}

TEST(ImageProperties, GPSIsReadableByTheExiv2Tool)
{
    auto jpeg = ImageCodec::encodeJPEG(*solidImage(16, 16, blue), 1.0);
    auto written = ImageProperties::write(jpeg->span(), *gpsProperties());
    ASSERT_TRUE(written);
    OrvexTest::TemporaryDirectory folder;
    std::string path = (folder.path() / "gps.jpg").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written->bytes()), written->length());
    std::string output = OrvexTest::commandOutput("exiv2 -q -Pkv -g Exif.GPSInfo -g Exif.Image.Make '" + path + "' 2>&1");
    EXPECT_NE(output.find("Exif.GPSInfo.GPSLatitudeRef"), std::string::npos) << output;
    // The trailing space matters: without it the search would also match GPSLatitudeRef.
    EXPECT_NE(output.find("Exif.GPSInfo.GPSLatitude "), std::string::npos) << output;
    // 33.87 degrees are 33 degrees and 52.2 minutes, and the 0.2 minutes are 12 seconds, stored as
    // 120000/10000. In the same way 151.21 gives 151, 12 and 36.
    EXPECT_NE(output.find("33/1 52/1 120000/10000"), std::string::npos) << output;
    EXPECT_NE(output.find("151/1 12/1 360000/10000"), std::string::npos) << output;
    EXPECT_NE(output.find("Exif.Image.Make"), std::string::npos) << output;
    // And what the tool writes, we read.
    std::string edited
        = OrvexTest::commandOutput("exiv2 -q -M'set Exif.GPSInfo.GPSLatitude 48/1 51/1 2400/100' -M'set Exif.GPSInfo.GPSLatitudeRef N' '"
            + path + "' 2>&1 && echo done");
    // The word is printed only if the tool succeeded; otherwise the output holds its error text.
    ASSERT_NE(edited.find("done"), std::string::npos) << edited;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto properties = ImageProperties::read(bytes);
    ASSERT_TRUE(properties);
    EXPECT_NEAR(properties->get("{GPS}").valueForKey("Latitude").doubleValue(), 48 + 51 / 60.0 + 24 / 3600.0, 1e-9);
    EXPECT_EQ(properties->get("{GPS}").valueForKey("LatitudeRef"), Value("N"));
}

TEST(ImageProperties, RewritingReplacesTheSectionsButKeepsOrientation)
{
    auto jpeg = ImageCodec::encodeJPEG(*solidImage(20, 10, red), 1.0);
    auto withGPS = ImageProperties::write(jpeg->span(), *gpsProperties());
    // This second write names no "{TIFF}", so the make and model set by the first are already
    // dropped here.
    auto oriented = ImageProperties::write(withGPS->span(),
        *Dictionary::create({ { "Orientation", Value(int32_t(6)) }, { "{GPS}", gpsProperties()->get("{GPS}") } }));
    // Dropping "{GPS}" removes the location from the file; the orientation stays.
    auto stripped = ImageProperties::write(
        oriented->span(), *Dictionary::create({ { "{Exif}", Dictionary::create({ { "UserComment", "kept" } }) } }));
    ASSERT_TRUE(stripped);
    auto properties = ImageProperties::read(stripped->span());
    EXPECT_FALSE(properties->get("{GPS}"));
    // The last dictionary doesn't mention the orientation either. It is kept because losing it
    // would show the picture turned, while a missing section counts as removed.
    EXPECT_EQ(properties->get("Orientation"), Value(int32_t(6)));
    EXPECT_EQ(properties->get("{Exif}").valueForKey("UserComment"), Value("kept"));
    EXPECT_FALSE(properties->get("{TIFF}").asDictionary()->contains("Make"));
}

TEST(ImageProperties, PNGAndHEIFCarryMetadataGIFComesBackUnchanged)
{
    auto image = solidImage(16, 16, red);
    for (ImageFormat format : { ImageFormat::PNG, ImageFormat::HEIF }) {
        auto encoded = ImageProperties::encode(*image, format, 1.0, *gpsProperties());
        ASSERT_TRUE(encoded);
        EXPECT_EQ(ImageCodec::formatOf(encoded->span()), format);
        expectGPS(ImageProperties::read(encoded->span()));
        EXPECT_TRUE(ImageCodec::decode(encoded->span()));
        // The new dictionary has one section with one entry, so the location written by encode
        // must be gone and the model replaced.
        auto rewritten = ImageProperties::write(
            encoded->span(), *Dictionary::create({ { "{TIFF}", Dictionary::create({ { "Model", "Other" } }) } }));
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(ImageCodec::formatOf(rewritten->span()), format);
        auto properties = ImageProperties::read(rewritten->span());
        EXPECT_FALSE(properties->get("{GPS}"));
        EXPECT_EQ(properties->get("{TIFF}").valueForKey("Model"), Value("Other"));
    }
    auto gif = ImageCodec::encodeGIF(*image);
    auto rewritten = ImageProperties::write(gif->span(), *gpsProperties());
    ASSERT_TRUE(rewritten);
    // Metadata for a GIF is ignored without an error: the call succeeds and returns the same
    // bytes.
    EXPECT_TRUE(rewritten->isEqual(*gif));
    EXPECT_EQ(ImageProperties::read(gif->span())->get("PixelWidth"), Value(int32_t(16)));
}
