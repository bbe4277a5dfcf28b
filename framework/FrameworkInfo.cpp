/*
 * Gives callers the version string held by the ORVEX_VERSION macro.
 */
#include "FrameworkInfo.h"

namespace OrvexFramework {

Orvex::String version() { return ORVEX_VERSION; }

}
