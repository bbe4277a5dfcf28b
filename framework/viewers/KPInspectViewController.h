#pragma once

#include "core/RefCounted.h"
#include "runtime/Dictionary.h"
#include "runtime/String.h"
#include <functional>

namespace Orvex {
class ViewController;
}
class KPRuntimeActionContext;

// What the run inspector tells the task that opened it (main thread).
class KPInspectViewControllerDelegate {
public:
    virtual ~KPInspectViewControllerDelegate() = default;
    virtual void inspectViewControllerResume() = 0;
    virtual void inspectViewControllerCancel() = 0;
    virtual void inspectViewControllerMuteBreakpoint(bool mute) = 0;
    virtual bool inspectViewControllerCanMuteBreakpoint() = 0;
    virtual bool inspectViewControllerOptions() { return false; }
};

// The run inspector: shows chosen variables of a run while the run waits. The viewers install the
// screen; until then nothing is shown and a breakpoint that inspects goes on at once.
class KPInspectViewController : public Orvex::RefCounted<KPInspectViewController> {
public:
    virtual ~KPInspectViewController() = default;

    static Orvex::RefPtr<KPInspectViewController> inspector();
    // Null goes back to the base.
    static void setInspector(Orvex::RefPtr<KPInspectViewController>);

    // The variables named by the comma list (the input when it is empty) that hold a value, by name;
    // empty when none does.
    virtual Orvex::RefPtr<Orvex::Dictionary> prepareInspectData(
        KPRuntimeActionContext&, const Orvex::String& inVariable, bool includeActionOutput);
    // Main thread: shows the data titled as given and answers the screen, or null when nothing was shown.
    // The delegate is told how the inspection ended, once; it stays alive until then.
    virtual Orvex::RefPtr<Orvex::ViewController> present(const Orvex::RefPtr<KPRuntimeActionContext>&,
        const Orvex::Dictionary& data, int64_t inspectType, const Orvex::String& title,
        std::shared_ptr<KPInspectViewControllerDelegate> delegate);
};
