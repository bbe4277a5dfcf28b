// The image metadata module: the one place that speaks to exiv2 (image/MetadataModule.h).
#include "image/MetadataModule.h"

#include "image/ImageCodecs.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// The metadata library still hands out std::auto_ptr; its headers stay in this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace Orvex::Exiv2Metadata {

namespace {

// Translates image metadata between exiv2's tag lists and property dictionaries with the sections
// "{TIFF}", "{Exif}", "{GPS}" and "{IPTC}". Reading starts in addMetadata, which hands the decoded
// tags to addExif and addIptc. Writing starts in exifBlock for a bare Exif block or in rewrite for
// a whole image, and both build their tags through exifFor. These three entry points are published
// in one function table; they run initializeLibrary first and turn exiv2's exceptions into missing
// properties, an empty block or a null result.
void initializeLibrary()
{
    static std::once_flag once;
    // The XMP parser's setup is not thread safe, so concurrent first calls must wait here until
    // one of them has finished it. Muting the log keeps exiv2's warnings about odd files off the
    // error stream.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Keys of the platform's "{Exif}" and "{GPS}" sections that differ from the Exif tag names.
struct Rename {
    const char* platform;
    const char* tag;
};
// Read in both directions: platformKey goes from tag to platform and tagName goes back. One row
// therefore changes reading and writing together, and a name may stand just once in its column.
constexpr Rename exifRenames[] = {
    { "FocalLenIn35mmFilm", "FocalLengthIn35mmFilm" },
    { "SubsecTime", "SubSecTime" },
    { "SubsecTimeOriginal", "SubSecTimeOriginal" },
    { "SubsecTimeDigitized", "SubSecTimeDigitized" },
    { "FlashPixVersion", "FlashpixVersion" },
};
// Just the names that adding or removing the "GPS" prefix would get wrong: GPSVersionID would
// otherwise come out as "VersionID".
constexpr Rename gpsRenames[] = {
    { "GPSVersion", "GPSVersionID" },
    { "Differental", "GPSDifferential" },
};

// Turns an exiv2 tag name into the dictionary key for its section: "GPSLatitude" in GPSInfo
// becomes "Latitude", "SubSecTime" in Photo becomes "SubsecTime", and a tag of another group keeps
// its name.
std::string platformKey(const std::string& group, const std::string& tag)
{
    if (group == "Photo") {
        for (const auto& rename : exifRenames) {
            if (tag == rename.tag)
                return rename.platform;
        }
        return tag;
    }
    if (group == "GPSInfo") {
        for (const auto& rename : gpsRenames) {
            if (tag == rename.tag)
                return rename.platform;
        }
        return tag.rfind("GPS", 0) == 0 ? tag.substr(3) : tag;
    }
    return tag;
}

// The inverse of platformKey, chosen by section name instead of exiv2 group. In "{GPS}" the
// renames must be tried before the prefix is added: "GPSVersion" has to give "GPSVersionID", while
// "Latitude" gives "GPSLatitude".
std::string tagName(const char* section, const std::string& key)
{
    if (!strcmp(section, "{Exif}")) {
        for (const auto& rename : exifRenames) {
            if (key == rename.platform)
                return rename.tag;
        }
        return key;
    }
    if (!strcmp(section, "{GPS}")) {
        for (const auto& rename : gpsRenames) {
            if (key == rename.platform)
                return rename.tag;
        }
        return "GPS" + key;
    }
    return key;
}

// One component as a double. A zero denominator, which files do use for unknown values, gives 0
// instead of a division by zero.
double rationalAt(const Exiv2::Value& value, long index)
{
    // toRational returns signed 32-bit parts, so an unsigned numerator above 2147483647 would turn
    // negative. Unsigned values are therefore read from their own storage, where at() throws for
    // an index past the end.
    if (auto* unsignedValue = dynamic_cast<const Exiv2::URationalValue*>(&value)) {
        auto [numerator, denominator] = unsignedValue->value_.at(index);
        return denominator ? double(numerator) / denominator : 0;
    }
    auto [numerator, denominator] = value.toRational(index);
    return denominator ? double(numerator) / denominator : 0;
}

// Floating point types count as rational here because rationalAt can read them through toRational
// as well.
bool isRational(Exiv2::TypeId type)
{
    return type == Exiv2::unsignedRational || type == Exiv2::signedRational || type == Exiv2::tiffFloat
        || type == Exiv2::tiffDouble;
}

// The undefined type is deliberately not among these: plainValue accepts it too, but with a limit
// on its length.
bool isInteger(Exiv2::TypeId type)
{
    switch (type) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        return true;
    default:
        return false;
    }
}

// Text of a comment-like value ("charset=Ascii text" or a plain text), without the charset prefix.
String commentText(const Exiv2::Exifdatum& datum)
{
    // A real comment value decodes its own character set and drops the prefix, so the text
    // handling below is for the other types.
    if (auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value()))
        return String(comment->comment());
    std::string text = datum.toString();
    // "charset=Ascii Hello" gives "Hello"; a prefix with no space after it has no text and gives
    // an empty string.
    if (text.rfind("charset=", 0) == 0) {
        size_t space = text.find(' ');
        text = space == std::string::npos ? std::string() : text.substr(space + 1);
    }
    return String(text);
}

