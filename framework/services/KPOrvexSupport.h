#pragma once

#include "runtime/Object.h"

namespace Orvex {
class URL;
class ViewController;
}

// The host support of the executable: what the framework asks of the program it runs in.
//
// Only the link test and the screens are here so far; the rest comes with the host-support issue,
// which completes this class in place. Until an executable installs its own, the plain instance
// answers that every link can be opened and shows screens through the process's presenter.
class KPOrvexSupport : public Orvex::Object {
    ORVEX_OBJECT(KPOrvexSupport, Orvex::Object)
public:
    KPOrvexSupport() = default;

    // The installed host support, else a plain instance made on first use.
    static Orvex::RefPtr<KPOrvexSupport> orvexSupport();
    // Installs the executable's host support; null goes back to the plain instance.
    static void setOrvexSupport(Orvex::RefPtr<KPOrvexSupport>);

    // Whether the executable can open the link. May raise.
    virtual bool canOpenURL(const Orvex::URL*) const { return true; }
    // The kind of executable: 0 the host application, 1 the widget, 2 the action extension, 3 the Messages
    // extension, 4 the Siri intents extension. Any thread.
    virtual int32_t projectType() const { return 0; }

    // The screen under everything the framework presents: the presenter's root; null where nothing
    // can be shown. Main thread only.
    virtual Orvex::RefPtr<Orvex::ViewController> rootViewController() const;
    // From the root on, presented controllers first, then a navigation controller's top controller or a
    // tab bar controller's selected one; null without a root. Main thread only.
    Orvex::RefPtr<Orvex::ViewController> topmostPresentedViewController() const;
};
