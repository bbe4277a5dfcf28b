#pragma once

#include "core/RefCounted.h"
#include <memory>

namespace Orvex {
class ViewController;
}
class KPAction;

// What the favorites chooser tells the task that opened it (main thread).
class KPFavoritesChooserDelegate {
public:
    virtual ~KPFavoritesChooserDelegate() = default;
    // The chosen action, or null after Cancel.
    virtual void favoriteChosen(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction) = 0;
    // The chooser has nothing to offer.
    virtual void noFavorites() = 0;
    // Whether the chooser offers the action (catalogue actions are directory actions).
    virtual bool acceptFavorite(const KPAction&, bool isDirectoryAction) { return true; }
};

// The favorites chooser: the launcher installs the screen; until then nothing is shown.
class KPFavoritesChooser : public Orvex::RefCounted<KPFavoritesChooser> {
public:
    virtual ~KPFavoritesChooser() = default;

    static Orvex::RefPtr<KPFavoritesChooser> chooser();
    // Null goes back to the base.
    static void setChooser(Orvex::RefPtr<KPFavoritesChooser>);

    // Main thread: shows the chooser over the parent and answers it, or null when nothing was shown. The
    // delegate stays alive until the chooser lets it go.
    virtual Orvex::RefPtr<Orvex::ViewController> present(
        const Orvex::RefPtr<Orvex::ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate>);
};