// "0232" as the platform reads version tags: (2, 3, 2).
RefPtr<Array> versionDigits(const Exiv2::Exifdatum& datum)
{
    auto digits = Array::create(false);
    std::vector<int32_t> bytes;
    for (long i = 0; i < datum.count(); ++i)
        bytes.push_back(static_cast<int32_t>(datum.toLong(i)));
    // The bytes are either characters ("0232") or plain numbers (2 2 0 0 in GPSVersionID). They
    // are taken as characters when they all lie between '0' and '9', and then lose the offset of
    // '0'.
    bool ascii
        = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](int32_t b) { return b >= '0' && b <= '9'; });
    size_t start = 0;
    if (ascii) {
        // Leading zeros go, but the last digit stays, so "0100" gives (1, 0, 0) and "0000" gives
        // (0). Plain numbers keep their zeros.
        while (start + 1 < bytes.size() && bytes[start] == '0')
            ++start;
    }
    for (size_t i = start; i < bytes.size(); ++i)
        digits->append(Value(ascii ? bytes[i] - '0' : bytes[i]));
    return digits;
}

// Gives text, a single number, or a list when there are several components. An empty Value means
// the tag has no useful form, and addExif then leaves it out.
Value plainValue(const Exiv2::Exifdatum& datum)
{
    Exiv2::TypeId type = datum.typeId();
    long count = datum.count();
    if (type == Exiv2::asciiString || type == Exiv2::string) {
        std::string text = datum.toString();
        // Exif text may be stored with terminating NUL bytes, which would otherwise become part of
        // the string.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return String(text);
    }
    if (type == Exiv2::comment)
        return commentText(datum);
    if (count <= 0)
        return {};
    if (isRational(type)) {
        if (count == 1)
            return rationalAt(datum.value(), 0);
        auto values = Array::create(false);
        for (long i = 0; i < count; ++i)
            values->append(rationalAt(datum.value(), i));
        return values;
    }
    if (isInteger(type) || type == Exiv2::undefined) {
        // Undefined data can be a large binary block; past 64 bytes it is left out instead of
        // becoming a long list of numbers.
        if (type == Exiv2::undefined && count > 64)
            return {};
        if (count == 1)
            return Value(static_cast<int32_t>(datum.toLong(0)));
        auto values = Array::create(false);
        for (long i = 0; i < count; ++i)
            values->append(Value(static_cast<int32_t>(datum.toLong(i))));
        return values;
    }
    return {};
}

