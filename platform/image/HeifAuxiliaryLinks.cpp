// Turns images of a HEIF file into auxiliary images of its primary image. The codec library writes
// images and their properties but has no call for the two things that make an image auxiliary: an
// "auxl" reference to the image it belongs to and an "auxC" property naming its kind. This adds them to
// the file's "meta" box and moves the data offsets that lie behind it. Only the box layouts the
// codec library writes are understood; anything else leaves the file alone.

#include "image/ImageCodecs.h"

#include <cstring>
#include <optional>

namespace Orvex::ImageCodecs {

namespace {

// Reads a big-endian number: the bytes 12 34 (hex) give 0x1234. A width of 0 gives 0, which is how
// absent optional fields read. There is no bounds check here, so callers test the range first.
uint64_t readNumber(std::span<const uint8_t> bytes, size_t at, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | bytes[at + i];
    return value;
}

// Overwrites bytes that already exist in `out`, last byte first. High bytes that do not fit in the
// width are dropped silently, so callers check the range of ids, indexes and offsets beforehand.
void writeNumber(std::vector<uint8_t>& out, size_t at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out[at + width - 1 - i] = uint8_t(value >> (8 * i));
}

void appendNumber(std::vector<uint8_t>& out, uint64_t value, size_t width)
{
    // The room is made first because writeNumber does not grow the vector.
    out.resize(out.size() + width);
    writeNumber(out, out.size() - width, value, width);
}

// A box found in the file, held as positions and not as bytes. The positions count from the start
// of the whole file, so payload must be given that same span. The fifth byte of the type stays
// zero, which lets `is` compare it as a string.
struct Box {
    char type[5] {};
    size_t start { 0 };
    // Where the payload begins (after the size and type).
    size_t body { 0 };
    // One past the last byte, so end - start is the full size with the header.
    size_t end { 0 };
    std::span<const uint8_t> payload(std::span<const uint8_t> bytes) const { return bytes.subspan(body, end - body); }
    bool is(const char* name) const { return !std::strcmp(type, name); }
};

// The boxes one after another in [from, to); none when one of them does not fit.
std::optional<std::vector<Box>> boxesIn(std::span<const uint8_t> bytes, size_t from, size_t to)
{
    // An empty range gives an empty list, which differs from the failure result. An accepted size
    // is at least 8, so each round moves forward and the loop ends.
    std::vector<Box> boxes;
    while (from < to) {
        if (to - from < 8)
            return std::nullopt;
        uint64_t size = readNumber(bytes, from, 4);
        // 64-bit and open-ended sizes are not written for the boxes met here.
        if (size < 8 || size > to - from)
            return std::nullopt;
        Box box;
        std::memcpy(box.type, bytes.data() + from + 4, 4);
        box.start = from;
        box.body = from + 8;
        box.end = from + size;
        boxes.push_back(box);
        from = box.end;
    }
    return boxes;
}

// Gives the first box of the type, or null. The pointer leads into the vector, which must stay
// alive and unchanged while the pointer is used.
const Box* find(const std::vector<Box>& boxes, const char* type)
{
    for (const auto& box : boxes) {
        if (box.is(type))
            return &box;
    }
    return nullptr;
}

std::vector<uint8_t> box(const char* type, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> out;
    // The size field counts its own 8 header bytes: a 4-byte payload gives a size of 12. The type
    // must have at least four characters, and four are copied.
    appendNumber(out, payload.size() + 8, 4);
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> auxiliaryTypeProperty(const std::string& type)
{
    // Four zero bytes of version and flags come first, then the type name with a closing zero. A
    // name of 3 characters makes a payload of 8 bytes and a box of 16.
    std::vector<uint8_t> payload(4, 0);
    payload.insert(payload.end(), type.begin(), type.end());
    payload.push_back(0);
    return box("auxC", payload);
}

// The associations with the new properties added to the item property association box.
std::optional<std::vector<uint8_t>> associated(
    std::span<const uint8_t> ipma, const std::vector<std::pair<uint32_t, uint32_t>>& itemProperties)
{
    if (ipma.size() < 8)
        return std::nullopt;
    uint8_t version = ipma[0];
    uint32_t flags = uint32_t(readNumber(ipma, 1, 3));
    // The version sets the width of item ids and the lowest flag that of property indexes. The top
    // bit of an association marks the property as essential, leaving 7 or 15 bits for the index.
    // The indexes added below leave that bit clear.
    size_t idWidth = version < 1 ? 2 : 4;
    size_t indexWidth = (flags & 1) ? 2 : 1;
    uint32_t largestIndex = indexWidth == 2 ? 0x7FFF : 0x7F;
    for (const auto& [item, property] : itemProperties) {
        if (property > largestIndex || (idWidth == 2 && item > 0xFFFF))
            return std::nullopt;
    }
    // The version, flags and entry count are copied; the count is corrected below for each entry
    // added.
    std::vector<uint8_t> out(ipma.begin(), ipma.begin() + 8);
    uint32_t entries = uint32_t(readNumber(ipma, 4, 4));
    std::vector<bool> placed(itemProperties.size(), false);
    size_t at = 8;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        if (at + idWidth + 1 > ipma.size())
            return std::nullopt;
        uint32_t item = uint32_t(readNumber(ipma, at, idWidth));
        uint8_t count = ipma[at + idWidth];
        size_t associations = at + idWidth + 1;
        size_t next = associations + size_t(count) * indexWidth;
        if (next > ipma.size())
            return std::nullopt;
        // The entry is copied whole, and as it is then the end of `out`, further associations can
        // simply be appended to it. With 2-byte ids and 1-byte indexes, 00 02 01 81 becomes 00 02
        // 02 81 05 when property 5 is added to item 2.
        out.insert(out.end(), ipma.begin() + at, ipma.begin() + next);
        // The count byte sits just before the associations. Its position is fixed now, since
        // appending moves the end of `out`.
        size_t countAt = out.size() - size_t(count) * indexWidth - 1;
        for (size_t i = 0; i < itemProperties.size(); ++i) {
            if (itemProperties[i].first != item)
                continue;
            // The count is a single byte, so an entry with 255 associations cannot take another.
            if (out[countAt] == 0xFF)
                return std::nullopt;
            ++out[countAt];
            appendNumber(out, itemProperties[i].second, indexWidth);
            placed[i] = true;
        }
        at = next;
    }
    // Leftover bytes mean the entries were not laid out as assumed, so the result is refused.
    if (at != ipma.size())
        return std::nullopt;
    // Items that had no entry get one of their own, with a single association.
    for (size_t i = 0; i < itemProperties.size(); ++i) {
        if (placed[i])
            continue;
        appendNumber(out, itemProperties[i].first, idWidth);
        out.push_back(1);
        appendNumber(out, itemProperties[i].second, indexWidth);
        writeNumber(out, 4, ++entries, 4);
    }
    return box("ipma", out);
}

// The item reference box with one "auxl" reference from each auxiliary image to the primary one.
std::optional<std::vector<uint8_t>> referenced(
    std::optional<std::span<const uint8_t>> iref, uint32_t primary, const std::vector<AuxiliaryLink>& links)
{
    std::vector<uint8_t> payload;
    if (iref) {
        if (iref->size() < 4)
            return std::nullopt;
        // Existing references are kept, and their version decides the id width for the new ones.
        payload.assign(iref->begin(), iref->end());
    } else {
        // A new box starts as version 0, which has 2-byte ids; an id above 0xFFFF is then refused.
        payload.assign(4, 0);
    }
    size_t idWidth = payload[0] == 0 ? 2 : 4;
    if (idWidth == 2 && primary > 0xFFFF)
        return std::nullopt;
    for (const auto& link : links) {
        if (idWidth == 2 && link.item > 0xFFFF)
            return std::nullopt;
        // From the auxiliary item, a count of one, to the primary item. With 2-byte ids this makes
        // a box of 8 + 6 = 14 bytes.
        std::vector<uint8_t> reference;
        appendNumber(reference, link.item, idWidth);
        appendNumber(reference, 1, 2);
        appendNumber(reference, primary, idWidth);
        auto made = box("auxl", reference);
        payload.insert(payload.end(), made.begin(), made.end());
    }
    return box("iref", payload);
}

// The item location box with every file offset at or behind `from` moved by `delta`.
std::optional<std::vector<uint8_t>> relocated(std::span<const uint8_t> iloc, uint64_t from, uint64_t delta)
{
    // Numbers are read from `iloc` and overwritten in place in `out`. The box therefore keeps its
    // size, and tests use the old offsets even after a base has been changed.
    std::vector<uint8_t> out(iloc.begin(), iloc.end());
    if (iloc.size() < 6)
        return std::nullopt;
    uint8_t version = iloc[0];
    if (version > 2)
        return std::nullopt;
    // Field widths are packed two to a byte: 0x44 in the first means 4-byte offsets and 4-byte
    // lengths. The index width counts only from version 1 on.
    size_t offsetWidth = iloc[4] >> 4;
    size_t lengthWidth = iloc[4] & 15;
    size_t baseWidth = iloc[5] >> 4;
    size_t indexWidth = version >= 1 ? (iloc[5] & 15) : 0;
    size_t countWidth = version < 2 ? 2 : 4;
    size_t at = 6;
    if (at + countWidth > iloc.size())
        return std::nullopt;
    uint64_t items = readNumber(iloc, at, countWidth);
    at += countWidth;
    // Tells whether a moved offset still fits its field: 0xFFFFFFF0 + 0x20 needs more than 4
    // bytes. Width 8 is tested apart because a shift by 64 bits is undefined.
    auto fits = [&](size_t width, uint64_t value) { return width == 8 || value < (uint64_t(1) << (8 * width)); };
    for (uint64_t item = 0; item < items; ++item) {
        // The fixed part of an item: id, construction method from version 1 on, data reference,
        // base offset and extent count. It is checked in one go so that the reads below stay
        // inside the box.
        size_t header = (version < 2 ? 2 : 4) + (version >= 1 ? 2 : 0) + 2 + baseWidth + 2;
        if (at + header > iloc.size())
            return std::nullopt;
        at += version < 2 ? 2 : 4;
        uint8_t method = 0;
        if (version >= 1) {
            method = iloc[at + 1] & 15;
            at += 2;
        }
        uint64_t dataReference = readNumber(iloc, at, 2);
        at += 2;
        size_t baseAt = at;
        uint64_t base = readNumber(iloc, at, baseWidth);
        at += baseWidth;
        uint64_t extents = readNumber(iloc, at, 2);
        at += 2;
        // Offsets within the file itself; "idat" offsets and other files are not moved.
        bool inFile = method == 0 && dataReference == 0;
        bool baseMoved = false;
        for (uint64_t extent = 0; extent < extents; ++extent) {
            if (at + indexWidth + offsetWidth + lengthWidth > iloc.size())
                return std::nullopt;
            at += indexWidth;
            uint64_t offset = readNumber(iloc, at, offsetWidth);
            if (inFile && base + offset >= from) {
                // A non-zero base is shared by the item's extents, so it is moved once and their
                // own offsets stay as they are. With a zero or absent base, each extent's offset
                // is moved by itself.
                if (baseWidth && base) {
                    if (!baseMoved) {
                        if (!fits(baseWidth, base + delta))
                            return std::nullopt;
                        writeNumber(out, baseAt, base + delta, baseWidth);
                        baseMoved = true;
                    }
                } else {
                    // With no offset field there is nowhere to write the new position.
                    if (!offsetWidth || !fits(offsetWidth, offset + delta))
                        return std::nullopt;
                    writeNumber(out, at, offset + delta, offsetWidth);
                }
            }
            at += offsetWidth + lengthWidth;
        }
    }
    return box("iloc", out);
}

} // namespace

// Rebuilds the "meta" box and returns the new file, or an empty vector when a step fails. The
// property and reference boxes are made first, because their growth decides how far the data
// offsets move. The input is only read, so after a failure the caller still has the file as it
// was.
std::vector<uint8_t> linkAuxiliaryImages(
    std::span<const uint8_t> file, uint32_t primary, const std::vector<AuxiliaryLink>& links)
{
    auto top = boxesIn(file, 0, file.size());
    const Box* meta = top ? find(*top, "meta") : nullptr;
    if (!meta || meta->end - meta->body < 4)
        return {};
    // The children of "meta" begin after its 4 bytes of version and flags.
    auto children = boxesIn(file, meta->body + 4, meta->end);
    const Box* iprp = children ? find(*children, "iprp") : nullptr;
    const Box* iloc = children ? find(*children, "iloc") : nullptr;
    if (!iprp || !iloc)
        return {};
    const Box* iref = find(*children, "iref");
    auto properties = boxesIn(file, iprp->body, iprp->end);
    const Box* ipco = properties ? find(*properties, "ipco") : nullptr;
    const Box* ipma = properties ? find(*properties, "ipma") : nullptr;
    if (!ipco || !ipma)
        return {};
    // Parsed only for the number of properties, which gives the next free index.
    auto existingProperties = boxesIn(file, ipco->body, ipco->end);
    if (!existingProperties)
        return {};

    std::vector<uint8_t> newIpcoPayload(file.begin() + ipco->body, file.begin() + ipco->end);
    std::vector<std::pair<uint32_t, uint32_t>> itemProperties;
    // Property indexes are 1-based positions in "ipco". Appending leaves the existing ones valid:
    // with 3 properties present, the first link gets 4 and the next 5.
    uint32_t nextIndex = uint32_t(existingProperties->size()) + 1;
    for (const auto& link : links) {
        auto property = auxiliaryTypeProperty(link.type);
        newIpcoPayload.insert(newIpcoPayload.end(), property.begin(), property.end());
        itemProperties.emplace_back(link.item, nextIndex++);
    }
    auto newIpma = associated(ipma->payload(file), itemProperties);
    auto newIref = referenced(
        iref ? std::optional<std::span<const uint8_t>>(iref->payload(file)) : std::nullopt, primary, links);
    if (!newIpma || !newIref)
        return {};

    std::vector<uint8_t> newIprpPayload;
    // The original order is kept, and boxes of other types are copied unchanged.
    for (const auto& property : *properties) {
        if (property.is("ipco")) {
            auto made = box("ipco", newIpcoPayload);
            newIprpPayload.insert(newIprpPayload.end(), made.begin(), made.end());
        } else if (property.is("ipma")) {
            newIprpPayload.insert(newIprpPayload.end(), newIpma->begin(), newIpma->end());
        } else {
            newIprpPayload.insert(newIprpPayload.end(), file.begin() + property.start, file.begin() + property.end);
        }
    }
    auto newIprp = box("iprp", newIprpPayload);

    // Every box but the item locations is final now, so the size the "meta" box grows by is known.
    size_t grown
        = (newIprp.size() - (iprp->end - iprp->start)) + newIref->size() - (iref ? iref->end - iref->start : 0);
    // Data behind "meta" shifts by the growth. For one link with a 3-character type, 1-byte
    // indexes, 2-byte ids, an existing association entry and no "iref" yet, that is 16 + 1 + 26 =
    // 43 bytes. Data before "meta" stays where it is.
    auto newIloc = relocated(iloc->payload(file), meta->end, grown);
    if (!newIloc)
        return {};

    std::vector<uint8_t> metaPayload(file.begin() + meta->body, file.begin() + meta->body + 4);
    auto append
        = [&](std::span<const uint8_t> bytes) { metaPayload.insert(metaPayload.end(), bytes.begin(), bytes.end()); };
    for (const auto& child : *children) {
        if (child.is("iprp"))
            append(newIprp);
        else if (child.is("iloc"))
            append(*newIloc);
        else if (child.is("iref"))
            append(*newIref);
        else
            append(file.subspan(child.start, child.end - child.start));
    }
    // A file without references gets the new box as the last child, already counted in the growth.
    if (!iref)
        append(*newIref);
    auto newMeta = box("meta", metaPayload);
    // The offsets were moved by `grown` before this box was put together; any other size would
    // leave them pointing at the wrong bytes.
    if (newMeta.size() != meta->end - meta->start + grown)
        return {};

    // Bytes on both sides of "meta" are copied as they are; only those behind it change position.
    std::vector<uint8_t> out(file.begin(), file.begin() + meta->start);
    out.insert(out.end(), newMeta.begin(), newMeta.end());
    out.insert(out.end(), file.begin() + meta->end, file.end());
    return out;
}

} // namespace Orvex::ImageCodecs
