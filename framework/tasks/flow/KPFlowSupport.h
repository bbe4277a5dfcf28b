#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <cstdint>
#include <vector>

namespace Orvex {
class Array;
class AttributedString;
}

class KPNamedValue;
class KPTask;
class KPTask_ControlFlow;
class KPTask_ControlFlowBlock;
class KPTask_ControlFlowBlockEnd;

// What the flow tasks share when they build their blocks and describe their conditions.
namespace KPFlowSupport {

// A block end titled for the editor's entry that adds a task to its block.
Orvex::RefPtr<KPTask_ControlFlowBlockEnd> blockEnd(const Orvex::String& title);
// A new block holding only an untitled block end.
Orvex::RefPtr<KPTask_ControlFlowBlock> emptyBlock();
// Inserts the tasks at the position in reverse order, so that they keep their order there.
void prependTasks(KPTask_ControlFlowBlock&, const std::vector<Orvex::RefPtr<KPTask>>&, int64_t index);
// Gives every block the owner's action and the owner as parent.
void linkBlocks(KPTask_ControlFlow&);
// The first task of the block, or null.
Orvex::RefPtr<KPTask> firstTask(const Orvex::RefPtr<KPTask_ControlFlowBlock>&);
// The markup of "(condition)" with the condition as a tagged expression ("UNSPECIFIED" as an error when
// empty), then " : label" with the label as a property when there is one.
Orvex::String conditionMarkup(const Orvex::String& condition, const Orvex::String& label);

} // namespace KPFlowSupport

namespace KPFlowSupport {

// The name = value entries of an argument list, in order; other elements (a record of an unknown class)
// are passed over.
std::vector<Orvex::RefPtr<KPNamedValue>> namedValues(const Orvex::Array*);
// NO after showing "Condition must be specified" when the task's condition is empty.
bool requireCondition(KPTask&, const Orvex::String& condition);
// Blocks the calling thread for the time on the process clock (virtual time in tests); a cancelled run
// thread wakes early. Answers NO when it was cancelled.
bool sleep(double seconds);
// How many pauses of `sleep` have begun (their end fixed on the process clock) and ended in this process:
// tests that drive the virtual clock wait on these instead of on time.
uint64_t pausesBegun();
uint64_t pausesEnded();

} // namespace KPFlowSupport
