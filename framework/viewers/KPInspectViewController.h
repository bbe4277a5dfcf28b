#pragma once

#include "core/RefCounted.h"
#include "runtime/Array.h"
#include "runtime/String.h"
#include <functional>
#include <memory>

namespace Orvex {
class ViewController;
}
class KPRuntimeActionContext;

// What the run inspector tells the one that opened it (main thread). Every call is optional: the
// toolbar offers Resume and Mute only to a delegate that answers them (`answers`).
class KPInspectViewControllerDelegate {
public:
    enum Answer : int32_t { AnswersResume = 1, AnswersCancel = 2, AnswersMute = 4, AnswersCanMute = 8 };
    virtual ~KPInspectViewControllerDelegate() = default;
    virtual int32_t answers() const { return AnswersResume | AnswersCancel | AnswersMute | AnswersCanMute; }
    virtual void inspectViewControllerResume() { }
    virtual void inspectViewControllerCancel() { }
    virtual void inspectViewControllerMuteBreakpoint(bool /*mute*/) { }
    virtual bool inspectViewControllerCanMuteBreakpoint() { return false; }
    // YES when the delegate handled the options button itself.
    virtual bool inspectViewControllerOptions() { return false; }
};

// The run inspector as a breakpoint reaches it: the entries to show and the screen that shows them
// (`KPInspectScreen`). Tests install a recorder in its place.
class KPInspectViewController : public Orvex::RefCounted<KPInspectViewController> {
public:
    virtual ~KPInspectViewController() = default;

    static Orvex::RefPtr<KPInspectViewController> inspector();
    // Null goes back to the base.
    static void setInspector(Orvex::RefPtr<KPInspectViewController>);

    // The inspect entries of a run: each variable of the comma list once, under its name without a
    // "::" type (the input when the list is empty), then the watched variables and macro expressions of
    // the workflow, then, when asked, the action's output arguments decoded under "Action Output".
    // Variables without a value are left out.
    virtual Orvex::RefPtr<Orvex::Array> prepareInspectData(
        KPRuntimeActionContext&, const Orvex::String& inVariable, bool includeActionOutput);
    // Main thread: shows the entries titled as given and answers the screen, or null when nothing was
    // shown. The delegate is told how the inspection ended; it stays alive until the screen goes.
    virtual Orvex::RefPtr<Orvex::ViewController> present(const Orvex::RefPtr<KPRuntimeActionContext>&,
        const Orvex::Array& data, int64_t inspectType, const Orvex::String& title,
        std::shared_ptr<KPInspectViewControllerDelegate> delegate);
};
