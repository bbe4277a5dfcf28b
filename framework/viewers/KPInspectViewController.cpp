/*
 * Gathers the values of a paused run and puts them on a screen. prepareInspectData fills one array
 * in a fixed order: the requested variables, then the workflow's watches, then the action's
 * output. present hands such an array to a new KPInspectScreen shown over the topmost view
 * controller. Callers reach both through inspector(), so an installed replacement takes over the
 * gathering as well as the showing.
 */
#include "viewers/KPInspectViewController.h"

#include "viewers/KPInspectEntry.h"
#include "viewers/KPInspectScreen.h"
#include "core/InstalledInstance.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include "services/KPNavigationController.h"
#include "ui/ViewController.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>

using namespace Orvex;

namespace {

// constinit makes the compiler reject a constructor that would need to run at startup, so the slot
// is usable even from other static initialisers.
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

RefPtr<Array> KPInspectViewController::prepareInspectData(KPRuntimeActionContext& context, const String& inVariable, bool includeActionOutput)
{
    std::vector<String> names;
    if (inVariable.isEmpty()) {
        names.push_back("input");
    } else {
        // Order of first mention is kept. "photo, text,,photo" gives photo and text: the empty
        // part and the repeat are dropped.
        for (const String& part : inVariable.split(",")) {
            String name = KPAction::variableNameForString(part).trimmed();
            if (!name.isEmpty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    auto entries = Array::create();
    for (const String& name : names) {
        if (Value value = context.valueForVariable(name))
            entries->append(Value(KPInspectEntry::entryWithKey(name, value)));
    }
    auto* action = Value(context.action()).as<KPAction>();
    RefPtr<KPTasks> workflow = action ? action->runtimeTasks() : nullptr;
    if (action && workflow) {
        RefPtr<Array> watches = KPSystemActionContext::instance()->listInspectWatchesForActionUID(action->uid(), workflow->uid());
        // A null watch list ends the loop at once, since the pointer is tested before count() is
        // called.
        for (size_t index = 0; watches && index < watches->count(); ++index) {
            auto entry = KPInspectEntry::entryWithWatchExpression(watches->at(index).description());
            if (entry->macro()) {
                String expansion = context.expandMacro(entry->macroExpression(), true);
                if (expansion.isEmpty())
                    continue;
                entry->setValue(expansion);
            } else {
                String name = entry->key().description();
                // A requested variable was already dealt with in the first pass, so watching it
                // too adds no second entry.
                if (std::find(names.begin(), names.end(), name) != names.end())
                    continue;
                Value value = context.valueForVariable(name);
                if (!value)
                    continue;
                entry->setValue(value);
            }
            entries->append(Value(entry));
        }
    }
    if (includeActionOutput && action) {
        RefPtr<Dictionary> output = action->outputForActionContext(&context);
        if (output && output->count() > 0) {
            auto decoded = Dictionary::create();
            // Each output value is turned into its description before decoding, so values that are
            // not strings end up as text.
            for (const auto& [key, value] : output->entries())
                decoded->set(key, NSURLExtended::decodeValue(value.description()));
            entries->append(Value(KPInspectEntry::entryWithKey(String("Action Output"), Value(decoded))));
        }
    }
    return entries;
}

RefPtr<ViewController> KPInspectViewController::present(const RefPtr<KPRuntimeActionContext>& context, const Array& data, int64_t inspectType,
    const String& title, std::shared_ptr<KPInspectViewControllerDelegate> delegate)
{
    RefPtr<ViewController> top = UIAlertControllerExtended::presentedViewController();
    if (!top)
        return nullptr;
    // The screen is set up completely before it is presented, because presenting can load its view
    // and that may read these settings.
    auto screen = KPInspectScreen::newInstance();
    screen->setActionContext(context.get());
    screen->setDelegate(std::move(delegate));
    // The screen gets an array of its own, so adding or removing entries on either side does not
    // change the other's list.
    screen->setData(Value(data.mutableCopy()));
    screen->setInspectType(inspectType);
    screen->setTitle(title);
    // When the presentation is refused, the local reference is dropped here and the caller gets
    // null rather than a screen that is not visible.
    if (!top->presentViewController(screen, true))
        return nullptr;
    return screen;
}
