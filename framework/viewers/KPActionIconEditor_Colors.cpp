/*
 * Lets the user pick a custom icon's foreground and background colours and its flat flag, over a
 * live preview. Edits go into a private copy of the icon: the segmented control decides which
 * colour the chooser and the clear switch act on, and the preview is redrawn from the copy after a
 * change. The dirty flag records whether there is anything to report. The delegate hears the
 * result on Save, or when the page has left its parent with unreported edits. The controls exist
 * only once the view is loaded, so the accessors load it first.
 */
#include "viewers/KPActionIconEditor_Colors.h"

#include "viewers/KPColorChooserHost.h"
#include "viewers/KPIconThumbnail.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "net/URL.h"
#include "services/KPWebViewController.h"
#include "ui/Appearance.h"
#include "services/KPBundleImage.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconEditor_Colors)

namespace {

// These indexes must match the order of the titles given to the segmented control in loadView.
constexpr int64_t foregroundSegment = 0;
constexpr int64_t backgroundSegment = 1;

// Two missing colours are the same and a missing one differs from a present one; isEqual is
// reached only when both exist.
bool sameColor(const Color* a, const Color* b)
{
    if (!a || !b)
        return a == b;
    return a->isEqual(*b);
}

} // namespace

RefPtr<KPActionIconEditor_Colors> KPActionIconEditor_Colors::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPActionIconEditor_Colors>();
}

// Pads get 420 points. Other devices are matched on exact screen height plus, except at 736, how
// the native scale compares with the scale: height 667 with both scales 2 gives 420, while 667
// with a native scale of 3 and a scale of 2 gives none. On none, layout gives the chooser the room
// left on the page.
std::optional<double> KPActionIconEditor_Colors::chooserSectionHeight(const DeviceProfile& device)
{
    constexpr double height = 420;
    if (device.idiom == UserInterfaceIdiom::Pad)
        return height;
    double screenHeight = device.screenSize.height;
    if ((screenHeight == 667 && device.nativeScale == device.scale) || (screenHeight == 568 && device.nativeScale > device.scale)
        || screenHeight == 736 || (screenHeight == 375 && device.nativeScale < device.scale))
        return height;
    return std::nullopt;
}

KPActionIconEditor_Colors::KPActionIconEditor_Colors()
{
    setTitle("Colors");
}

KPActionIconEditor_Colors::~KPActionIconEditor_Colors() = default;

// The clone keeps the caller's icon untouched while the page edits. The starting colours are kept
// so that addRecentColors can tell new colours from old ones. Only the preview is refreshed here;
// the switches and the chooser catch up in viewWillAppear. The isViewLoaded test keeps this call
// from loading the view early.
void KPActionIconEditor_Colors::setActionIcon(const KPCustomActionIcon& icon)
{
    m_icon = Value(icon.clone()).asRef<KPCustomActionIcon>();
    m_startForeground = m_icon ? m_icon->foregroundColor() : nullptr;
    m_startBackground = m_icon ? m_icon->backgroundColor() : nullptr;
    if (isViewLoaded())
        updateForeground();
}

void KPActionIconEditor_Colors::setColorsDelegate(KPActionIconEditor_ColorsDelegate* delegate)
{
    m_delegate = delegate;
    // A delegate that is also an Object is held strongly through this second pointer. Any other
    // delegate leaves the keeper null, and then it must outlive the page or be reset by its owner.
    m_delegateKeeper = RefPtr<Object>(dynamic_cast<Object*>(delegate));
}

// The colour is read once, while loadView builds the segmented control, so it has to be set before
// the view is first loaded.
void KPActionIconEditor_Colors::setIconSectionTintColor(RefPtr<Color> color)
{
    m_tintColor = std::move(color);
}

// Works before or after loading: loadView picks up the stored image, and a loaded page changes at
// once. The label colour depends on whether there is a wallpaper, so it is worked out again too.
void KPActionIconEditor_Colors::setIconSectionWallpaper(RefPtr<Image> wallpaper)
{
    m_wallpaper = std::move(wallpaper);
    if (m_wallpaperView)
        m_wallpaperView->setImage(m_wallpaper);
    if (isViewLoaded())
        updateLabelColors();
}

