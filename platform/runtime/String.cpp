/*
 * Implements immutable UTF-16 text on reference-counted buffers, together with its conversions,
 * searches and case handling. Constructors turn their input into units and copy them into one
 * StringImpl block; operations read those units through view() and return either a new String or
 * the same shared buffer when nothing changes. ASCII input takes short paths that skip decoding
 * and the Unicode library, which serves only the remaining text. Null and empty are distinct
 * states, and several methods take care to keep them apart.
 */
#include "runtime/String.h"

#include "runtime/NumberText.h"
#include "runtime/StringTable.h"
#include "runtime/UnicodeLibrary.h"
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvex {

// Makes one block for the header and its units and leaves the units uninitialized, so each caller
// has to fill them. The length is stored in 32 bits, hence the limit check before the narrowing
// cast.
StringImpl* StringImpl::allocate(size_t length, uint32_t refCount)
{
    // The units start directly behind the header, at this + 1, so the header size must be a
    // multiple of their alignment.
    static_assert(sizeof(StringImpl) == 16 && sizeof(StringImpl) % alignof(char16_t) == 0);
    if (length > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Text longer than 4G code units");
    void* memory = ::operator new(sizeof(StringImpl) + length * sizeof(char16_t));
    return new (memory) StringImpl(static_cast<uint32_t>(length), refCount);
}

void StringImpl::destroy(const StringImpl* impl)
{
    // The object was placed into raw memory from ::operator new, so its destructor runs by hand
    // and the block goes back to the matching ::operator delete.
    impl->~StringImpl();
    ::operator delete(const_cast<StringImpl*>(impl));
}

RefPtr<StringImpl> StringImpl::createUninitialized(size_t length, char16_t*& characters)
{
    StringImpl* impl = allocate(length, 1);
    characters = impl->characters();
    // The count already starts at 1 for this reference, so it is adopted rather than raised again.
    return adoptRef(impl);
}

RefPtr<StringImpl> StringImpl::create(std::u16string_view units)
{
    StringImpl* impl = allocate(units.size(), 1);
    if (!units.empty())
        std::char_traits<char16_t>::copy(impl->characters(), units.data(), units.size());
    return adoptRef(impl);
}

// Needs room for bytes.size() units at the target. Interleaving a chunk with zero bytes turns 16
// bytes into two groups of 8 little-endian units, so byte 0xE9 becomes 0x00E9.
static void widenLatin1(std::string_view bytes, char16_t* units)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes.size(); i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    // Handles the tail, or the whole text without SSE2. The unsigned cast keeps bytes from 0x80 up
    // from being sign-extended, which would make 0xE9 into 0xFFE9 where char is signed.
    for (; i < bytes.size(); ++i)
        units[i] = static_cast<unsigned char>(bytes[i]);
}

// Most texts made from UTF-8 (literals, paths, keys) are ASCII, whose bytes widen one to one.
static bool isASCII(std::string_view bytes)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes.size(); i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        // The mask gathers the top bit of each of the 16 bytes, so any nonzero result means a byte
        // of 0x80 or more.
        if (_mm_movemask_epi8(chunk))
            return false;
    }
#endif
    for (; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    }
    return true;
}

static RefPtr<StringImpl> createFromUTF8(std::string_view utf8)
{
    if (isASCII(utf8))
        return StringImpl::createFromLatin1(utf8);
    return StringImpl::create(Unicode::utf8ToUTF16(utf8));
}

RefPtr<StringImpl> StringImpl::createFromLatin1(std::string_view bytes)
{
    StringImpl* impl = allocate(bytes.size(), 1);
    widenLatin1(bytes, impl->characters());
    return adoptRef(impl);
}

RefPtr<StringImpl> StringImpl::createStaticFromLatin1(std::string_view bytes)
{
    // Starting the count at the flag itself makes ref() and deref() leave it alone, so the buffer
    // outlives all its holders.
    StringImpl* impl = allocate(bytes.size(), staticFlag);
    widenLatin1(bytes, impl->characters());
    return adoptRef(impl);
}

