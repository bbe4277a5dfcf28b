#pragma once

#include "core/RefPtr.h"
#include <functional>
#include <vector>

namespace Orvex {
class ClassInfo;
class Control;
class Image;
class View;
class ViewController;
struct Rect;
} // namespace Orvex

// Additions to views that the screens of every subsystem use. Main thread only, except the
// thread-safe snapshot of a view nobody changes meanwhile.
namespace UIViewExtended {

// The view's bounds at the main screen's scale, opaque when the view is.
Orvex::RefPtr<Orvex::Image> convertViewToImageThreadSafe(Orvex::View&);
// The bounds, moved back by the content offset of a scroll view, after pending layout.
Orvex::RefPtr<Orvex::Image> convertViewToImage(Orvex::View&);
// The rectangle of the view at the main screen's scale, after pending layout.
Orvex::RefPtr<Orvex::Image> convertViewToImage(Orvex::View&, const Orvex::Rect&);
// The receiver's background becomes a pattern of the other view's snapshot under a light or dark
// blur: a light or dark veil over what lies behind.
void setTranslucentBackgroundForView(Orvex::View& receiver, Orvex::View& other, bool isLight);
// From the last subview to the first.
void removeAllSubViews(Orvex::View&);
void enableControls(const std::vector<Orvex::RefPtr<Orvex::Control>>&, bool enabled);
// The nearest superview of the class or a subclass, from the direct superview up; null when none.
Orvex::RefPtr<Orvex::View> superviewWithClass(const Orvex::View&, const Orvex::ClassInfo&);
// Replaces the transform with a rotation by the degrees.
void rotate(Orvex::View&, double degrees);
// The first controller along the responder chain from the view (a controller's view answers its
// controller, other views their superview); null when none.
Orvex::RefPtr<Orvex::ViewController> findViewController(const Orvex::View&);
// Depth first through the subviews in order: the test answers a match, and may set the stop flag to
// end the search of the list it was called for (only that level's).
using SubviewTest = std::function<bool(Orvex::View&, bool& stop)>;
Orvex::RefPtr<Orvex::View> findSubview(const Orvex::View&, const SubviewTest&);

} // namespace UIViewExtended