// Adds degrees, minutes and seconds with the divisors 1, 60 and 3600: 40/1 26/1 46/1 gives 40 +
// 0.4333 + 0.0128 = 40.4461. Fewer than three components work too, and further ones are ignored.
// The hemisphere is not applied; it stays in the separate reference tag.
double degrees(const Exiv2::Exifdatum& datum)
{
    double result = 0;
    double unit = 1;
    for (long i = 0; i < datum.count() && i < 3; ++i, unit *= 60)
        result += rationalAt(datum.value(), i) / unit;
    return result;
}

// Handles the GPS tags whose stored form differs from the dictionary's and passes the rest to
// plainValue. It takes exiv2's tag name, so it must run on the name before platformKey shortens
// it.
Value gpsValue(const std::string& tag, const Exiv2::Exifdatum& datum)
{
    if (tag == "GPSLatitude" || tag == "GPSLongitude" || tag == "GPSDestLatitude" || tag == "GPSDestLongitude")
        return degrees(datum);
    // Three rationals become one text: 14/1 5/1 9/1 gives "14:05:09.00". With another number of
    // components the tag falls through to plainValue.
    if (tag == "GPSTimeStamp" && datum.count() == 3) {
        return format("%02d:%02d:%05.2f",
            { Value(int32_t(rationalAt(datum.value(), 0))), Value(int32_t(rationalAt(datum.value(), 1))),
                Value(rationalAt(datum.value(), 2)) });
    }
    if (tag == "GPSVersionID")
        return versionDigits(datum);
    if (tag == "GPSProcessingMethod" || tag == "GPSAreaInformation")
        return commentText(datum);
    return plainValue(datum);
}

// Sorts the tags into three sections first and publishes them at the end, so an exception on the
// way leaves the given properties untouched.
void addExif(Dictionary& properties, const Exiv2::ExifData& exif)
{
    RefPtr<Dictionary> tiff = Dictionary::create();
    RefPtr<Dictionary> photo = Dictionary::create();
    RefPtr<Dictionary> gps = Dictionary::create();
    for (const auto& datum : exif) {
        std::string group = datum.groupName();
        std::string tag = datum.tagName();
        // exiv2 names a tag it does not know by its hexadecimal number. The three pointer tags
        // hold offsets that mean nothing outside the file, and MakerNote is a vendor's private
        // block.
        if (tag.rfind("0x", 0) == 0 || tag == "ExifTag" || tag == "GPSTag" || tag == "InteroperabilityTag"
            || tag == "MakerNote")
            continue;
        Value value;
        // Stays null for other groups, such as the thumbnail's or a vendor's, and their tags are
        // then dropped below.
        Dictionary* section = nullptr;
        if (group == "Image") {
            section = tiff.get();
            value = plainValue(datum);
        } else if (group == "Photo") {
            section = photo.get();
            value = (tag == "ExifVersion" || tag == "FlashpixVersion")
                ? Value(versionDigits(datum))
                : (tag == "UserComment" ? Value(commentText(datum)) : plainValue(datum));
        } else if (group == "GPSInfo") {
            section = gps.get();
            value = gpsValue(tag, datum);
        }
        if (section && value)
            section->set(String(platformKey(group, tag)), value);
    }
    // Orientation is repeated at the top level, where exifFor also looks for it and lets it
    // override the one in "{TIFF}".
    if (Value orientation = tiff->get("Orientation"); orientation.isNumber())
        properties.set("Orientation", orientation);
    Value unit = tiff->get("ResolutionUnit");
    // Unit 2 is inches, which is also TIFF's default when the tag is missing. For centimetres (3)
    // the resolution is not in dots per inch, so it stays in "{TIFF}" alone.
    if (!unit || unit.intValue() == 2) {
        if (Value x = tiff->get("XResolution"); x.isNumber())
            properties.set("DPIWidth", x);
        if (Value y = tiff->get("YResolution"); y.isNumber())
            properties.set("DPIHeight", y);
    }
    if (!tiff->isEmpty())
        properties.set("{TIFF}", tiff);
    if (!photo->isEmpty())
        properties.set("{Exif}", photo);
    if (!gps->isEmpty())
        properties.set("{GPS}", gps);
}

