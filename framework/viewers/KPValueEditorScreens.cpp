/*
 * Holds the process's current set of value editors and supplies a base whose opening calls only
 * write a log line. Presenters fetch the set with current(), and install() replaces it; a subclass
 * overrides the calls to show real editors.
 */
#include "viewers/KPValueEditorScreens.h"

#include "viewers/KPEditorScreens.h"
#include "core/InstalledInstance.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPValueEditorScreens)

namespace {
// Being constinit, the holder is ready before dynamic initializers run, so start-up code in other
// files can already use it.
constinit InstalledInstance<KPValueEditorScreens, KPEditorScreens> s_valueEditorScreens;
}

RefPtr<KPValueEditorScreens> KPValueEditorScreens::current()
{
    return s_valueEditorScreens.get();
}

void KPValueEditorScreens::install(RefPtr<KPValueEditorScreens> screens)
{
    s_valueEditorScreens.install(std::move(screens));
}

void KPValueEditorScreens::editList(const KPListEditorRequest& request)
{
    Log::write("No list editor to show \"%@\"", { request.title });
}

void KPValueEditorScreens::editGroup(KPDataDescriptor&, KPGroup&, bool, ViewController*)
{
    Log::write("No group editor to show");
}

void KPValueEditorScreens::editChoice(KPDataDescriptor&, KPChoice&, int64_t, ViewController*)
{
    Log::write("No choice editor to show");
}

void KPValueEditorScreens::editNamedValue(KPDataDescriptor&, KPNamedValue*, const String&, ViewController*)
{
    Log::write("No named-value editor to show");
}
