/*
 * Registers the item source protocol's name with the runtime during static initialisation.
 */
#include "ui/ActivityItemSource.h"

#include "runtime/ClassInfo.h"

namespace {
const bool registered = (Orvex::Protocols::registerProtocol(Orvex::ActivityItemSource::protocolName), true);
}