// "{IPTC}" holds the application records by their dataset names ("ObjectName", "Keywords"); a
// repeated dataset becomes a list.
void addIptc(Dictionary& properties, const Exiv2::IptcData& iptc)
{
    RefPtr<Dictionary> records = Dictionary::create();
    for (const auto& datum : iptc) {
        // Records outside the application record and datasets that exiv2 can name just by number
        // are skipped.
        if (datum.recordName() != "Application2" || datum.tagName().rfind("0x", 0) == 0)
            continue;
        String name(datum.tagName());
        Value text(String(datum.toString()));
        // For the keywords a, b and c, the first is stored as plain text, the second turns it into
        // the list (a, b), and the third is appended to that list.
        Value current = records->get(name);
        if (!current) {
            records->set(name, text);
        } else if (Array* list = current.asArray()) {
            list->append(text);
        } else {
            records->set(name, Array::create({ current, text }));
        }
    }
    if (!records->isEmpty())
        properties.set("{IPTC}", records);
}

// The inverse of addIptc: a list is written as one dataset per item, a single value as one
// dataset.
Exiv2::IptcData iptcFor(const Dictionary& records)
{
    Exiv2::IptcData iptc;
    for (const auto& [key, value] : records) {
        if (!key.isString())
            continue;
        std::vector<Value> items;
        if (Array* array = value.asArray())
            items = array->items();
        else
            items.push_back(value);
        for (const auto& item : items) {
            // The try block sits inside the loop so that a bad name or value costs that item alone
            // and the remaining entries are still written.
            try {
                Exiv2::IptcKey iptcKey("Iptc.Application2." + key.string().utf8());
                // The value is created in the dataset's own type, so a date, for instance, must
                // parse as a date. Text that read refuses is left out.
                Exiv2::Value::AutoPtr text = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(iptcKey.tag(), iptcKey.record()));
                if (text->read(item.description().utf8()) == 0)
                    iptc.add(iptcKey, text.get());
            } catch (const std::exception&) {
                // A name that is no dataset is left out.
            }
        }
    }
    return iptc;
}

// ---- writing ----

std::string numberText(const Value& value, Exiv2::TypeId type)
{
    // Rational types need the form "numerator/denominator"; the others are written as a whole
    // number.
    if (isRational(type)) {
        double number = value.doubleValue();
        // An unsigned rational cannot hold a sign, so a negative number is written as 0.
        if (type == Exiv2::unsignedRational && number < 0)
            number = 0;
        // The denominator grows by tens until the product is whole within 1e-9: 72 gives 72/1 and
        // 2.8 gives 28/10. It ends at 1000000, so a third gives 333333/1000000. It also ends
        // before the numerator would leave 32 bits: 3000.123456 gives 300012346/100000.
        int64_t denominator = 1;
        while (denominator < 1000000 && std::fabs(number * denominator * 10) < 2147483647.0
            && std::fabs(number * denominator - std::round(number * denominator)) > 1e-9)
            denominator *= 10;
        return std::to_string(static_cast<int64_t>(std::llround(number * denominator))) + "/"
            + std::to_string(denominator);
    }
    return std::to_string(value.longLongValue());
}

// The value in the textual form the metadata library reads for a type, or nothing when it does not fit.
std::optional<std::string> valueText(const Value& value, Exiv2::TypeId type, const std::string& tag)
{
    if (type == Exiv2::asciiString || type == Exiv2::string)
        return value.description().utf8();
    // The prefix tells exiv2 which character set to store the text in; commentText takes it off
    // again on reading.
    if (type == Exiv2::comment) {
        String text = value.description();
        return (text.isASCII() ? "charset=Ascii " : "charset=Unicode ") + text.utf8();
    }
    std::vector<Value> items;
    if (Array* array = value.asArray())
        items = array->items();
    else
        items.push_back(value);
    std::string result;
    if (type == Exiv2::undefined && (tag == "ExifVersion" || tag == "FlashpixVersion")) {
        // (2, 3, 2) is written as the four characters "0232".
        std::string digits;
        for (const auto& item : items)
            digits += std::to_string(item.intValue());
        // Puts back the leading zeros that versionDigits dropped: (1, 0, 0) gives "100" and then
        // "0100".
        while (digits.size() < 4)
            digits.insert(digits.begin(), '0');
        // exiv2 reads undefined data as a list of byte numbers, so "0232" has to be passed as "48
        // 50 51 50".
        for (char c : digits)
            result += std::to_string(int(c)) + " ";
        return result;
    }
    // Components are joined with spaces. One item that is neither number nor string rejects the
    // whole value, since skipping it would shift the components after it.
    for (const auto& item : items) {
        if (!item.isNumber() && !item.isString())
            return std::nullopt;
        if (!result.empty())
            result += " ";
        result += numberText(item, type);
    }
    return result.empty() ? std::nullopt : std::optional(result);
}

