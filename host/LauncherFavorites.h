#pragma once

#include "ui/View.h"

namespace Orvex {
class Button;
class ViewController;
} // namespace Orvex
class KPActionsFavoritesController;

// What the launcher window offers of the favorites: the star in the bottom left corner opens the radial
// favorites menu over the grid, and "Favorites" in the bottom right presents the favorites screen. The
// overlay fills the window and takes touches only on its two buttons.
class LauncherFavoritesOverlay final : public Orvex::View {
    ORVEX_OBJECT(LauncherFavoritesOverlay, Orvex::View)
public:
    explicit LauncherFavoritesOverlay(Orvex::ViewController& screen);
    ~LauncherFavoritesOverlay() override;

    Orvex::Button& menuButton() const { return *m_menuButton; }
    Orvex::Button& screenButton() const { return *m_screenButton; }
    // Presents the radial menu, open, over the screen; the tapped favorite runs once the menu has gone.
    static Orvex::RefPtr<KPActionsFavoritesController> openFavoritesMenu(Orvex::ViewController& over);

    Orvex::RefPtr<Orvex::View> hitTest(Orvex::Point) override;

protected:
    void layoutSubviews() override;

private:
    Orvex::WeakPtr<Orvex::ViewController> m_screen;
    Orvex::RefPtr<Orvex::Button> m_menuButton;
    Orvex::RefPtr<Orvex::Button> m_screenButton;
};