// Each of these accessors calls view() first, because the control members stay null until loadView
// has run.
SegmentedControl& KPActionIconEditor_Colors::segColorType() { view(); return *m_colorType; }
Switch& KPActionIconEditor_Colors::chkClearColor() { view(); return *m_clearColor; }
Label& KPActionIconEditor_Colors::lblClearColor() { view(); return *m_clearColorLabel; }
Switch& KPActionIconEditor_Colors::chkFlat() { view(); return *m_flat; }
Label& KPActionIconEditor_Colors::lblFlat() { view(); return *m_flatLabel; }
KPActionIconView& KPActionIconEditor_Colors::previewIcon() { view(); return *m_preview; }
KPColorChooserHost& KPActionIconEditor_Colors::colorChooser() { view(); return *m_chooser; }
Button& KPActionIconEditor_Colors::btnHelp() { view(); return *m_help; }
ScrollView& KPActionIconEditor_Colors::contentView() { view(); return *m_content; }

void KPActionIconEditor_Colors::loadView()
{
    // The root view calls back into layout through a weak call, so the view does not keep its own
    // controller alive.
    auto root = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPActionIconEditor_Colors::layout));
    root->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_wallpaperView = make<ImageView>();
    m_wallpaperView->setContentMode(ContentMode::ScaleAspectFill);
    m_wallpaperView->setClipsToBounds(true);
    m_wallpaperView->setImage(m_wallpaper);
    m_preview = make<KPActionIconView>();
    m_preview->setAccessibilityIdentifier("previewIcon");
    m_colorType = make<SegmentedControl>(std::vector<String> { "Foreground", "Background" });
    m_colorType->setAccessibilityIdentifier("segColorType");
    m_colorType->setSelectedSegmentIndex(foregroundSegment);
    if (m_tintColor)
        m_colorType->setTintColor(m_tintColor);
    m_colorType->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor_Colors::colorTypeChanged), ControlEvent::ValueChanged);
    m_clearColor = make<Switch>();
    m_clearColor->setAccessibilityIdentifier("chkClearColor");
    m_clearColor->setOnTintColor(Color::create(0, 0, 1, 0.5));
    m_clearColor->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor_Colors::clearColorChanged), ControlEvent::ValueChanged);
    m_clearColorLabel = make<Label>();
    m_clearColorLabel->setAccessibilityIdentifier("lblClearColor");
    m_flat = make<Switch>();
    m_flat->setAccessibilityIdentifier("chkFlat");
    m_flat->setOnTintColor(Color::create(0, 0, 1, 0.5));
    m_flat->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor_Colors::flatChanged), ControlEvent::ValueChanged);
    m_flatLabel = make<Label>();
    m_flatLabel->setAccessibilityIdentifier("lblFlat");
    m_flatLabel->setText("Flat");
    m_chooser = KPColorChooserHost::newInstance();
    m_chooser->setColorChooserDelegate(this);
    // The chooser is a child controller as well as a subview: it is attached here, and its view
    // joins the content further down.
    addChildViewController(m_chooser);
    m_help = make<Button>();
    m_help->setAccessibilityIdentifier("help");
    if (RefPtr<Image> help = KPBundleImage::named("help"))
        m_help->setImage(UIImageExtended::imageWithTintColor(*help, *root->tintColor()));
    m_help->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor_Colors::doHelp), ControlEvent::TouchUpInside);
    m_content = make<ScrollView>();
    m_content->setClipsToBounds(true);
    // Subview order is drawing order, so the wallpaper must stay first to lie behind the preview
    // and the controls.
    for (auto part : std::initializer_list<RefPtr<View>> { m_wallpaperView, m_preview, m_help, m_colorType, m_clearColorLabel, m_clearColor, m_flatLabel, m_flat })
        m_content->addSubview(part);
    m_content->addSubview(m_chooser->view());
    root->addSubview(m_content);
    setView(root);
    auto save = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPActionIconEditor_Colors::doSave));
    save->setAccessibilityIdentifier("save");
    navigationItem().setRightBarButtonItem(save);
    // Comes last because it writes to both labels, which must exist by then.
    updateLabelColors();
}