RefPtr<StringImpl> StringImpl::createStatic(std::u16string_view units)
{
    StringImpl* impl = allocate(units.size(), staticFlag);
    if (!units.empty())
        std::char_traits<char16_t>::copy(impl->characters(), units.data(), units.size());
    return adoptRef(impl);
}

size_t StringImpl::computeHash() const
{
    size_t result = String::hashUnits(view());
    // Relaxed order is enough: threads that race here compute the same value from units that no
    // longer change.
    m_hash.store(result, std::memory_order_relaxed);
    return result;
}

size_t String::hashUnits(std::u16string_view units)
{
    // FNV-1a over the code units; zero is reserved for "not computed".
    uint64_t h = 14695981039346656037ull;
    for (char16_t unit : units) {
        h ^= unit;
        h *= 1099511628211ull;
    }
    // Setting the lowest bit keeps the result from being zero, which hash() would take as missing
    // and compute again on each call.
    return static_cast<size_t>(h) | 1;
}

namespace Unicode {

// Both conversions write into a text made at its final size (or, from UTF-8, at the bound of one unit a
// byte) rather than appending unit by unit: keys and record texts pass through here by the hundred
// thousand, and the ASCII runs they are made of then convert in a loop the compiler widens.
std::u16string utf8ToUTF16(std::string_view in)
{
    const size_t n = in.size();
    // Every byte gives at most one unit: four-byte sequences give two.
    std::u16string out(n, u'\0');
    char16_t* written = out.data();
    size_t i = 0;
    auto byteAt = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        unsigned char c = byteAt(i);
        if (c < 0x80) {
            *written++ = c;
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t extra = 0;
        // The smallest code point that needs this sequence length. It rejects overlong forms: C0
        // 80 decodes to 0, below 0x80, and becomes U+FFFD.
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, extra = 1, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3, minimum = 0x10000;
        } else {
            *written++ = 0xFFFD;
            ++i;
            continue;
        }
        // k counts the bytes taken so far, the lead included. For E2 82 AC, cp goes from 0x2 to
        // 0x82 to 0x20AC, and k ends at 3, one past extra.
        size_t k = 1;
        for (; k <= extra && i + k < n; ++k) {
            unsigned char cc = byteAt(i + k);
            if ((cc & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (k <= extra || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Malformed or truncated sequence: one replacement character for the bytes consumed.
            *written++ = 0xFFFD;
            // A byte that broke the sequence is not skipped but decoded afresh: E2 82 41 stops
            // with k at 2 and gives U+FFFD followed by "A".
            i += std::max<size_t>(k, 1);
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // A surrogate pair carries the 20 bits left after this subtraction: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            *written++ = static_cast<char16_t>(0xD800 + (cp >> 10));
            *written++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            *written++ = static_cast<char16_t>(cp);
        }
    }
    // Cuts off the unused end of the buffer, since multi-byte sequences give fewer units than
    // bytes.
    out.resize(static_cast<size_t>(written - out.data()));
    return out;
}

namespace {

bool isLeadSurrogateAt(std::u16string_view in, size_t i)
{
    // The length test comes before the read of in[i + 1], so a lead surrogate at the very end
    // counts as unpaired.
    return in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
}

} // namespace

std::string utf16ToUTF8(std::u16string_view in)
{
    // ASCII, the common case, narrows unit by unit.
    size_t ascii = 0;
#if defined(__SSE2__)
    // A unit is ASCII exactly when no bit of 0xFF80 is set in it. The comparison with zero then
    // yields two 0xFF bytes per unit, and a full chunk of ASCII gives the mask 0xFFFF.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; ascii + 8 <= in.size(); ascii += 8) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + ascii));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chunk, high), zero)) != 0xFFFF)
            break;
    }
#endif
    // Finishes the tail, or finds the exact stopping unit inside the chunk that failed the test
    // above.
    while (ascii < in.size() && in[ascii] < 0x80)
        ++ascii;
    if (ascii == in.size()) {
        std::string out(in.size(), '\0');
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= in.size(); i += 16) {
            __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
            __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i + 8));
            // Packs 16 units into 16 bytes. The instruction saturates, which changes nothing here
            // because all units are known to be below 0x80.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + i), _mm_packus_epi16(low, upper));
        }
#endif
        for (; i < in.size(); ++i)
            out[i] = static_cast<char>(in[i]);
        return out;
    }
    // The exact size first, so that the text is made once and never grows.
    size_t length = 0;
    // This loop must classify units just as the writing loop below does, because that one writes
    // through a raw pointer without bounds checks. For é, € and U+1F600 the sum is 2 + 3 + 4 = 9
    // bytes.
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t unit = in[i];
        if (unit < 0x80)
            length += 1;
        else if (unit < 0x800)
            length += 2;
        else if (isLeadSurrogateAt(in, i)) {
            length += 4;
            ++i;
        } else
            length += 3; // a unit of the BMP, or an unpaired surrogate written as U+FFFD
    }
    std::string out(length, '\0');
    char* written = out.data();
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp < 0x80) {
            *written++ = static_cast<char>(cp);
            continue;
        }
        // Pairs are tested before lone surrogates, as otherwise the lead of a valid pair would
        // become U+FFFD. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step
        // skips the trail unit.
        if (isLeadSurrogateAt(in, i)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // an unpaired surrogate has no UTF-8 form
        }
        if (cp < 0x800) {
            *written++ = static_cast<char>(0xC0 | (cp >> 6));
            *written++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *written++ = static_cast<char>(0xE0 | (cp >> 12));
            *written++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *written++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *written++ = static_cast<char>(0xF0 | (cp >> 18));
            *written++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *written++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *written++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace Unicode

String::String(const char* utf8)
{
    // A null pointer leaves the String null, whereas a pointer to an empty text makes a present,
    // empty one.
    if (utf8)
        m_impl = createFromUTF8(utf8);
}

String::String(std::string_view utf8)
    : m_impl(createFromUTF8(utf8))
{
}

String::String(const std::string& utf8)
    : String(std::string_view(utf8))
{
}

String::String(std::u16string_view units)
    : m_impl(StringImpl::create(units))
{
}

// The units are copied even from an rvalue, because a StringImpl keeps them behind its own header
// and cannot take over the storage of a std::u16string.
String::String(std::u16string&& units)
    : m_impl(StringImpl::create(units))
{
}

String::String(const char16_t* units)
{
    if (units)
        m_impl = StringImpl::create(units);
}

String String::empty()
{
    static const String instance = constant({});
    return instance;
}

// A text that the table does not supply gets a new static buffer on each call, and that buffer is
// never freed. Calls should therefore be made once per constant and the result kept.
String String::constant(std::string_view utf8)
{
    bool isASCII = std::all_of(utf8.begin(), utf8.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (isASCII) {
        // ASCII bytes are their own Latin-1 units. The table may be full or the text too long for it.
        String shared = StringTable::latin1(utf8, StringTable::Use::Key);
        if (!shared.isNull())
            return shared;
        return String(StringImpl::createStaticFromLatin1(utf8));
    }
    return String(StringImpl::createStatic(Unicode::utf8ToUTF16(utf8)));
}

String String::fromCodePoint(char32_t cp)
{
    StringBuilder builder;
    builder.appendCodePoint(cp);
    return builder.toString();
}

String String::number(int64_t value)
{
    // The longest result, that of the smallest int64_t, has 20 characters, so the conversion
    // cannot run out of room and its error code needs no check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromLatin1(std::string_view(buffer, result.ptr - buffer));
}

// Thus 3.0 gives "3" through the integer path, while 2.5, NaN and the infinities fail the test and
// go to decimalText.
String String::number(double value)
{
    // Whole numbers under 10^15 are their digits, as NumberText::decimalText writes them: the usual
    // values of counters and sums go without its text in between. Negative zero keeps its sign there.
    if (std::abs(value) < 1e15 && value == std::trunc(value) && (value != 0 || !std::signbit(value)))
        return number(static_cast<int64_t>(value));
    return String(NumberText::decimalText(value));
}

std::string String::utf8() const { return Unicode::utf16ToUTF8(view()); }


String String::substring(size_t start, size_t count) const
{
    auto units = view();
    // A start at or past the end gives the shared empty text, but a null String stays null.
    // Otherwise a count that reaches too far is clamped by substr, which also makes the default
    // npos mean "to the end".
    if (start >= units.size())
        return isNull() ? String() : empty();
    if (start == 0 && count >= units.size())
        return *this;
    return String(units.substr(start, count));
}

int32_t String::find(const String& needle, size_t from) const
{
    // The standard search would report an empty needle as found, so that case is answered before
    // it.
    if (needle.isEmpty())
        return -1;
    size_t position = view().find(needle.view(), from);
    return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

int32_t String::find(char16_t unit, size_t from) const
{
    size_t position = view().find(unit, from);
    return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

int32_t String::reverseFind(const String& needle) const
{
    if (needle.isEmpty())
        return -1;
    size_t position = view().rfind(needle.view());
    return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
}

bool String::startsWith(const String& prefix) const { return view().starts_with(prefix.view()); }

bool String::endsWith(const String& suffix) const { return view().ends_with(suffix.view()); }

// A text without units, the null one included, counts as ASCII.
bool String::isASCII() const
{
    return std::all_of(view().begin(), view().end(), [](char16_t unit) { return unit < 0x80; });
}

// Empty parts are kept: "a,,b" split at "," gives "a", "" and "b", and a trailing separator adds a
// last empty part. The result has at least one element, even for an empty text.
std::vector<String> String::split(const String& separator) const
{
    std::vector<String> parts;
    auto units = view();
    if (separator.isEmpty()) {
        parts.push_back(*this);
        return parts;
    }
    size_t start = 0;
    while (true) {
        size_t position = units.find(separator.view(), start);
        // What follows the last separator is the final part, so the loop ends only here.
        if (position == std::u16string_view::npos) {
            parts.emplace_back(units.substr(start));
            break;
        }
        parts.emplace_back(units.substr(start, position - start));
        start = position + separator.length();
    }
    return parts;
}

String String::replaceAll(const String& target, const String& replacement) const
{
    // An empty target would match at every position without moving start forward, so the loop
    // below would not end. A text without the target is returned with its buffer shared.
    if (target.isEmpty() || !contains(target))
        return *this;
    std::u16string out;
    auto units = view();
    size_t start = 0;
    while (true) {
        size_t position = units.find(target.view(), start);
        if (position == std::u16string_view::npos)
            break;
        out.append(units.substr(start, position - start));
        out.append(replacement.view());
        // The search goes on behind the match in the original text, so replacements are not
        // searched again: "aaa" with "aa" replaced by "b" gives "ba".
        start = position + target.length();
    }
    out.append(units.substr(start));
    return String(std::move(out));
}

// Full case mapping of the root locale (ß to "SS"), for text beyond ASCII.
static String caseMapped(const String& text, bool upper)
{
    auto units = text.view();
    if (units.empty())
        return text;
    const UnicodeLibrary& icu = UnicodeLibrary::shared();
    auto map = upper ? icu.strToUpper : icu.strToLower;
    int32_t length = static_cast<int32_t>(units.size());
    std::u16string mapped(units.size(), u'\0');
    // The first try assumes an unchanged length. On overflow ICU reports the length it needs, so
    // ß, one unit that maps to two, succeeds on the second try. Other failures return the text
    // unchanged.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each try, since ICU functions do nothing when they are entered with a failure
        // status.
        UErrorCode status = U_ZERO_ERROR;
        int32_t written = map(mapped.data(), static_cast<int32_t>(mapped.size()), units.data(), length, "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            mapped.assign(static_cast<size_t>(written), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            break;
        mapped.resize(static_cast<size_t>(written));
        return String(std::move(mapped));
    }
    return text;
}

String String::lowercased() const
{
    // ASCII letters of the two cases lie 32 apart, "A" at 65 and "a" at 97, so no library call is
    // needed.
    if (isASCII()) {
        std::u16string out(view());
        for (auto& unit : out)
            if (unit >= 'A' && unit <= 'Z')
                unit += 32;
        return String(std::move(out));
    }
    return caseMapped(*this, false);
}

String String::uppercased() const
{
    if (isASCII()) {
        auto units = view();
        // Upper-case text is its own answer: no copy.
        auto lower = std::find_if(units.begin(), units.end(), [](char16_t unit) { return unit >= 'a' && unit <= 'z'; });
        if (lower == units.end())
            return *this;
        // Written straight into the new buffer: one allocation, the part before the first lower-case unit copied.
        char16_t* out = nullptr;
        auto impl = StringImpl::createUninitialized(units.size(), out);
        // The copy fills the units before start and the loop fills the rest, so none stays
        // uninitialized: for "ABc" start is 2, and only "c" goes through the loop.
        size_t start = static_cast<size_t>(lower - units.begin());
        std::char_traits<char16_t>::copy(out, units.data(), start);
        for (size_t index = start; index < units.size(); ++index) {
            char16_t unit = units[index];
            out[index] = unit >= 'a' && unit <= 'z' ? char16_t(unit - 32) : unit;
        }
        return String(std::move(impl));
    }
    return caseMapped(*this, true);
}

String String::trimmed() const
{
    // Spaces, tabs and line breaks at both ends (the platform's whitespace-and-newline set).
    auto units = view();
    // The range from tab to carriage return also covers line feed, vertical tab and form feed. The
    // library is asked only about units beyond ASCII.
    auto isSpace = [](char16_t unit) {
        if (unit < 0x80)
            return unit == ' ' || (unit >= '\t' && unit <= '\r');
        return unit == 0x85 || UnicodeLibrary::shared().isUWhiteSpace(unit);
    };
    size_t start = 0;
    size_t end = units.size();
    while (start < end && isSpace(units[start]))
        ++start;
    // The bound end > start stops this scan on a text of spaces alone, where start has already
    // reached the end; substring then gives the empty text. Text without outer whitespace comes
    // back sharing its buffer.
    while (end > start && isSpace(units[end - 1]))
        --end;
    return substring(start, end - start);
}

bool String::equalsIgnoringCase(const String& other) const
{
    // Null equals only null here, not the empty text, in line with operator==.
    if (isNull() || other.isNull())
        return isNull() == other.isNull();
    auto a = view();
    auto b = other.view();
    // ASCII text folds to its lower case; only text beyond it needs full case folding ("ſ" is "s").
    if (isASCII() && other.isASCII()) {
        auto lower = [](char16_t unit) { return unit >= 'A' && unit <= 'Z' ? char16_t(unit + 32) : unit; };
        // The sizes are compared first because this form of std::equal takes the length of b on
        // trust.
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
    }
    // No character folds to nothing.
    if (a.empty() || b.empty())
        return false;
    // Lengths are not compared on this path, since full folding can change them: "ß" folds to "ss"
    // and so equals "SS".
    UErrorCode status = U_ZERO_ERROR;
    return UnicodeLibrary::shared().strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
               static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status)
        == 0;
}

// Null operands count as empty, and the sum is a present text even when both are null.
String operator+(const String& a, const String& b)
{
    std::u16string out;
    out.reserve(a.length() + b.length());
    out.append(a.view());
    out.append(b.view());
    return String(std::move(out));
}

void StringBuilder::appendUTF8(std::string_view utf8) { m_units.append(Unicode::utf8ToUTF16(utf8)); }

void StringBuilder::appendCodePoint(char32_t cp)
{
    // Values above U+10FFFF have no surrogate pair, so they are replaced before appendUTF16, which
    // relies on that limit.
    Unicode::appendUTF16(m_units, cp <= 0x10FFFF ? cp : 0xFFFD);
}

} // namespace Orvex
