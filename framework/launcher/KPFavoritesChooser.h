#pragma once

#include "core/RefCounted.h"
#include "runtime/Object.h"
#include "runtime/String.h"
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {
class ViewController;
enum class ModalPresentationStyle : int8_t;
}
class KPAction;

// What the favorites chooser tells the one who opened it (main thread).
class KPFavoritesChooserDelegate {
public:
    virtual ~KPFavoritesChooserDelegate() = default;
    // The chosen action (a catalogue action is a directory action), or null after Cancel; once a choice.
    virtual void favoriteChosen(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction) = 0;
    // The chooser has nothing to offer.
    virtual void noFavorites() = 0;
    // Whether the chooser offers the action.
    virtual bool acceptFavorite(const KPAction&, bool isDirectoryAction) { return true; }
};

// What one choice is about.
struct KPFavoritesChooserOptions {
    // Only what accepts one of these type identifiers is offered; none offers everything.
    std::optional<std::vector<Orvex::String>> utis;
    // The caller's object; a pasteboard offers a preview of what will be passed on.
    Orvex::RefPtr<Orvex::Object> userInfo;
    bool previewAvailable { true };
    // Queued foreground runs may start while the chooser is the topmost screen.
    bool allowActionPerformerPerformAction { false };
    // Inside an extension the choice is reported at once and the extension's own screen takes the chooser
    // away; elsewhere it is reported once the chooser is dismissed.
    bool inExtension { false };
    // How the chooser's navigation controller is presented, when not as the toolkit presents a screen;
    // a custom style takes its layout from the transitioning delegate, which the caller keeps alive
    // (the navigation controller holds it weakly).
    std::optional<Orvex::ModalPresentationStyle> presentationStyle;
    Orvex::Object* transitioningDelegate { nullptr };
};

// Opens the favorites chooser (`KPFavoritesChooserScreen` in a navigation controller); tests install a
// recorder in its place.
class KPFavoritesChooser : public Orvex::RefCounted<KPFavoritesChooser> {
public:
    virtual ~KPFavoritesChooser() = default;

    static Orvex::RefPtr<KPFavoritesChooser> chooser();
    // Null goes back to the screen.
    static void setChooser(Orvex::RefPtr<KPFavoritesChooser>);

    // Main thread: shows the chooser over the parent and answers what was presented, or null when
    // nothing could be. The delegate stays alive until the chooser lets it go.
    virtual Orvex::RefPtr<Orvex::ViewController> present(
        const Orvex::RefPtr<Orvex::ViewController>& parent, std::shared_ptr<KPFavoritesChooserDelegate>);
    virtual Orvex::RefPtr<Orvex::ViewController> present(const Orvex::RefPtr<Orvex::ViewController>& parent,
        std::shared_ptr<KPFavoritesChooserDelegate>, const KPFavoritesChooserOptions&);
};