void KPActionIconEditor_Colors::layout()
{
    Rect bounds = view()->bounds();
    m_content->setFrame(bounds);
    double top = view()->safeAreaInsets().top;
    double width = bounds.size.width;
    // The wallpaper is a square as wide as the page whose bottom is 149 points below the top.
    m_wallpaperView->setFrame({ { 0, top + 149 - width }, { width, width } });
    m_preview->setFrame({ { (width - 80) / 2, top + 24 }, { 80, 80 } });
    m_help->setFrame({ { width - 44, top + 8 }, { 28, 28 } });
    m_colorType->setFrame({ { 16, top + 160 }, { width - 32, 29 } });
    m_clearColorLabel->setFrame({ { 16, top + 197 }, { 80, 31 } });
    m_clearColor->setFrame({ { 96, top + 197 }, { 51, 31 } });
    m_flatLabel->setFrame({ { width - 147, top + 197 }, { 80, 31 } });
    m_flat->setFrame({ { width - 67, top + 197 }, { 51, 31 } });
    double chooserTop = top + 240;
    // With no fixed height the chooser fills the page to its bottom, so the content is exactly as
    // tall as the bounds and scrolling stays off. With a top inset of 64 the chooser starts at
    // 304; a fixed 420 then ends at 724, which scrolls in a page 667 high but not in one 736 high.
    // The maximum with 0 prevents a negative height on very short pages.
    double chooserHeight = chooserSectionHeight(DeviceProfile::current()).value_or(std::max(0.0, bounds.size.height - chooserTop));
    m_chooser->view()->setFrame({ { 0, chooserTop }, { width, chooserHeight } });
    double contentHeight = chooserTop + chooserHeight;
    m_content->setContentSize({ width, std::max(bounds.size.height, contentHeight) });
    // Drags belong to the chooser's controls unless the page has more to show.
    m_content->setScrollEnabled(contentHeight > bounds.size.height);
}

// Brings the preview, the switches and the chooser in line with the icon copy, which may have been
// set after the view was loaded. The dirty flag is cleared last, so only edits made after this
// point count.
void KPActionIconEditor_Colors::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    view();
    updateForeground();
    m_clearColor->setOn(m_colorType->selectedSegmentIndex() == backgroundSegment ? !m_icon || !m_icon->backgroundColor()
                                                                               : !m_icon || !m_icon->foregroundColor());
    updateColorChooser();
    m_dirty = false;
}

// Labels are white over a wallpaper, whatever the appearance; without one they take the system
// label colour for the current style.
void KPActionIconEditor_Colors::updateLabelColors()
{
    RefPtr<Color> color = m_wallpaper ? Color::create(1, 1, 1) : SystemColors::label(Appearance::currentInterfaceStyle());
    m_clearColorLabel->setTextColor(color);
    m_flatLabel->setTextColor(color);
}

// The default glyph colour depends on the appearance, so the preview is redrawn along with the
// labels.
void KPActionIconEditor_Colors::traitCollectionDidChange(InterfaceStyle previous)
{
    ViewController::traitCollectionDidChange(previous);
    updateLabelColors();
    updateForeground();
}

// Copies the icon's state for the selected segment into the controls without changing the icon.
// The clear switch is on exactly when that colour is missing, or when there is no icon.
void KPActionIconEditor_Colors::updateColorChooser()
{
    bool background = m_colorType->selectedSegmentIndex() == backgroundSegment;
    RefPtr<Color> shown = background ? (m_icon ? m_icon->backgroundColor() : nullptr) : (m_icon ? m_icon->foregroundColor() : nullptr);
    if (!shown)
        shown = background ? Color::create(0.667, 0.667, 0.667) : Color::create(0, 0, 0);
    m_chooser->setColor(shown);
    m_flat->setHidden(!background);
    m_flatLabel->setHidden(!background);
    // Set for both segments, even while the switch is hidden, because report reads the flat flag
    // from this switch.
    m_flat->setOn(m_icon && m_icon->flat());
    m_clearColorLabel->setText(background ? "Clear" : "Auto");
    m_clearColor->setOn(background ? !m_icon || !m_icon->backgroundColor() : !m_icon || !m_icon->foregroundColor());
}

