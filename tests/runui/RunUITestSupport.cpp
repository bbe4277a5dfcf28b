/*
 * Keeps the class definition of RecordingPromptDelegate in a single translation unit.
 */
#include "RunUITestSupport.h"

#include "runtime/ClassBuilder.h"

namespace OrvexTest {

ORVEX_DEFINE_CLASS(RecordingPromptDelegate)

} // namespace OrvexTest
