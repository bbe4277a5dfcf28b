#include "viewers/KPInspectViewController.h"

#include "core/InstalledInstance.h"
#include "engine/KPRuntimeActionContext.h"
#include "runtime/Array.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace {

constinit InstalledInstance<KPInspectViewController, KPInspectViewController> installedInspector;

} // namespace

RefPtr<KPInspectViewController> KPInspectViewController::inspector()
{
    return installedInspector.get();
}

void KPInspectViewController::setInspector(RefPtr<KPInspectViewController> inspector)
{
    installedInspector.install(std::move(inspector));
}

RefPtr<Dictionary> KPInspectViewController::prepareInspectData(KPRuntimeActionContext& context, const String& inVariable, bool)
{
    auto data = Dictionary::create();
    String list = inVariable.isEmpty() ? String("input") : inVariable;
    auto names = NSStringExtended::componentsSeparatedByString(list, ",");
    for (size_t index = 0; names && index < names->count(); ++index) {
        String name = NSStringExtended::trim(names->at(index).description());
        if (name.isEmpty())
            continue;
        if (Value value = context.valueForVariable(name))
            data->set(name, value);
    }
    return data;
}

RefPtr<ViewController> KPInspectViewController::present(const RefPtr<KPRuntimeActionContext>&, const Dictionary&, int64_t,
    const String&, std::shared_ptr<KPInspectViewControllerDelegate>)
{
    return nullptr;
}
