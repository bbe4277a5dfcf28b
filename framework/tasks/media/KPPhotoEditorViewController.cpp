/*
 * Edits one image by keeping three settings, the turns, the aspect and the look, and never the
 * edited pixels. Each button changes a setting and calls updatePreview, which runs edit on a
 * reduced copy for the screen. doDone runs the same edit once on the full image and hands the
 * result to the delegate. Since edit starts from the untouched image each time, settings can be
 * changed in any order and as often as wanted without loss. Done or Cancel answers once; after
 * that both do nothing.
 */
#include "tasks/media/KPPhotoEditorViewController.h"

#include "engine/KPControllerRootView.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "tasks/media/KPTask_ApplyPhotoFilter.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPhotoEditorViewController)

namespace {

// Pixels are copied as stored (premultiplied), so turns lose nothing.
RefPtr<Bitmap> turnedBitmap(const Bitmap& source, int quarterTurns)
{
    // The number of turns must be 1, 2 or 3. With 0 the default branch would run on a bitmap whose
    // sides were not swapped and write outside it; edit calls this only for a turn other than 0.
    int width = source.width();
    int height = source.height();
    bool sideways = quarterTurns % 2 != 0;
    auto turned = Bitmap::create(sideways ? height : width, sideways ? width : height);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = source.row(y);
        for (int x = 0; x < width; ++x) {
            switch (quarterTurns) {
            case 1:
                // One clockwise turn makes the top row the last column: in a source 3 wide and 2
                // high, the top left pixel goes to row 0, column 1.
                turned->row(x)[height - 1 - y] = row[x];
                break;
            case 2:
                turned->row(height - 1 - y)[width - 1 - x] = row[x];
                break;
            default:
                // Three clockwise turns are one to the left: in the same source the top left pixel
                // goes to row 2, column 0, the bottom left.
                turned->row(width - 1 - x)[y] = row[x];
                break;
            }
        }
    }
    return turned;
}

RefPtr<Bitmap> centredCrop(const Bitmap& source, double ratio)
{
    int width = source.width();
    int height = source.height();
    int croppedWidth = width;
    int croppedHeight = height;
    // Only the side that is too long for the ratio is cut. For 400 by 300, ratio 1 gives 300 by
    // 300, while 16:9 would need a width of 533 and so cuts the height to 225. The minimum of 1
    // keeps a very narrow image from losing its last row or column.
    if (width > height * ratio)
        croppedWidth = std::max(1, int(std::lround(height * ratio)));
    else
        croppedHeight = std::max(1, int(std::lround(width / ratio)));
    // Null tells edit that there is nothing to cut and the bitmap can be used as it is.
    if (croppedWidth == width && croppedHeight == height)
        return nullptr;
    // Halves are rounded down, so an odd rest takes one pixel more from the right or bottom: of 75
    // spare rows, 37 go above and 38 below.
    int left = (width - croppedWidth) / 2;
    int top = (height - croppedHeight) / 2;
    auto cropped = Bitmap::create(croppedWidth, croppedHeight);
    for (int y = 0; y < croppedHeight; ++y)
        std::copy_n(source.row(top + y) + left, croppedWidth, cropped->row(y));
    return cropped;
}

} // namespace

const std::vector<KPPhotoEditorViewController::Aspect>& KPPhotoEditorViewController::aspects()
{
    // The entry with ratio 0 must stay first, because a new editor starts at index 0 and should
    // show the image uncut.
    static const std::vector<Aspect> list {
        { "Original", 0 },
        { "Square", 1 },
        { "4:3", 4.0 / 3.0 },
        { "3:4", 3.0 / 4.0 },
        { "16:9", 16.0 / 9.0 },
        { "9:16", 9.0 / 16.0 },
    };
    return list;
}

const std::vector<String>& KPPhotoEditorViewController::lookNames()
{
    // The names are collected on the first call and kept. showLooks casts a position in this list
    // straight to an Effect, so the order matters.
    static const std::vector<String> names = [] {
        std::vector<String> list;
        for (const Value& name : KPTask_ApplyPhotoFilter::filterNames()->items())
            list.push_back(name.string());
        return list;
    }();
    return names;
}

KPPhotoEditorViewController::KPPhotoEditorViewController() = default;
KPPhotoEditorViewController::~KPPhotoEditorViewController() = default;

RefPtr<KPPhotoEditorViewController> KPPhotoEditorViewController::create(RefPtr<Image> image, KPPhotoEditorViewControllerDelegate* delegate)
{
    // A null image is accepted: the preview stays empty, Done is disabled and editedImage returns
    // null.
    auto editor = make<KPPhotoEditorViewController>();
    editor->m_image = std::move(image);
    editor->m_delegate.set(delegate);
    editor->setTitle("Edit Photo");
    return editor;
}

RefPtr<Image> KPPhotoEditorViewController::edit(const Image& image, int quarterTurns, double aspectRatio, PhotoEffects::Effect look)
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes 3,
    // one turn to the left.
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    RefPtr<Bitmap> bitmap = image.bitmapRef();
    if (quarterTurns)
        bitmap = turnedBitmap(*bitmap, quarterTurns);
    // The crop follows the turn, so the ratio applies to the picture as seen: 4000 by 3000 turned
    // once is 3000 by 4000, and 4:3 then cuts it to 3000 by 2250.
    if (aspectRatio > 0) {
        if (auto cropped = centredCrop(*bitmap, aspectRatio))
            bitmap = cropped;
    }
    // The same bitmap means neither a turn nor a cut took place, so the look is applied to the
    // given image without wrapping the pixels in a new one.
    if (bitmap == image.bitmapRef())
        return PhotoEffects::apply(image, look);
    return PhotoEffects::apply(*Image::create(bitmap, image.scale()), look);
}

