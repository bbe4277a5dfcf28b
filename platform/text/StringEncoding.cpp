/*
 * Turns UTF-16 text into bytes through an ICU converter chosen by encoding number. The result is
 * all or nothing: an unknown number, an unpaired surrogate or a character the encoding lacks gives
 * nullopt, not partial bytes. The byte-order mark is put in front by hand, because the converter
 * names used for UTF-16 and UTF-32 state their byte order and write no mark themselves.
 */
#include "text/StringEncoding.h"

#include <memory>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace Orvex::StringEncoding {

static bool hasUnpairedSurrogate(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // A lead and its trail are skipped as one character; a lead at the end of the text, or a
        // trail alone, falls through to the next test.
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]))
            ++i;
        else if (U16_IS_SURROGATE(c))
            return true;
    }
    return false;
}

static const char* converterName(uint64_t encoding)
{
    switch (encoding) {
    case ASCII:
        return "US-ASCII";
    case JapaneseEUC:
        return "EUC-JP";
    case UTF8:
        return "UTF-8";
    case ISOLatin1:
        return "ISO-8859-1";
    case ShiftJIS:
        return "Shift_JIS";
    case ISOLatin2:
        return "ISO-8859-2";
    case Unicode:
    case UTF16LittleEndian:
        return "UTF-16LE";
    case UTF16BigEndian:
        return "UTF-16BE";
    case WindowsCP1251:
        return "windows-1251";
    case WindowsCP1252:
        return "windows-1252";
    case WindowsCP1253:
        return "windows-1253";
    case WindowsCP1254:
        return "windows-1254";
    case WindowsCP1250:
        return "windows-1250";
    case ISO2022JP:
        return "ISO-2022-JP";
    case MacOSRoman:
        return "macintosh";
    case UTF32:
    case UTF32LittleEndian:
        return "UTF-32LE";
    case UTF32BigEndian:
        return "UTF-32BE";
    default:
        return nullptr;
    }
}

std::optional<std::string> encode(std::u16string_view text, uint64_t encoding, Options options)
{
    const char* name = converterName(encoding);
    if (!name || hasUnpairedSurrogate(text))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // Refuse characters the encoding lacks instead of writing substitutes.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out;
    // UTF16LittleEndian shares Unicode's converter but gets no mark, even with the option on.
    if (options.byteOrderMark && encoding == Unicode)
        out = "\xFF\xFE";
    else if (options.byteOrderMark && encoding == UTF32)
        out = std::string("\xFF\xFE\x00\x00", 4);
    size_t prefix = out.size();
    // Worst-case room after the mark: at 2 bytes per unit, 3 units reserve (3 + 10) * 2 + 8 = 34
    // bytes, cut to the real length below.
    out.resize(prefix
        + static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter.get()))) + 8);
    int32_t length = ucnv_fromUChars(converter.get(), out.data() + prefix, static_cast<int32_t>(out.size() - prefix),
        text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.resize(prefix + static_cast<size_t>(length));
    return out;
}

} // namespace Orvex::StringEncoding
