#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {
class Object;
}
class KPAction;
class KPActionEditorContext;
class KPActionIcon;
class KPRuntimeActionContext;

// What the tasks that change their own action share: the host's action editor when the run came from
// it, else the stored action, changed and saved through the store.
namespace KPRunActionSupport {

// The editor named by the run's "$actionEditor", or null; `holder` keeps it alive.
KPActionEditorContext* actionEditor(KPRuntimeActionContext&, Orvex::RefPtr<Orvex::Object>& holder);
// The run action's identifier; null without an action.
Orvex::String runActionUID(const KPRuntimeActionContext&);
// The stored action with the run action's identifier, changed and saved with the folder that holds it;
// NO (nothing changed) when the store has none.
bool updateStoredAction(const KPRuntimeActionContext&, const std::function<void(KPAction&)>& change);
// Saves the action with the folder that holds it.
void saveAction(const Orvex::RefPtr<KPAction>&);
// Gives the run's action the icon: through the host's action editor when the run came from it, else the
// stored action, else the run's "$action"; NO when there is none of them.
bool setActionIcon(KPRuntimeActionContext&, const Orvex::RefPtr<KPActionIcon>&);

} // namespace KPRunActionSupport