// Writes a colour into the icon for the selected segment and redraws the preview. The clear switch
// wins over the argument: while it is on, a colour picked in the chooser is dropped and the icon's
// colour stays null.
void KPActionIconEditor_Colors::updateColors(RefPtr<Color> color)
{
    if (!m_icon)
        return;
    if (m_clearColor->isOn())
        color = nullptr;
    if (m_colorType->selectedSegmentIndex() == backgroundSegment)
        m_icon->setBackgroundColor(color);
    else
        m_icon->setForegroundColor(color);
    updateForeground();
}

void KPActionIconEditor_Colors::updateForeground()
{
    if (!m_preview)
        return;
    // This is the colour given to the preview for icons that have no foreground of their own, and
    // it follows the appearance.
    m_preview->setDefaultForegroundColor(KPIconThumbnail::defaultForeground(Appearance::currentInterfaceStyle()));
    // The icon is changed in place: the view takes its colours again.
    m_preview->setActionIcon(nullptr);
    m_preview->setActionIcon(m_icon);
}

void KPActionIconEditor_Colors::colorChooserColorChanged(KPColorChooser&, RefPtr<Color> color)
{
    updateColors(std::move(color));
    m_dirty = true;
}

// Turning the switch on removes the colour; turning it off adopts what the chooser shows. For an
// icon without a foreground that is the black put there by updateColorChooser.
void KPActionIconEditor_Colors::clearColorChanged()
{
    m_dirty = true;
    updateColors(m_clearColor->isOn() ? nullptr : m_chooser->color());
    updateForeground();
}

void KPActionIconEditor_Colors::flatChanged()
{
    // The flat flag belongs to the background, so a change is ignored on the foreground segment.
    if (m_colorType->selectedSegmentIndex() != backgroundSegment || !m_icon)
        return;
    m_icon->setFlat(m_flat->isOn());
    m_dirty = true;
    updateForeground();
}

void KPActionIconEditor_Colors::colorTypeChanged()
{
    bool wasDirty = m_dirty;
    // Must run before updateColors, which reads the clear switch. For an icon without a
    // background, switching to that segment turns the switch on, so the grey shown in the chooser
    // is written back as null and the icon stays as it was.
    updateColorChooser();
    updateColors(m_chooser->color());
    // Switching types alone changes nothing.
    m_dirty = wasDirty;
}

// Only colours that exist and differ from the starting ones are added. An icon that began red and
// ends red adds nothing, and neither does a cleared colour.
void KPActionIconEditor_Colors::addRecentColors()
{
    if (!m_icon)
        return;
    auto& settings = KPSettings::getInstance();
    if (RefPtr<Color> background = m_icon->backgroundColor(); background && !sameColor(background.get(), m_startBackground.get()))
        settings.addRecentColor(background);
    if (RefPtr<Color> foreground = m_icon->foregroundColor(); foreground && !sameColor(foreground.get(), m_startForeground.get()))
        settings.addRecentColor(foreground);
}

void KPActionIconEditor_Colors::report()
{
    if (m_delegate && m_icon)
        m_delegate->colorsEditorChanged(*this, m_icon->foregroundColor(), m_icon->backgroundColor(), m_flat->isOn());
}

// Reports pending edits once: clearing the flag makes a second call do nothing.
void KPActionIconEditor_Colors::commitChanges()
{
    if (!m_dirty)
        return;
    addRecentColors();
    report();
    m_dirty = false;
}

void KPActionIconEditor_Colors::doSave()
{
    addRecentColors();
    // Cleared before closing, so that viewDidDisappear finds nothing to commit and the delegate is
    // not told twice. Unlike commitChanges, Save reports even when nothing was edited.
    m_dirty = false;
    // The callback holds a strong reference, so the page still exists when it reports, even if
    // closing released the other owners.
    RefPtr<KPActionIconEditor_Colors> self(this);
    KPViewerScreens::close(*this, [self] { self->report(); });
}

void KPActionIconEditor_Colors::doHelp()
{
    KPWebViewController::showWithLocalFile("action-icon", "colors", this, false, nullptr);
}

void KPActionIconEditor_Colors::viewDidDisappear(bool animated)
{
    // Leaving the page without Save still keeps the edits: commitChanges reports them if the dirty
    // flag is set. A page that is merely covered still has its parent and commits nothing.
    ViewController::viewDidDisappear(animated);
    // Popped, not covered.
    if (!parentViewController())
        commitChanges();
}