// Appends without looking for an existing tag of the same key, so a caller that wants to replace
// one must erase it first. The text must already be in the form of the given type; if it cannot be
// read, nothing is added. An unknown key throws, which the callers handle.
void addDatum(Exiv2::ExifData& exif, const std::string& keyText, const std::string& text, Exiv2::TypeId type)
{
    Exiv2::ExifKey key(keyText);
    Exiv2::Value::AutoPtr value = Exiv2::Value::create(type);
    if (value->read(text) != 0)
        return;
    exif.add(key, value.get());
}

// Writes one dictionary value under the type exiv2 gives the tag by default. Names it does not
// know throw in ExifKey, and values that valueText cannot express are skipped, so one bad entry
// does not stop the others.
void addEntry(Exiv2::ExifData& exif, const char* group, const std::string& tag, const Value& value)
{
    try {
        std::string keyText = std::string("Exif.") + group + "." + tag;
        Exiv2::ExifKey key(keyText);
        Exiv2::TypeId type = key.defaultTypeId();
        // Where the default is missing or a byte type, the two GPS tags are written as unsigned
        // bytes. Another tag without a default type is left out, and other byte tags keep their
        // type.
        if (type == Exiv2::invalidTypeId || type == Exiv2::unsignedByte || type == Exiv2::signedByte) {
            if (tag == "GPSVersionID" || tag == "GPSAltitudeRef")
                type = Exiv2::unsignedByte;
            else if (type == Exiv2::invalidTypeId)
                return;
        }
        // These hold text behind a character set marker. The comment type makes valueText add the
        // matching prefix.
        if (tag == "UserComment" || tag == "GPSProcessingMethod" || tag == "GPSAreaInformation")
            type = Exiv2::comment;
        if (auto text = valueText(value, type, tag))
            addDatum(exif, keyText, *text, type);
    } catch (const std::exception&) {
        // A key the metadata library does not know is left out.
    }
}

// The inverse of degrees, with seconds kept to a ten-thousandth: -40.446 gives "40/1 26/1
// 456000/10000". The sign is dropped because the stored parts are unsigned, so the hemisphere has
// to come from the reference tag. Seconds that round up to 60 are written as 600000/10000, which
// is still the same angle.
std::string rationalDegrees(double value)
{
    value = std::fabs(value);
    double whole = std::floor(value);
    double minutes = std::floor((value - whole) * 60);
    double seconds = ((value - whole) * 60 - minutes) * 60;
    return std::to_string(int64_t(whole)) + "/1 " + std::to_string(int64_t(minutes)) + "/1 "
        + std::to_string(std::llround(seconds * 10000)) + "/10000";
}

