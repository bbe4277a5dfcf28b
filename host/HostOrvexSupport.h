#pragma once

#include "services/KPOrvexSupport.h"

// The host support of `orvex`, the command-line stand-in of the host application: links go to the
// desktop's opener (or are printed), and actions imported from outside are added to the store.
class HostOrvexSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(HostOrvexSupport, KPOrvexSupport)
public:
    HostOrvexSupport() = default;

    // Links of the system's own scheme (the host routes them); with an opener, links whose scheme the
    // desktop has a handler for; without one, web links, which are printed.
    bool canOpenURL(const Orvex::URL*) const override;
    // Replies of our own scheme go to the performer's router like any other link.
    bool handleOpenURL(const Orvex::URL*) override;
    bool openURL(const Orvex::URL*) override;
    // A link of our scheme with the host "$orvexNotification$" (a chat code block's Copy link) is posted
    // in this process as the notification of that name, with the link under "url", for the message table
    // on screen; it goes to no opener and no router.
    bool handleLocalURL(const Orvex::URL*) override;
    static bool postLinkNotification(const Orvex::URL&);

    // Each action is added to the store; the values of the link that brought it become its own ("a:")
    // variables, except the link's own keys and names of the engine ("$...", "orvex-...", "x-...") and
    // other scopes.
    void installActions(const Orvex::Array& actions, const Orvex::Dictionary* variables) override;
    // Adds the action as above and, when asked, queues a run of it.
    void installAction(
        const Orvex::RefPtr<KPAction>&, const Orvex::Dictionary* variables, bool initialize, bool perform) override;

    // Local notifications go to the desktop's notification service; when it cannot take one, a log line
    // says why.
    bool requestNotificationAuthorization() override { return true; }
    // One cell of the launcher's tile grid on the current device profile.
    Orvex::Size actionIconSize(bool folder) const override;
    void presentLocalNotificationNow(const Orvex::RefPtr<Orvex::Object>& notification) override;
};
