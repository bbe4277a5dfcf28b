#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPURLHandler.h"
#include "model/KPDataSourceDelegate.h"
#include "notify/NotificationObserver.h"
#include "ui/ViewController.h"
#include <atomic>
#include <functional>

namespace Orvex {
class Data;
class Dictionary;
class URL;
}
class KPAction;
class KPChatMessage;
class KPIMessageFixTransitioningDelegate;
class KPMessageFavoritesViewController;
class KPTasks;

// The messages extension's screen: the favorites grid of the "iMessage" domain, embedded. The engine runs
// while it is active in a conversation (run queue, background scheduler, location service) and stops when
// it resigns, dropping queued runs. A tap on a tile runs the favorite for the conversation, in the
// expanded style (a tap in the compact style asks for it and starts the run 0.75 seconds later); the add
// tile opens the favorites chooser, and the chosen action is pinned in the grid. When a run ends the grid
// goes back to the compact style, and a successful run's last value is inserted into the conversation:
// text into the input field, a file as an attachment, or a message with an image and a caption. The
// conversation is whoever reads the insertions (`Insert`); presentation styles are sizes of the window
// the screen is shown in (`StyleRequest`).
//
// Only the runs this controller queued end here and insert anything: it is their run delegate and no
// delegate of the performer, so background runs and runs of other origins of the process (location
// triggers, the scheduler) never reach the conversation. Attachments leave through temporary files of
// its own folder, "Temp/iMessage" of the documents folder, registered as in use for the life of the
// process; a file of the data root that a run names by its path is not attached unless it is one of the
// run's own files (its temporary folder moves into this one when the run ends, until the value is
// inserted), while an "lfile:" link attaches the person's file of local storage that it names. The
// chooser is presented in the custom style, laid out by the transitioning delegate this screen keeps.
// Main thread only, but `performStarted` and `performEnded`, which come on the run thread.
class MessagesViewController final : public Orvex::ViewController,
                                     public KPActionPerformerDelegate,
                                     public KPActionPerformerHints,
                                     public KPURLHandler,
                                     public KPDataSourceDelegate {
    ORVEX_OBJECT(MessagesViewController, Orvex::ViewController)
public:
    enum PresentationStyle : int64_t { Compact = 0, Expanded = 1 };
    // One insertion: "text" (text), "attachment" (the file's name and bytes) or "message" (caption,
    // image bytes and link).
    using Insert = std::function<void(Orvex::RefPtr<Orvex::Dictionary>)>;
    // The style the controller asks its host for; the host answers with `setPresentationStyle`.
    using StyleRequest = std::function<void(int64_t)>;

    MessagesViewController();
    MessagesViewController(Insert, StyleRequest);
    ~MessagesViewController() override;
    // The one controller of the process, once its view loaded.
    static MessagesViewController* messagesViewController();
    // The window of a style: compact 375 by 260 points, expanded 375 by 620.
    static Orvex::Size windowSizeForStyle(int64_t);

    KPMessageFavoritesViewController* favoritesViewController() const { return m_favorites.get(); }

    // The conversation's calls.
    void didBecomeActive();
    void willResignActive();
    bool isActive() const { return m_active; }
    int64_t presentationStyle() const { return m_style.load(); }
    // The host changed the style (after a request of ours, or the person's).
    void setPresentationStyle(int64_t style) { m_style = style; }
    void requestPresentationStyle(int64_t);
    // The keyboard appears: a foreground run under way needs the expanded style.
    void keyboardWillShow();

    // A tap on a tile of the grid: the add tile opens the chooser, any other runs its action (expanded
    // first).
    void tapAction(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow, Orvex::RefPtr<Orvex::Dictionary> arguments);
    // Runs the picked workflow, else the action's messages workflow, else its main one.
    void performAction(const Orvex::RefPtr<KPAction>&, const Orvex::RefPtr<KPTasks>& workflow, Orvex::RefPtr<Orvex::Dictionary> arguments);
    // The chooser, over this screen, of the actions that may be pinned in the grid.
    void addFavorite();
    // A catalogue action only with the tag "iMessage"; an installed one only while it is not in the grid.
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) const;
    // The chooser is gone: a catalogue action is installed first, then the action's pin is toggled and
    // the grid reloaded 0.5 seconds later. Nothing chosen changes nothing.
    void favoriteChosen(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction);
    // Runs of this controller that are queued or under way, and insertions, reloads and style changes
    // still to come.
    bool busy() const { return m_queued.load() + m_running.load() + m_pending.load() > 0; }
    // From the add tile's tap until the chooser reported the choice or its Cancel.
    bool choosing() const { return m_choosing; }
    // The layout of the chooser presented over this screen, kept as long as it may be shown.
    KPIMessageFixTransitioningDelegate* iMessageFixTransitioningDelegate() const { return m_iMessageFixTransitioningDelegate.get(); }

    // KPActionPerformerHints: queued foreground runs may start while this screen is on top.
    bool allowActionPerformerPerformAction() const override { return true; }
    // KPActionPerformerDelegate, for the runs this controller queued (run thread).
    void performStarted(KPRuntimeActionContext*) override;
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    // KPURLHandler
    void openURL(const Orvex::String& link, KPTask*, const Orvex::String& errorTitle) override;
    // KPDataSourceDelegate: the scheduler and the place triggers follow the action; the grid shows it.
    void dataSourceActionUpdated(KPActionDataSource*, const Orvex::RefPtr<Orvex::Object>& action, bool scheduleChanged,
        const Orvex::RefPtr<Orvex::Object>& oldLocation, const Orvex::RefPtr<Orvex::Object>& newLocation) override;

    // The files of a run: its temporary folder, and where they are kept until its value is inserted
    // (empty when the run left none).
    struct RunFiles {
        Orvex::String folder;
        Orvex::String kept;
    };
    // A file link of the run's own files is attached from where they are kept.
    void insertMessageForValue(Orvex::Value, const RunFiles& = {});
    static Orvex::String tempFolder();

protected:
    void loadView() override;
    void viewDidLoad() override;
    // The grid appears and disappears with the screen; the screen itself stays the topmost one, which
    // lets queued runs start.
    std::vector<Orvex::RefPtr<Orvex::ViewController>> visibleChildViewControllers() const override;

private:
    void reloadFavoritesLater();
    // Run thread: moves the run's temporary folder into this controller's, before the engine removes it.
    static RunFiles takeRunFiles(KPRuntimeActionContext&);
    void insertTextMessage(const Orvex::String&);
    void insertAttachmentMessage(const Orvex::String& name, const Orvex::Data&);
    void insertFile(const Orvex::Data&, const Orvex::String& extension);
    void insertMessageForURL(const Orvex::URL&, const RunFiles&);
    void insertMessageForLocation(double latitude, double longitude, const Orvex::String& description);
    void insertTemplateMessage(const Orvex::Value& image, const Orvex::String& caption);
    void insertMessageForChatMessage(const KPChatMessage&);

    Insert m_insert;
    StyleRequest m_styleRequest;
    Orvex::RefPtr<KPMessageFavoritesViewController> m_favorites;
    Orvex::RefPtr<KPIMessageFixTransitioningDelegate> m_iMessageFixTransitioningDelegate;
    std::atomic<int64_t> m_style { Compact };
    std::atomic<int> m_queued { 0 };
    std::atomic<int> m_running { 0 };
    std::atomic<int> m_pending { 0 };
    bool m_active { false };
    bool m_choosing { false };
    Orvex::NotificationObserver m_keyboardObserver;
    KPInUseRegistry::Registration m_tempFolderInUse;
};
