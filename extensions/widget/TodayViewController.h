#pragma once

#include "engine/KPURLHandler.h"
#include "model/KPDataSourceDelegate.h"
#include "notify/NotificationObserver.h"
#include "ui/ViewController.h"

class KPFavoritesViewController;

// The widget's screen: the favorites grid of the default domain, embedded. The engine runs only while
// the widget is on screen (its run queue, the background scheduler and the location service); the grid
// is then a delegate of the scheduler, and the widget one of the store, so that scheduled and
// place-triggered actions follow changes made elsewhere. Its height is the grid's content plus 16 points,
// at least 184, when expanded, and what the host offers when compact. Main thread only.
class TodayViewController final : public Orvex::ViewController, public KPURLHandler, public KPDataSourceDelegate {
    ORVEX_OBJECT(TodayViewController, Orvex::ViewController)
public:
    enum DisplayMode : int64_t { Compact = 0, Expanded = 1 };

    TodayViewController();
    ~TodayViewController() override;
    // The one controller of the process, once its view loaded.
    static TodayViewController* todayViewController();

    KPFavoritesViewController* favoritesViewController() const { return m_favorites.get(); }
    bool appeared() const { return m_appeared; }

    // Whether the host shows the widget in display modes (compact and expanded), told before the view
    // loads; a host without them gets the grid's height at load and at every appearance.
    void setExtensionSupportsDisplayModes(bool supported) { m_supportsDisplayModes = supported; }
    bool extensionSupportsDisplayModes() const { return m_supportsDisplayModes; }
    // The largest mode the widget lets the host show it in: compact until the view has loaded in a host
    // with display modes, which the widget asks for the expanded one.
    int64_t largestAvailableDisplayMode() const { return m_largestAvailableDisplayMode; }

    // Width 0 (the host's), height the grid's content height plus 16, at least 184.
    Orvex::Size calcPreferredContentSize();
    // The host's display mode is kept whenever it changes; the size follows it only while the widget is
    // on screen, and on appearing only in the expanded mode.
    void widgetActiveDisplayModeDidChange(int64_t mode, Orvex::Size maximumSize);
    int64_t activeDisplayMode() const { return m_activeDisplayMode; }
    bool widgetPerformUpdate() { return true; }
    Orvex::EdgeInsets widgetMarginInsetsForProposedMarginInsets(Orvex::EdgeInsets) { return {}; }
    void updateTextColor();

    void extensionDidBecomeActive();
    void extensionDidResignActive();
    // The process's memory warning (MemoryWarningMonitor): the app directory, made again on its next
    // use, is let go.
    void didReceiveMemoryWarning();

    void openURL(const Orvex::String& link, KPTask*, const Orvex::String& errorTitle) override;
    void dataSourceActionUpdated(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& action, bool scheduleChanged,
        const Orvex::RefPtr<Orvex::Object>& oldLocation, const Orvex::RefPtr<Orvex::Object>& newLocation) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    void loadView() override;
    Orvex::RefPtr<Orvex::ViewController> visibleChildViewController() const override { return m_favorites; }
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    Orvex::RefPtr<KPFavoritesViewController> m_favorites;
    bool m_appeared { false };
    bool m_supportsDisplayModes { true };
    int64_t m_largestAvailableDisplayMode { Compact };
    int64_t m_activeDisplayMode { Expanded };
    Orvex::NotificationObserver m_memoryWarningObserver;
};
