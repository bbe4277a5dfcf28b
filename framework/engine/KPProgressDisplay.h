#pragma once

#include "core/RefCounted.h"
#include "runtime/String.h"
#include <functional>

// What the performer shows of a run through the progress display (the waiting warning, the done or
// failed feedback at a run's end). The display's own subsystem installs the process-wide instance and
// the factory of new ones; until then nothing is shown. Main thread.
class KPProgressDisplay : public Orvex::RefCounted<KPProgressDisplay> {
public:
    virtual ~KPProgressDisplay() = default;

    virtual void setTitle(const Orvex::String&) { }
    virtual void setSubTitle(const Orvex::String&) { }
    virtual void show() { }
    virtual void hide() { }
    virtual void done() { }
    virtual void failed() { }

    using Factory = std::function<Orvex::RefPtr<KPProgressDisplay>()>;
    // The shared display and the maker of new displays; null until installed.
    static Orvex::RefPtr<KPProgressDisplay> sharedInstance();
    static Orvex::RefPtr<KPProgressDisplay> create();
    static void install(Orvex::RefPtr<KPProgressDisplay> shared, Factory);
};
