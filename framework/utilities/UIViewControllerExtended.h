#pragma once

#include "core/RefPtr.h"
#include "runtime/String.h"

namespace Orvex {
class ClassInfo;
class Dictionary;
class Label;
class StoryboardSegue;
class ViewController;
} // namespace Orvex

// Additions to view controllers that the screens of every subsystem use. Main thread only.
namespace UIViewControllerExtended {

// A new label in the navigation item's title view: the controller's title, centred, in the bold
// system font of a label's default size, sized to fit.
Orvex::RefPtr<Orvex::Label> setupTitleViewWithLabel(Orvex::ViewController&);

// Presents the controller on the receiver, animated, without completion.
void presentViewController(Orvex::ViewController& receiver, Orvex::RefPtr<Orvex::ViewController>);

// The nearest ancestor, from the parent up, that conforms to the protocol / is of the class or a
// subclass; null when none.
Orvex::RefPtr<Orvex::ViewController> parentViewControllerOfProtocol(
    const Orvex::ViewController&, const Orvex::String& protocol);
Orvex::RefPtr<Orvex::ViewController> parentViewControllerOfClass(const Orvex::ViewController&, const Orvex::ClassInfo&);
// As above; without such an ancestor, the stack of the navigation controller concerned (the receiver
// when it is one), top down.
Orvex::RefPtr<Orvex::ViewController> parentOrSiblingViewControllerOfProtocol(
    Orvex::ViewController&, const Orvex::String& protocol);
Orvex::RefPtr<Orvex::ViewController> parentOrSiblingViewControllerOfClass(
    Orvex::ViewController&, const Orvex::ClassInfo&);
// Depth first over the children, each list from last to first.
Orvex::RefPtr<Orvex::ViewController> childViewControllerOfProtocol(
    const Orvex::ViewController&, const Orvex::String& protocol);

// The path and query a screen keeps (KPLocalURLNavigation); null for screens that keep neither, whose
// setters do nothing.
Orvex::String navigationPath(const Orvex::ViewController&);
void setNavigationPath(Orvex::ViewController&, const Orvex::String&);
Orvex::RefPtr<Orvex::Dictionary> navigationQuery(const Orvex::ViewController&);
void setNavigationQuery(Orvex::ViewController&, Orvex::RefPtr<Orvex::Dictionary>);
// Walks a path of segue identifiers ("/a/b/c"): keeps the query and the rest of the path, and performs
// the first segue 0.7 s later on the main loop; each destination goes on from `navigationForSegue`.
void navigateToPath(Orvex::ViewController&, const Orvex::String& path, Orvex::RefPtr<Orvex::Dictionary> query);
// Called while the receiver prepares a segue: hands the path it keeps, and the query, to the destination.
void navigationForSegue(Orvex::ViewController&, Orvex::StoryboardSegue&);
// Performs the segue with the receiver as sender; an identifier the storyboard lacks is logged.
void performSegueWithIdentifier(Orvex::ViewController&, const Orvex::String& identifier);

} // namespace UIViewControllerExtended
