#include "model/KPLikeDictionary.h"

#include "runtime/ClassInfo.h"

namespace {

// Known from the start, so that property types naming it are checked even before a class adopts it.
const bool registered = (Orvex::Protocols::registerProtocol(KPLikeDictionary::protocolName), true);

} // namespace
