#include "utilities/NSDataExtended.h"

#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "text/UTF8.h"

using namespace Orvex;

namespace NSDataExtended {

String asString(const Data& data)
{
    std::string_view bytes = data.asStringView();
    if (!UTF8::isValid(bytes))
        return {};
    return String(bytes);
}

} // namespace NSDataExtended
