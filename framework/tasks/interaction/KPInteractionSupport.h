#pragma once

class KPTask;

// What the interaction tasks share about where a run can ask a person.
namespace KPInteractionSupport {

// YES when a screen can reach a person: not a background run, not a widget workflow, and the process's
// presenter shows screens. A task that must ask where this is NO does not wait for a screen that never
// comes.
bool canAsk(const KPTask&);

} // namespace KPInteractionSupport
