#pragma once

#include "runtime/String.h"

// Facts about the framework build, shared by every executable that links it.
namespace OrvexFramework {

Orvex::String version();

}
