#pragma once

#include "launcher/KPFavoritesViewController.h"

// The favorites grid of the messages extension: the favorites of the "iMessage" domain, at most 16, then
// the add tile, on a dark veil while a run goes on and without marks after it. A tap goes to the messages
// controller, which runs the favorite for the conversation or, for the add tile, opens the chooser.
class KPMessageFavoritesViewController final : public KPFavoritesViewController {
    ORVEX_OBJECT(KPMessageFavoritesViewController, KPFavoritesViewController)
public:
    static constexpr uint32_t maxFavorites = 16;

    KPMessageFavoritesViewController();
    ~KPMessageFavoritesViewController() override;

    // Black text on white; in the dark appearance, the label colour on the screen background.
    void updateAppearanceBoundColors();

    void done() override { }
    void failed() override { }
    void actionsViewPerformAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow,
        const Orvex::RefPtr<Orvex::Dictionary>& arguments) override;

protected:
    void viewDidLoad() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;
    Orvex::RefPtr<Orvex::BlurView> createPlaceHolderView() override;
};