RefPtr<Image> KPPhotoEditorViewController::editedImage() const
{
    return m_image ? edit(*m_image, m_quarterTurns, aspects()[m_aspectIndex].ratio, m_look) : nullptr;
}

void KPPhotoEditorViewController::rotateLeft()
{
    // Adding 3 instead of taking away 1 keeps the value within 0 to 3: from 0 it goes to 3.
    m_quarterTurns = (m_quarterTurns + 3) % 4;
    updatePreview();
}

void KPPhotoEditorViewController::rotateRight()
{
    m_quarterTurns = (m_quarterTurns + 1) % 4;
    updatePreview();
}

void KPPhotoEditorViewController::setAspectIndex(size_t index)
{
    // The stored index is used unchecked by editedImage and updatePreview, so a bad one must be
    // refused here.
    if (index >= aspects().size())
        return;
    m_aspectIndex = index;
    updatePreview();
}

void KPPhotoEditorViewController::setLook(PhotoEffects::Effect look)
{
    // As a size_t a negative value becomes huge, so this one test refuses both ends.
    if (size_t(look) >= lookNames().size())
        return;
    m_look = look;
    updatePreview();
}

void KPPhotoEditorViewController::showAspects()
{
    std::vector<String> names;
    for (const Aspect& aspect : aspects())
        names.push_back(aspect.name);
    showChoices(names, [](KPPhotoEditorViewController& editor, size_t index) { editor.setAspectIndex(index); });
}

void KPPhotoEditorViewController::showLooks()
{
    showChoices(lookNames(), [](KPPhotoEditorViewController& editor, size_t index) { editor.setLook(PhotoEffects::Effect(index)); });
}

void KPPhotoEditorViewController::showChoices(const std::vector<String>& names, void (*choose)(KPPhotoEditorViewController&, size_t))
{
    auto sheet = AlertController::create(String(), String(), AlertController::Style::ActionSheet);
    // The actions hold the editor weakly, so an open sheet does not keep it alive, and a tap after
    // it has gone does nothing.
    WeakPtr<KPPhotoEditorViewController> weak { RefPtr<KPPhotoEditorViewController>(this) };
    for (size_t index = 0; index < names.size(); ++index) {
        sheet->addAction(AlertAction::create(names[index], AlertAction::Style::Default, [weak, index, choose](AlertAction&) {
            if (auto self = weak.strongRef())
                choose(*self, index);
        }));
    }
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    presentViewController(sheet, true);
}

void KPPhotoEditorViewController::doDone()
{
    if (m_answered)
        return;
    // The full-size edit is made here. If there is no image, the method leaves before m_answered
    // is set, so Cancel still works.
    RefPtr<Image> edited = editedImage();
    if (!edited)
        return;
    // Set before the delegate is called, so that a call back into doDone or doCancel from there
    // cannot answer again.
    m_answered = true;
    if (auto* delegate = m_delegate.get())
        delegate->photoEditorDidFinish(*this, edited);
    m_delegate.set(nullptr);
}

void KPPhotoEditorViewController::doCancel()
{
    if (m_answered)
        return;
    m_answered = true;
    if (auto* delegate = m_delegate.get())
        delegate->photoEditorDidCancel(*this);
    m_delegate.set(nullptr);
}

void KPPhotoEditorViewController::loadView()
{
    // The root view belongs to this controller, so a strong reference in its callback would keep
    // both alive for ever. The image view is tested because the callback exists before it does.
    auto screen = make<KPControllerRootView>([weak = WeakPtr<KPPhotoEditorViewController>(RefPtr<KPPhotoEditorViewController>(this))] {
        if (auto self = weak.strongRef(); self && self->m_imageView)
            self->m_imageView->setFrame(self->view()->bounds());
    });
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_imageView = make<ImageView>();
    m_imageView->setAccessibilityIdentifier("editedImage");
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    screen->addSubview(m_imageView);
    setView(screen);
    if (m_image) {
        // Edits are shown on a copy of at most 1024 pixels a side.
        m_previewSource = UIImageExtended::resizeImageToFitSize(m_image->withScale(1), { 1024, 1024 }, 1);
    }
    // Settings changed before the view was loaded were only stored, since updatePreview returns
    // without an image view; this call shows them.
    updatePreview();
}

void KPPhotoEditorViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPPhotoEditorViewController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
    auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, KPScreenCalls::senderAction(*this, &KPPhotoEditorViewController::doDone));
    done->setAccessibilityIdentifier("done");
    done->setEnabled(m_image != nullptr);
    navigationItem().setRightBarButtonItem(done);
    auto item = [this](const char* title, const char* identifier, void (KPPhotoEditorViewController::*method)()) {
        auto button = BarButtonItem::withTitle(title, BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, method));
        button->setAccessibilityIdentifier(identifier);
        return button;
    };
    setToolbarItems({ item("Rotate Left", "rotateLeft", &KPPhotoEditorViewController::rotateLeft),
        item("Rotate Right", "rotateRight", &KPPhotoEditorViewController::rotateRight), item("Crop", "crop", &KPPhotoEditorViewController::showAspects),
        item("Filter", "filter", &KPPhotoEditorViewController::showLooks) });
    // A navigation controller hides its toolbar by default, and the four buttons would not be
    // seen.
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
}

void KPPhotoEditorViewController::updatePreview()
{
    if (!m_imageView)
        return;
    // The same edit as for the final image, on fewer pixels; without a source the view is emptied.
    m_imageView->setImage(m_previewSource ? edit(*m_previewSource, m_quarterTurns, aspects()[m_aspectIndex].ratio, m_look) : nullptr);
    m_imageView->setNeedsDisplay();
}
