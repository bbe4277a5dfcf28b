#pragma once

#include "ui/ViewController.h"

class KPCameraPickerControllerDelegate;
class KPPhotoPickerControllerDelegate;
namespace Orvex {
class Dictionary;
class Image;
class PhotoAsset;
class ScrollView;
}
#include <functional>

// What the viewers' and pickers' screens share about how they leave.
namespace KPViewerScreens {

// Whether the screen was pushed over another one of its navigation stack.
bool isPushed(const Orvex::ViewController&);
// Pops the screen inside a 0.5 s animation and calls the completion when it ends; a screen at the root
// of its navigation stack (presented in a navigation controller of its own) is dismissed instead, so
// that it never stays up waiting for a pop that cannot happen.
void close(Orvex::ViewController&, std::function<void()> completion);
// The question of a changed screen: titled with the screen's title, Yes, No and Cancel. Yes runs on the
// next turn of the main loop, No at once, Cancel keeps the screen.
void askToSaveChanges(Orvex::ViewController&, const Orvex::String& message, std::function<void()> yes, std::function<void()> no);
// A double tap on a zooming scroll view: to the maximum scale around the point, or back to 1, the
// rectangle of the scroll view's size divided by the scale.
void zoomForDoubleTap(Orvex::ScrollView&, Orvex::Point, Orvex::Size);
// The still camera ("Take Photo") or the one-photo library picker ("Choose from Photos"), presented from
// the parent; false when there is no camera or nothing shows it.
bool showCamera(Orvex::ViewController* parent, KPCameraPickerControllerDelegate*);
bool showPhotoPicker(Orvex::ViewController* parent, KPPhotoPickerControllerDelegate*);
// The picture of an asset picked in the photo picker, read anew from the library with its metadata;
// null when it cannot be read.
Orvex::RefPtr<Orvex::Image> pickedPicture(const Orvex::PhotoAsset&, Orvex::RefPtr<Orvex::Dictionary>* metadata = nullptr);

} // namespace KPViewerScreens