void addGPS(Exiv2::ExifData& exif, const Dictionary& gps)
{
    bool hasVersion = false;
    for (const auto& [key, value] : gps) {
        if (!key.isString())
            continue;
        std::string name = key.string().utf8();
        std::string tag = tagName("{GPS}", name);
        try {
            // A coordinate given as a number must be split into three rationals. One in another
            // form, such as a list, goes on to addEntry below.
            if ((tag == "GPSLatitude" || tag == "GPSLongitude" || tag == "GPSDestLatitude" || tag == "GPSDestLongitude")
                && value.isNumber()) {
                addDatum(exif, "Exif.GPSInfo." + tag, rationalDegrees(value.doubleValue()), Exiv2::unsignedRational);
                continue;
            }
            // "14:05:09.5" becomes "1400/100 500/100 950/100". Text without exactly three parts is
            // dropped, not passed on to addEntry.
            if (tag == "GPSTimeStamp" && value.isString()) {
                auto parts = value.string().split(":");
                if (parts.size() == 3) {
                    std::string text;
                    for (size_t i = 0; i < 3; ++i) {
                        double number = NumberText::parseDouble(parts[i].utf8());
                        text += (i ? " " : "") + std::to_string(std::llround(number * 100)) + "/100";
                    }
                    addDatum(exif, "Exif.GPSInfo.GPSTimeStamp", text, Exiv2::unsignedRational);
                }
                continue;
            }
        } catch (const std::exception&) {
            continue;
        }
        hasVersion |= tag == "GPSVersionID";
        addEntry(exif, "GPSInfo", tag, value);
    }
    // Readers expect the version tag in every GPS directory.
    if (!hasVersion && !gps.isEmpty())
        addDatum(exif, "Exif.GPSInfo.GPSVersionID", "2 2 0 0", Exiv2::unsignedByte);
}

// Builds the Exif tags from the property dictionary. The order matters: "{TIFF}" goes in first,
// then the top-level orientation replaces its counterpart, and the top-level resolution fills in
// just what is still missing.
Exiv2::ExifData exifFor(const Dictionary& properties)
{
    Exiv2::ExifData exif;
    auto section = [&](const char* name) -> Dictionary* { return properties.get(name).asDictionary(); };
    if (Dictionary* tiff = section("{TIFF}")) {
        for (const auto& [key, value] : *tiff) {
            if (key.isString())
                addEntry(exif, "Image", key.string().utf8(), value);
        }
    }
    if (Value orientation = properties.get("Orientation"); orientation.isNumber()) {
        // Adding does not replace, so an orientation from "{TIFF}" has to go first or the block
        // would hold the tag twice.
        exif.erase(std::remove_if(exif.begin(), exif.end(),
                       [](const Exiv2::Exifdatum& d) { return d.key() == "Exif.Image.Orientation"; }),
            exif.end());
        addEntry(exif, "Image", "Orientation", orientation);
    }
    // The opposite precedence to Orientation: a resolution already set from "{TIFF}" wins. When
    // one is added here, unit 2 (inches) goes with it unless a unit is already present.
    for (auto [name, tag] : { std::pair { "DPIWidth", "XResolution" }, std::pair { "DPIHeight", "YResolution" } }) {
        Value dpi = properties.get(name);
        if (dpi.isNumber() && exif.findKey(Exiv2::ExifKey(std::string("Exif.Image.") + tag)) == exif.end()) {
            addEntry(exif, "Image", tag, dpi);
            if (exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit")) == exif.end())
                addEntry(exif, "Image", "ResolutionUnit", Value(int32_t(2)));
        }
    }
    if (Dictionary* photo = section("{Exif}")) {
        for (const auto& [key, value] : *photo) {
            if (key.isString())
                addEntry(exif, "Photo", tagName("{Exif}", key.string().utf8()), value);
        }
    }
    if (Dictionary* gps = section("{GPS}"))
        addGPS(exif, *gps);
    return exif;
}

// Looks in the same two places from which exifFor takes an orientation. rewriteWithLibrary uses
// the answer to decide whether the image's own orientation must be carried over.
bool namesOrientation(const Dictionary& properties)
{
    if (properties.get("Orientation").isNumber())
        return true;
    Dictionary* tiff = properties.get("{TIFF}").asDictionary();
    return tiff && tiff->get("Orientation").isNumber();
}

std::vector<uint8_t> encodeBlock(const Exiv2::ExifData& exif)
{
    // No tags must give no bytes, so that callers can take an empty block to mean there is no
    // metadata.
    if (exif.empty())
        return {};
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return blob;
}

// The Exif block of the properties; empty when they have none or it cannot be made.
std::vector<uint8_t> exifBlock(const Dictionary& properties)
{
    initializeLibrary();
    try {
        return encodeBlock(exifFor(properties));
    } catch (const std::exception&) {
        return {};
    }
}

// Replaces the metadata in a copy of the encoded image held in memory, without decoding the
// pixels. Returns null when the format is not recognised or the result cannot be read back, and
// lets exiv2's exceptions pass to rewrite.
RefPtr<Data> rewriteWithLibrary(std::span<const uint8_t> bytes, const Dictionary& properties)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    if (!image.get() || !image->good())
        return nullptr;
    // Must come before the changes: it loads the old orientation used below, and the metadata that
    // is not replaced, such as IPTC without an "{IPTC}" section, is written back from what it
    // loaded.
    image->readMetadata();
    Exiv2::ExifData exif = exifFor(properties);
    // The Exif data is replaced as a whole, so old tags that the properties do not name disappear.
    // Orientation is the exception: the pixels stay as they are, and without the tag a rotated
    // photo would be shown turned.
    if (!namesOrientation(properties)) {
        auto old = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (old != image->exifData().end())
            exif.add(*old);
    }
    image->setExifData(exif);
    if (Dictionary* records = properties.get("{IPTC}").asDictionary())
        image->setIptcData(iptcFor(*records));
    image->writeMetadata();
    // After writeMetadata the image's own stream holds the new file. It is read from the start and
    // copied out, because both stream and buffer end with this function.
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0)
        return nullptr;
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    io.close();
    if (buffer.size_ <= 0)
        return nullptr;
    return Data::create(std::vector<uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_));
}

