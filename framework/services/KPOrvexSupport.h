#pragma once

#include "runtime/Color.h"
#include "runtime/Object.h"

namespace Orvex {
class Array;
class Dictionary;
class Image;
class URL;
class View;
class ViewController;
} // namespace Orvex

class KPAction;
class KPActionBase;
class KPActionFolder;
class KPTask;

// The executable's kinds, as `projectType` answers them.
enum KPProjectType : int64_t {
    KPProjectTypeApp = 0,
    KPProjectTypeWidget = 1,
    KPProjectTypeActionExtension = 2,
    KPProjectTypeMessagesExtension = 3,
    KPProjectTypeIntentsExtension = 4,
};

// The host support of the executable: everything the framework needs of the program it runs in (its
// screens, opening and testing links, its state, the host application's own services) is asked here and
// nowhere else, so the same framework runs in every executable. Each executable installs its subclass at
// start; this base answers neutrally, as the host application with no window: project type 0, no screens
// beyond the presenter's, links neither opened nor openable, and the host application's services doing
// nothing.
//
// Hooks that touch screens are for the main thread; `projectType`, `canOpenURL` and `applicationState`
// may be asked from any thread.
class KPOrvexSupport : public Orvex::Object {
    ORVEX_OBJECT(KPOrvexSupport, Orvex::Object)
public:
    KPOrvexSupport() = default;

    // The installed host support, else a plain instance made on first use and kept.
    static Orvex::RefPtr<KPOrvexSupport> orvexSupport();
    // Installs the executable's host support; null goes back to a plain instance.
    static void setOrvexSupport(Orvex::RefPtr<KPOrvexSupport>);
    // "Orvex App", "Orvex Widget", "Orvex Extension", "iMessage Extension"; null for any other kind.
    static Orvex::String projectTypeName(int64_t projectType);

    virtual bool useActionsViewControllerV2() const { return true; }
    // Asks the user for notification permission (the host application).
    virtual void registerUserNotificationSettings() { }

    // The screen under everything the framework presents: the presenter's root; null where nothing can
    // be shown.
    virtual Orvex::RefPtr<Orvex::ViewController> rootViewController() const;
    // From the root on: presented controllers first, then a navigation controller's top controller or a
    // tab bar controller's selected one; null without a root.
    Orvex::RefPtr<Orvex::ViewController> topmostPresentedViewController() const;
    virtual Orvex::RefPtr<Orvex::View> keyWindow() const;
    virtual bool isRunningInFullScreen() const { return true; }

    // Links of the system's own scheme that the host takes itself: replies to x-callback callers
    // (`handleOpenURL`) and links queued for the performer (`handleLocalURL`). YES when taken.
    virtual bool handleOpenURL(const Orvex::URL*) { return false; }
    virtual bool handleLocalURL(const Orvex::URL*) { return false; }
    // Opens a link the framework hands out; YES when it was opened.
    virtual bool openURL(const Orvex::URL*) { return false; }
    // Whether the executable can open the link. May raise.
    virtual bool canOpenURL(const Orvex::URL*) const { return false; }

    // The host application's store services: actions imported from outside, with the link's query values
    // as their variables, are added to the user's store; a single action may be run at once.
    virtual void installActions(const Orvex::Array& actions, const Orvex::Dictionary* variables) { }
    virtual void installAction(
        const Orvex::RefPtr<KPAction>&, const Orvex::Dictionary* variables, bool initialize, bool perform) { }
    virtual void installSampleActions() { }
    // Called by a restore once every action is gone: no region is watched any more.
    virtual void allActionsRemoved();
    virtual void shareActionFolder(const Orvex::RefPtr<KPActionFolder>&, const Orvex::RefPtr<Orvex::ViewController>& parent) { }
    virtual void shareAction(const Orvex::RefPtr<KPActionBase>&, const Orvex::RefPtr<Orvex::ViewController>& parent,
        const Orvex::RefPtr<Orvex::Object>& buttonItem) { }
    virtual void addToHomeScreen(const Orvex::RefPtr<KPActionBase>&) { }
    virtual void showWhatsNew(const Orvex::RefPtr<Orvex::ViewController>&, bool updateSpotlightIndex) { }
    virtual void openIn(const Orvex::RefPtr<KPActionBase>&, const Orvex::RefPtr<Orvex::ViewController>& parent) { }
    virtual void updateSpotlightIndex(bool force) { }
    virtual void showLogForAction(const Orvex::RefPtr<KPActionBase>&) { }

    // 0 active, 1 inactive, 2 background.
    virtual int64_t applicationState() const { return 0; }
    // Whether the person lets the executable show local notifications (the permission the system asks
    // for); the base shows none.
    virtual bool requestNotificationAuthorization() { return false; }
    // Shows a local notification now: a dictionary with "fireDate", "alertAction", "alertBody",
    // "soundName" and "userInfo".
    virtual void presentLocalNotificationNow(const Orvex::RefPtr<Orvex::Object>& notification) { }
    virtual bool networkActivityIndicatorVisible() const { return false; }
    virtual void setNetworkActivityIndicatorVisible(bool) { }

    // Looks of the launcher cells and forms.
    virtual Orvex::RefPtr<Orvex::Color> defaultTintColor() const;
    virtual Orvex::Size actionIconSize(bool large) const { return {}; }
    virtual Orvex::RefPtr<Orvex::Color> actionViewTextColor() const;
    virtual Orvex::RefPtr<Orvex::Image> iconForTask(const KPTask&) const;
    virtual double statusbarHeight() const { return 20; }
    // 1 (portrait) when the main screen is narrower than tall, else 3 (landscape).
    virtual int64_t interfaceOrientation() const;
    bool isInterfaceOrientationLandscape() const;

    virtual int64_t projectType() const { return KPProjectTypeApp; }
    virtual int64_t messagesAppPresentationStyle() const { return 0; }
    virtual Orvex::RefPtr<Orvex::Object> createTaskWorker(const KPTask&) const { return nullptr; }
};
