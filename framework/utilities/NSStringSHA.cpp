/*
 * Hashes a text into hexadecimal SHA-1, answering null first so that it never gets the digest of
 * an empty text.
 */
#include "utilities/NSStringSHA.h"

#include "crypto/SHA1.h"

namespace NSStringSHA {

Orvex::String sha1(const Orvex::String& text)
{
    if (text.isNull())
        return {};
    return Orvex::String(Orvex::SHA1::hex(Orvex::SHA1::hash(text.utf8())));
}

} // namespace NSStringSHA
