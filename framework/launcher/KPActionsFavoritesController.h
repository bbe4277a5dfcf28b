#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "launcher/KPRadialMenuDelegate.h"
#include "ui/ViewController.h"

namespace Orvex {
class Button;
class Label;
} // namespace Orvex
class KPAction;
class KPActionsFavoritesView;
class KPFavoritesDataSource;

// The screen of the radial favorites menu: the menu in the bottom left (alignment 0) or right (1) corner,
// a tapped favorite run through the performer (after the screen has gone, with `hideAfterPerform`), the
// menu ranked again when such a run ends, and a tap on the anchor closing the screen. A warning shows
// while there is no favorite. Main thread only, but for the performer's callbacks.
class KPActionsFavoritesController : public Orvex::ViewController,
                                     public KPRadialMenuDelegate,
                                     public KPActionPerformerDelegate,
                                     public KPActionPerformerHints {
    ORVEX_OBJECT(KPActionsFavoritesController, Orvex::ViewController)
public:
    KPActionsFavoritesController();
    ~KPActionsFavoritesController() override;

    int64_t favoritesAlignment() const { return m_favoritesAlignment; }
    void setFavoritesAlignment(int64_t);
    const Orvex::RefPtr<KPFavoritesDataSource>& favoritesDataSource() const { return m_favoritesDataSource; }
    void setFavoritesDataSource(Orvex::RefPtr<KPFavoritesDataSource>);
    bool hideAfterPerform() const { return m_hideAfterPerform; }
    void setHideAfterPerform(bool hide) { m_hideAfterPerform = hide; }

    KPActionsFavoritesView* favoritesView() const { return m_favoritesView.get(); }
    Orvex::View* warningView() const { return m_warningView.get(); }
    Orvex::Button* leftButton() const { return m_btnFavoritesLeft.get(); }
    Orvex::Button* rightButton() const { return m_btnFavoritesRight.get(); }

    void close();
    // Runs the favorite through the performer; null does nothing.
    void performAction(const Orvex::RefPtr<KPAction>&);

    // A press that began elsewhere (on the launcher) goes on in the menu; points in the menu's coordinates.
    void touchesBeganWithPoint(Orvex::Point);
    void touchesMovedWithPoint(Orvex::Point);
    void touchesEndedWithPoint(Orvex::Point);
    void touchesCancelled();

    // KPRadialMenuDelegate
    void radialMenuViewTapped(KPRadialMenu&, Orvex::View&, Orvex::Point) override;
    void radialMenuViewLongPress(KPRadialMenu&, Orvex::View&, Orvex::Point) override { }
    void radialMenuHighlightView(KPRadialMenu&, Orvex::View&, bool) override { }
    void radialMenuExpanded(KPRadialMenu&, bool) override { }
    // The menu is where runs start: they need not wait for it to go away.
    bool allowActionPerformerPerformAction() const override { return true; }
    // KPActionPerformerDelegate (any thread): the menu is ranked again on the main loop.
    void performEnded(KPRuntimeActionContext*, int64_t result) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void updateFavoritesButtons();
    // Shown exactly while there is no favorite.
    void updateWarning();
    void layout();

    int64_t m_favoritesAlignment { 0 };
    Orvex::RefPtr<KPFavoritesDataSource> m_favoritesDataSource;
    bool m_hideAfterPerform { false };
    Orvex::RefPtr<KPActionsFavoritesView> m_favoritesView;
    Orvex::RefPtr<Orvex::View> m_warningView;
    Orvex::RefPtr<Orvex::Button> m_btnFavoritesLeft;
    Orvex::RefPtr<Orvex::Button> m_btnFavoritesRight;
};