void addMetadata(Dictionary& properties, std::span<const uint8_t> bytes, ImageFormat format)
{
    initializeLibrary();
    try {
        // For HEIF the Exif block is taken out by the image codecs and exiv2 just decodes it, so
        // no IPTC is read on this path. GIF is skipped altogether.
        if (format == ImageFormat::HEIF) {
            std::vector<uint8_t> block = ImageCodecs::heifExif(bytes);
            if (!block.empty()) {
                Exiv2::ExifData exif;
                Exiv2::ExifParser::decode(exif, block.data(), static_cast<uint32_t>(block.size()));
                addExif(properties, exif);
            }
        } else if (format != ImageFormat::GIF) {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
            if (image.get() && image->good()) {
                image->readMetadata();
                // Exif is added before IPTC, so a failure in the IPTC part still leaves the Exif
                // sections in the properties.
                addExif(properties, image->exifData());
                addIptc(properties, image->iptcData());
            }
        }
    } catch (const std::exception&) {
        // Damaged metadata leaves the plain properties.
    }
}

// Returns the new file, or null with a message in error when the caller passed one. A thrown
// failure carries exiv2's own text; a null result from rewriteWithLibrary has just the general
// message.
RefPtr<Data> rewrite(std::span<const uint8_t> bytes, const Dictionary& properties, String* error)
{
    initializeLibrary();
    try {
        if (RefPtr<Data> result = rewriteWithLibrary(bytes, properties))
            return result;
        if (error)
            *error = "Could not rewrite the image metadata";
    } catch (const std::exception& exception) {
        if (error)
            *error = String("Could not rewrite the image metadata: ") + String(exception.what());
    }
    return nullptr;
}

} // namespace

} // namespace Orvex::Exiv2Metadata

#pragma GCC diagnostic pop

extern "C" __attribute__((visibility("default"))) const Orvex::MetadataModule* orvexMetadataModule()
{
    using namespace Orvex::Exiv2Metadata;
    // Filled by position, so the functions must stay in the order of MetadataModule's fields. The
    // table is static and the caller must not free it.
    static const Orvex::MetadataModule module { Orvex::MetadataModule::description.version, addMetadata, exifBlock,
        rewrite };
    return &module;
}
