#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPActionPerformerSchedulerDelegate.h"
#include "launcher/KPActionsViewDelegate.h"
#include "ui/ViewController.h"
#include <mutex>

namespace Orvex {
class BlurView;
class ImageView;
class Label;
} // namespace Orvex
class KPActionsView;
class KPActionsViewV2;
class KPFavoritesActionDataSource;

// The favorites of one domain as tiles of the tile grid that runs a tapped favorite: in place when it has
// a widget workflow, else through an "orvex" link to the host. While a run started here goes on, a blurred
// veil covers the grid, then a mark tells how it ended: the check mark for success only, the failure mark
// for a failure. With the add tile shown, a tap on it opens the favorites chooser and pins the chosen
// action in the screen's domain. Items dropped onto a favorite run it with them.
class KPFavoritesViewController : public Orvex::ViewController,
                                  public KPActionPerformerDelegate,
                                  public KPActionPerformerSchedulerDelegate,
                                  public KPActionsViewDelegate,
                                  public KPActionPerformerHints {
    ORVEX_OBJECT(KPFavoritesViewController, Orvex::ViewController)
public:
    KPFavoritesViewController();
    ~KPFavoritesViewController() override;

    const Orvex::String& domain() const { return m_domain; }
    void setDomain(const Orvex::String& domain) { m_domain = domain; }
    KPActionsViewV2* actionsView() const { return m_actionsView.get(); }
    // Presents a new screen of the default domain in a navigation controller over the topmost screen, on
    // the screen's ground with captions that contrast with it, in either appearance.
    static Orvex::RefPtr<KPFavoritesViewController> show();
    // Dismisses the navigation controller the screen is in.
    void close();
    // The favorites shown, while the view is loaded.
    KPFavoritesActionDataSource* favoritesSource() const { return m_source.get(); }

    void reloadData();
    bool isShowingNoFavoritesWarning() const { return static_cast<bool>(m_warningLabel); }
    void showNoFavoritesWarning(bool);
    bool placeHolderViewVisible() const;
    void setPlaceHolderViewVisible(bool);
    // The mark of a run's result: "progress_checkmark" for success (0, or 4: stopped as a success),
    // "progress_failed" for a failure, none for other endings (a cancel, a suspended run).
    static Orvex::String statusImageNameForResult(int64_t result);
    const Orvex::String& shownStatus() const { return m_shownStatus; }
    // Shows the mark in the status square over the veil; an empty name shows none.
    void showStatus(const Orvex::String& imageName);
    // The marks of a run that ended; a variant of the grid may show none.
    virtual void done();
    virtual void failed();
    void hidePlaceHolder() { setPlaceHolderViewVisible(false); }
    // "orvex://<uid>?orvex-ask=no", then "&orvex-workflow=<uid>" when a workflow was picked, then the
    // arguments as given, names and values encoded; names that outside input may not set are left out.
    // An imported action, which asks before it runs, gets no "orvex-ask=no": the host asks.
    static Orvex::String performLink(const KPAction&, const KPTasks* workflow, const Orvex::Dictionary* arguments);

    // Runs started here go on while the screen shows, under its veil.
    bool allowActionPerformerPerformAction() const override { return true; }
    // KPActionPerformerDelegate (any thread).
    void performStarted(KPRuntimeActionContext*) override;
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    // KPActionPerformerSchedulerDelegate: only the shown favorites run their background workflows.
    bool shouldPerformAction(KPActionPerformerScheduler&, KPAction&) override;
    // KPActionsViewDelegate
    void actionsViewPerformAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow,
        const Orvex::RefPtr<Orvex::Dictionary>& arguments) override;
    void actionsViewTapAtPoint(KPActionsView&, Orvex::Point) override;
    void actionsViewAddActionAtIndexPath(KPActionsView&, Orvex::IndexPath) override { }
    void actionsViewRemoveAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) override { }
    void actionsViewEditAction(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) override { }
    void actionsViewShareAction(KPActionsView&, const Orvex::RefPtr<KPAction>&, Orvex::IndexPath) override { }
    void actionsViewShareActionFolder(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, Orvex::IndexPath) override { }
    void actionsViewOpenFolder(KPActionsView&, const Orvex::RefPtr<KPActionBase>&, std::optional<Orvex::IndexPath>) override { }
    void actionsViewCloseFolder(KPActionsView&) override { }
    void actionsViewEditing(KPActionsView&, bool) override { }
    // Items dropped onto a favorite run it here, with them.
    void scheduleActionToPerform(KPActionsView&, const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<Orvex::Dictionary>& variables,
        const Orvex::RefPtr<Orvex::Object>& runDelegate) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;
    // The grid lets go of its items and the favorites go with the view.
    void viewDidUnload() override;
    // The veil laid over the grid while a run goes on.
    virtual Orvex::RefPtr<Orvex::BlurView> createPlaceHolderView();

private:
    void addFavorite();
    void layout();
    void applyHostGround();

    Orvex::String m_domain;
    Orvex::RefPtr<KPActionsViewV2> m_actionsView;
    // Replaced on the main thread, read by the scheduler's thread too.
    mutable std::mutex m_sourceLock;
    Orvex::RefPtr<KPFavoritesActionDataSource> m_source;
    Orvex::RefPtr<Orvex::Label> m_warningLabel;
    Orvex::RefPtr<Orvex::BlurView> m_placeHolder;
    Orvex::RefPtr<Orvex::BlurView> m_statusView;
    Orvex::RefPtr<Orvex::ImageView> m_statusImageView;
    Orvex::String m_shownStatus;
    // Shown by the host over its own screens (`show`) rather than embedded.
    bool m_onHostGround { false };
};
