/*
 * Lets the user choose an icon as an app, a coloured glyph, a contact photo or another photo, and
 * previews it. toForm copies the holder's icon into the working copy for its type; the choosers,
 * the colour page and the photo page then change or replace the working copies. The holder gets
 * its new icon in fromForm, which runs on Save or, when a changed editor is left without Save or
 * Cancel, through commitChanges. The selected segment's index doubles as the icon type throughout,
 * so the order of the segments matters.
 */
#include "viewers/KPActionIconEditor.h"

#include "viewers/KPActionIconEditor_Photo.h"
#include "viewers/KPViewerScreens.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPAppActionIcon.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPNamedIndex.h"
#include "model/KPPhotoActionIcon.h"
#include "model/KPSettings.h"
#include "services/KPAddAppWorkerTask.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPBundleImage.h"
#include "services/KPRefreshAppIconWorkerTask.h"
#include "services/KPWebViewController.h"
#include "engine/KPWorkerTaskExecutor.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "services/KPScreenCalls.h"
#include "ui/AlertController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/DeviceProfile.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/SegmentedControl.h"
#include "ui/SystemColors.h"
#include "ui/TextField.h"
#include "ui/ViewAnimation.h"
#include "utilities/UIAlertControllerExtended.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIconEditor)

namespace {

// Gives both default glyphs the same pair of colours, so they differ just in their picture.
RefPtr<KPCustomActionIcon> iconEditorGlyph(const char* fileName)
{
    return KPCustomActionIcon::iconWithFileName(fileName, UIColorExtended::colorWithHexString("FFFFFF"),
        UIColorExtended::colorWithHexString("2B6CC4"));
}

// Passing through Value recovers the concrete class from the clone's general type. Working on a
// clone leaves the holder's icon alone until fromForm. Where the class does not match, the result
// is null and the copy getters make a default icon instead.
template<typename Icon> RefPtr<Icon> iconEditorClone(const KPActionIcon& icon)
{
    return Value(icon.clone()).asRef<Icon>();
}

// Reads a key the object may not have. The exception for it becomes an empty Value, so a caller
// tests the kind of value instead of catching.
Value iconEditorKey(const Value& object, const char* key)
{
    try {
        return object.valueForKey(key);
    } catch (const Exception&) {
        return {};
    }
}

} // namespace

RefPtr<KPCustomActionIcon> KPActionIconEditor::contactActionIcon()
{
    return iconEditorGlyph("769-male.png");
}

RefPtr<KPCustomActionIcon> KPActionIconEditor::customActionIcon()
{
    return iconEditorGlyph("856-lightning-bolt-selected.png");
}

// Without a parent the editor is merely returned for the caller to show. With push and a
// navigation controller it joins that stack; in the remaining cases, including push without a
// navigation controller, it is presented inside a navigation controller of its own.
RefPtr<KPActionIconEditor> KPActionIconEditor::execute(ViewController* parent, KPActionIconHolder* holder, KPActionIconEditorDelegate* delegate, bool push)
{
    auto editor = KPUtilityStoryboard::instantiate<KPActionIconEditor>();
    // Loads the view now, so the controls exist before the holder and the delegate are set. The
    // form is filled later, in viewWillAppear.
    editor->view();
    editor->setActionIconHolder(holder);
    editor->setEditorDelegate(delegate);
    if (!parent)
        return editor;
    if (auto navigation = parent->navigationController(); push && navigation) {
        navigation->pushViewController(editor, true);
        return editor;
    }
    auto navigation = NavigationController::create(editor);
    if (DeviceProfile::current().idiom == UserInterfaceIdiom::Pad)
        navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    // Stops the sheet from being swiped away, so a presented editor ends through Save or Cancel.
    navigation->setModalInPresentation(true);
    parent->presentViewController(navigation, true);
    return editor;
}

KPActionIconEditor::KPActionIconEditor()
{
    setTitle("Icon");
}

KPActionIconEditor::~KPActionIconEditor() = default;

// The holder is kept in two forms: as the interface that reads and writes the icon, and as an
// Object, from which Value can tell whether it is a KPAction. The cast gives null for a holder
// that is not an Object.
void KPActionIconEditor::setActionIconHolder(KPActionIconHolder* holder)
{
    m_holder = holder;
    m_holderObject = dynamic_cast<Object*>(holder);
}

void KPActionIconEditor::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPActionIconEditor::layout));
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_typeControl = make<SegmentedControl>(std::vector<String> { "App", "Glyph", "Contact", "Photo" });
    m_typeControl->setAccessibilityIdentifier("segIconType");
    m_typeControl->setSelectedSegmentIndex(0);
    m_typeControl->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor::iconTypeChanged), ControlEvent::ValueChanged);
    m_preview = make<KPActionIconView>();
    m_preview->setAccessibilityIdentifier("previewIcon");
    auto button = [this](const char* identifier, void (KPActionIconEditor::*action)()) {
        auto made = make<Button>();
        made->setAccessibilityIdentifier(identifier);
        made->addTarget(KPScreenCalls::controlAction(*this, action), ControlEvent::TouchUpInside);
        return made;
    };
    m_changeButton = button("btnChange", &KPActionIconEditor::doChangeIconEntry);
    m_removeButton = button("btnRemove", &KPActionIconEditor::doRemoveIconEntry);
    m_customActionButton = button("btnCustomAction", &KPActionIconEditor::doCustomAction);
    // Stays hidden until viewWillAppear gets a picture for it from the delegate.
    m_customActionButton->setHidden(true);
    m_filterControl = make<SegmentedControl>();
    m_filterControl->setAccessibilityIdentifier("segGlyphFilter");
    m_filterControl->addTarget(KPScreenCalls::controlAction(*this, &KPActionIconEditor::glyphFilterChanged), ControlEvent::ValueChanged);
    m_appChooser = make<KPActionIconEditor_GlyphChooser>();
    m_appChooser->setAccessibilityIdentifier("appIconChooser");
    m_appChooser->setAppIconsChooser(true);
    m_glyphChooser = make<KPActionIconEditor_GlyphChooser>();
    m_glyphChooser->setAccessibilityIdentifier("customIconChooser");
    m_glyphChooser->setHideTitle(true);
    m_wallpaperView = make<ImageView>();
    m_wallpaperView->setAccessibilityIdentifier("wallpaper");
    // Wallpaper and tint may be set before the view exists. Their setters then just store them,
    // and loadView applies them, the tint further down.
    m_wallpaperView->setImage(m_wallpaper);
    m_wallpaperView->setContentMode(ContentMode::ScaleAspectFill);
    m_wallpaperView->setClipsToBounds(true);
    // Subviews are added from back to front, so the wallpaper comes first and lies beneath the
    // controls.
    for (auto part : std::initializer_list<RefPtr<View>> { m_wallpaperView, m_typeControl, m_preview, m_changeButton, m_removeButton,
             m_customActionButton, m_filterControl, m_appChooser, m_glyphChooser })
        screen->addSubview(part);
    setView(screen);

    // Connected after setView, because a report to iconChanged leads to view(), which by then has
    // a view to return.
    m_glyphChooser->setDelegate(this);
    m_glyphChooser->setScaleIconToFit(false);
    auto icons = KPIconDataSource::iconDataSource();
    m_glyphChooser->setIcons(icons->filteredGlyphIcons(0));
    m_appChooser->setDelegate(this);
    m_appChooser->setScaleIconToFit(true);
    // Copied one by one, since a vector of app icon references does not convert to a vector of
    // references to their base class.
    std::vector<RefPtr<KPActionIcon>> apps;
    for (auto& app : icons->appIcons())
        apps.push_back(app);
    m_appChooser->setIcons(std::move(apps));
    // The extra entry is the one iconChanged recognises and answers with a prompt for a new app.
    m_appChooser->setShowAddIcon(true);
    m_filterControl->removeAllSegments();
    if (RefPtr<Array> filters = icons->filters(KPActionIconTypeGlyph)) {
        for (const Value& filter : filters->items()) {
            // glyphFilterChanged passes the position of the segment as the filter number, so the
            // segments must keep the order of the data source.
            if (auto* named = filter.as<KPNamedIndex>())
                m_filterControl->insertSegmentWithTitle(named->name(), m_filterControl->numberOfSegments());
        }
    }
    m_filterControl->setSelectedSegmentIndex(0);
    if (m_tintColor)
        m_typeControl->setTintColor(m_tintColor);

    // These two buttons serve the presented editor; viewWillAppear replaces them when the editor
    // was pushed.
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPActionIconEditor::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    auto save = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Save, KPScreenCalls::senderAction(*this, &KPActionIconEditor::doSave));
    save->setAccessibilityIdentifier("save");
    navigationItem().setLeftBarButtonItem(cancel);
    navigationItem().setRightBarButtonItem(save);
}

void KPActionIconEditor::layout()
{
    Rect bounds = view()->bounds();
    // With a safe area of 20 at the top this is 32: the type control starts at 32, the preview
    // spans 77 to 157, and the area for the choosers begins at 173.
    double top = view()->safeAreaInsets().top + 12;
    m_typeControl->setFrame({ { 16, top }, { bounds.size.width - 32, 29 } });
    m_preview->setFrame({ { (bounds.size.width - 80) / 2, top + 45 }, { 80, 80 } });
    double chooserTop = top + 141;
    bool glyph = selectedType() == KPActionIconTypeGlyph;
    m_filterControl->setHidden(!glyph);
    // A square as wide as the screen whose lower edge meets the choosers. With a width of 390 and
    // chooserTop at 173 its y is -217, so the upper part lies beyond the top of the view.
    m_wallpaperView->setFrame({ { 0, chooserTop - bounds.size.width }, { bounds.size.width, bounds.size.width } });
    view()->sendSubviewToBack(*m_wallpaperView);
    m_customActionButton->setFrame({ { 16, top + 69 }, { 44, 32 } });
    m_removeButton->setFrame({ { bounds.size.width - 112, top + 69 }, { 44, 32 } });
    m_changeButton->setFrame({ { bounds.size.width - 60, top + 69 }, { 44, 32 } });
    m_filterControl->setFrame({ { 16, chooserTop }, { bounds.size.width - 32, 29 } });
    m_appChooser->setHidden(selectedType() != KPActionIconTypeAppIcon);
    m_glyphChooser->setHidden(!glyph);
    // The glyph list starts 37 points lower to make room for the filter control, 29 points high
    // with a gap of 8. The height below is held at zero or more in case the view is shorter than
    // that.
    double listTop = glyph ? chooserTop + 37 : chooserTop;
    Rect list { { 0, listTop }, { bounds.size.width, std::max(0.0, bounds.size.height - listTop) } };
    m_appChooser->setFrame(list);
    m_glyphChooser->setFrame(list);
}

RefPtr<KPActionIconEditor_Colors> KPActionIconEditor::editColors()
{
    auto page = KPActionIconEditor_Colors::newInstance();
    page->setIconSectionTintColor(iconSectionTintColor());
    page->setIconSectionWallpaper(m_wallpaper);
    page->setActionIcon(*glyphIconCopy());
    // Changes on the page come back through colorsEditorChanged, which writes them to the working
    // glyph.
    page->setColorsDelegate(this);
    // Without a navigation controller the page is still returned, but it is not shown.
    if (auto navigation = navigationController())
        navigation->pushViewController(page, true);
    return page;
}

// The button exists once loadView has run, so asking for view() first is what makes the
// dereference valid. The other control getters follow the same pattern.
Button& KPActionIconEditor::btnChange()
{
    view();
    return *m_changeButton;
}

Button& KPActionIconEditor::btnRemove()
{
    view();
    return *m_removeButton;
}

Button& KPActionIconEditor::btnCustomAction()
{
    view();
    return *m_customActionButton;
}

ImageView& KPActionIconEditor::wallpaperView()
{
    view();
    return *m_wallpaperView;
}

// A tint that was set explicitly wins. Otherwise the view's own tint is used, and asking for it
// loads the view.
RefPtr<Color> KPActionIconEditor::iconSectionTintColor()
{
    return m_tintColor ? m_tintColor : view()->tintColor();
}

void KPActionIconEditor::setIconSectionTintColor(RefPtr<Color> color)
{
    m_tintColor = std::move(color);
    if (m_typeControl && m_tintColor)
        m_typeControl->setTintColor(m_tintColor);
}

void KPActionIconEditor::setIconSectionWallpaper(RefPtr<Image> wallpaper)
{
    m_wallpaper = std::move(wallpaper);
    if (m_wallpaperView)
        m_wallpaperView->setImage(m_wallpaper);
}

SegmentedControl& KPActionIconEditor::segIconType()
{
    view();
    return *m_typeControl;
}

SegmentedControl& KPActionIconEditor::segGlyphFilter()
{
    view();
    return *m_filterControl;
}

KPActionIconView& KPActionIconEditor::previewIcon()
{
    view();
    return *m_preview;
}

KPActionIconEditor_GlyphChooser& KPActionIconEditor::appIconChooser()
{
    view();
    return *m_appChooser;
}

KPActionIconEditor_GlyphChooser& KPActionIconEditor::glyphIconChooser()
{
    view();
    return *m_glyphChooser;
}

// A negative index, meaning no selection, counts as 0 and so as the app type, as does a call made
// before the controls exist.
int64_t KPActionIconEditor::selectedType()
{
    return m_typeControl ? std::max<int64_t>(0, m_typeControl->selectedSegmentIndex()) : 0;
}

size_t KPActionIconEditor::shownSectionCount()
{
    // One count per type, in the order of the segments. The index is capped at 3 to stay inside
    // the table, and view() runs before the type is read so that the control exists.
    static constexpr size_t sections[] = { 2, 2, 1, 1 };
    view();
    return sections[std::min<int64_t>(selectedType(), 3)];
}

// Made on first use from the first offered app, or from an empty Value when there are none. Later
// calls return the same object, so a choice survives switching to another type and back.
RefPtr<KPAppActionIcon> KPActionIconEditor::appIconCopy()
{
    if (!m_appActionIcon) {
        auto apps = KPIconDataSource::iconDataSource()->appIcons();
        m_appActionIcon = KPAppActionIcon::iconWithAppDirectoryEntry(apps.empty() ? Value() : apps.front()->appDirectoryEntry());
    }
    return m_appActionIcon;
}

RefPtr<KPCustomActionIcon> KPActionIconEditor::glyphIconCopy()
{
    // The default follows the holder: one that accepts contact icons starts with the contact
    // glyph, while any other holder, or none, starts with the lightning bolt.
    if (!m_customActionIcon)
        m_customActionIcon = m_holder && m_holder->supportsContactIcon() ? contactActionIcon() : customActionIcon();
    return m_customActionIcon;
}

RefPtr<KPContactActionIcon> KPActionIconEditor::contactIconCopy()
{
    if (!m_contactActionIcon)
        m_contactActionIcon = KPContactActionIcon::entryWithVariable(String(), 0, { 0, 0 });
    return m_contactActionIcon;
}

RefPtr<KPPhotoActionIcon> KPActionIconEditor::photoIconCopy()
{
    if (!m_photoActionIcon)
        m_photoActionIcon = make<KPPhotoActionIcon>();
    return m_photoActionIcon;
}

// Remembers the icon, so that a change between light and dark appearance can draw it again
// whatever its type.
void KPActionIconEditor::showPreview(RefPtr<KPActionIcon> icon)
{
    m_previewed = std::move(icon);
    updateForeground();
    updateButtons();
}

void KPActionIconEditor::updateForeground()
{
    // A glyph without a foreground colour is drawn in the appearance's text colour.
    previewIcon().setDefaultForegroundColor(SystemColors::label(Appearance::currentInterfaceStyle()));
    previewIcon().setActionIcon(m_previewed);
}

void KPActionIconEditor::traitCollectionDidChange(InterfaceStyle style)
{
    ViewController::traitCollectionDidChange(style);
    // The change may arrive before the view is loaded; without this test updateForeground would
    // load it just to set a colour.
    if (m_preview)
        updateForeground();
}

void KPActionIconEditor::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // A pushed editor gives up Cancel and Save: it is left by going back, and viewDidDisappear
    // then commits the changes. Clearing the left items makes room for the back button.
    if (KPViewerScreens::isPushed(*this)) {
        navigationItem().setLeftBarButtonItems({});
        RefPtr<Image> helpImage = KPBundleImage::named("help");
        if (RefPtr<Color> tint = view()->tintColor(); helpImage && tint)
            helpImage = UIImageExtended::imageWithTintColor(*helpImage, *tint);
        auto help = BarButtonItem::withImage(helpImage, BarButtonItem::Style::Plain,
            KPScreenCalls::senderAction(*this, &KPActionIconEditor::showHelp));
        help->setAccessibilityIdentifier("help");
        navigationItem().setRightBarButtonItem(help);
    }
    toForm();
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(true);
    // Asked for again on each appearance. No delegate, or no picture from it, hides the button.
    RefPtr<Image> custom;
    if (auto* delegate = m_delegate.get())
        custom = delegate->actionIconEditorCustomActionIcon(*this);
    m_customActionButton->setImage(custom);
    m_customActionButton->setHidden(!custom);
}

void KPActionIconEditor::toForm()
{
    // viewWillAppear calls this each time, but the flag lets the form be filled once. Coming back
    // from the colour or photo page therefore does not overwrite what the user changed there.
    if (!m_holder || !m_needsFill)
        return;
    m_needsFill = false;
    view();
    m_typeControl->setEnabled(m_holder->supportsContactIcon(), KPActionIconTypeContactPhoto);
    // Photos are offered when the holder is a KPAction, whereas contact icons depend on what the
    // holder itself says it supports.
    m_typeControl->setEnabled(static_cast<bool>(Value(m_holderObject).as<KPAction>()), KPActionIconTypePhoto);
    RefPtr<KPActionIcon> icon = m_holder->actionIcon();
    // A holder without an icon falls into the app case, where there is then nothing to clone.
    int64_t type = icon ? icon->type() : KPActionIconTypeAppIcon;
    switch (type) {
    case KPActionIconTypeGlyph:
        m_customActionIcon = iconEditorClone<KPCustomActionIcon>(*icon);
        m_typeControl->setSelectedSegmentIndex(KPActionIconTypeGlyph);
        // The chooser gets a new icon with just the file name and the type; the colours stay with
        // the working copy.
        m_glyphChooser->setSelectedIcon(KPActionIcon::iconWithFileName<KPActionIcon>(glyphIconCopy()->fileName(), KPActionIconTypeGlyph));
        showPreview(glyphIconCopy());
        break;
    case KPActionIconTypeContactPhoto:
        m_contactActionIcon = iconEditorClone<KPContactActionIcon>(*icon);
        showPreview(contactIconCopy());
        m_typeControl->setSelectedSegmentIndex(KPActionIconTypeContactPhoto);
        break;
    case KPActionIconTypePhoto:
        // An icon can report the photo type without being a KPPhotoActionIcon. A new one is then
        // built from its file name, so the working copy has the class the photo page and fromForm
        // work with.
        if (Value(icon).as<KPPhotoActionIcon>())
            m_photoActionIcon = iconEditorClone<KPPhotoActionIcon>(*icon);
        else
            m_photoActionIcon = KPActionIcon::iconWithFileName<KPPhotoActionIcon>(icon->fileName(), KPActionIconTypePhoto);
        showPreview(photoIconCopy());
        m_typeControl->setSelectedSegmentIndex(KPActionIconTypePhoto);
        break;
    default:
        if (icon)
            m_appActionIcon = iconEditorClone<KPAppActionIcon>(*icon);
        m_typeControl->setSelectedSegmentIndex(KPActionIconTypeAppIcon);
        m_appChooser->setScaleIconToFit(true);
        if (m_appActionIcon)
            m_appChooser->setSelectedIcon(m_appActionIcon);
        showPreview(m_appActionIcon);
        break;
    }
    // The selected type decides which chooser and whether the filter is visible, so the layout has
    // to follow the selection.
    layout();
    // Selecting in a chooser reports back as a change: the fill itself is none.
    m_dirty = false;
}

void KPActionIconEditor::iconTypeChanged()
{
    view()->setNeedsLayout();
    // The animation body is empty; what counts is its completion, which switches the content to
    // the new type. The weak reference allows the editor to go away before that.
    ViewAnimation::animate(0.4, [] { }, [weak = WeakPtr<KPActionIconEditor>(RefPtr<KPActionIconEditor>(this))](bool) {
        if (auto self = weak.strongRef())
            self->updateIconType();
    });
    // Switching the type counts as a change even if no icon is picked afterwards, since fromForm
    // saves whatever type is selected.
    m_dirty = true;
}

void KPActionIconEditor::updateIconType()
{
    layout();
    // Kept and put back around the selections below, which would otherwise pass for choices made
    // by the user.
    bool wasDirty = m_dirty;
    switch (selectedType()) {
    case KPActionIconTypeAppIcon:
        m_appChooser->setSelectedIcon(appIconCopy());
        showPreview(appIconCopy());
        break;
    case KPActionIconTypeGlyph:
        m_glyphChooser->setSelectedIcon(KPActionIcon::iconWithFileName<KPActionIcon>(glyphIconCopy()->fileName(), KPActionIconTypeGlyph));
        showPreview(glyphIconCopy());
        break;
    case KPActionIconTypeContactPhoto:
        showPreview(contactIconCopy());
        break;
    default:
        showPreview(photoIconCopy());
        break;
    }
    m_dirty = wasDirty;
}

void KPActionIconEditor::glyphFilterChanged()
{
    m_glyphChooser->setIcons(KPIconDataSource::iconDataSource()->filteredGlyphIcons(static_cast<int32_t>(m_filterControl->selectedSegmentIndex())));
    // The holder's icon decides whether anything is reselected, but the file name comes from the
    // working copy, so a glyph picked in the meantime is the one selected in the new list.
    RefPtr<KPActionIcon> own = m_holder ? m_holder->actionIcon() : nullptr;
    if (own && own->type() == KPActionIconTypeGlyph) {
        bool wasDirty = m_dirty;
        m_glyphChooser->setSelectedIcon(KPActionIcon::iconWithFileName<KPActionIcon>(glyphIconCopy()->fileName(), KPActionIconTypeGlyph));
        m_dirty = wasDirty;
    }
}

void KPActionIconEditor::iconChanged(KPActionIcon& icon, KPActionIconEditor_GlyphChooser& chooser)
{
    // The add entry is recognised by its address. It is not an icon to be used, so the preview,
    // the working copies and m_dirty stay as they are while the prompt opens.
    if (&icon == chooser.addIcon().get()) {
        addNewApp();
        return;
    }
    if (&chooser == m_glyphChooser.get()) {
        // Just the file name moves to the working glyph, so its colours and flat setting survive
        // the choice of another picture.
        glyphIconCopy()->setFileName(icon.fileName());
        showPreview(glyphIconCopy());
    } else {
        // A clone keeps the icon in the chooser's list separate from the one the holder will
        // receive.
        m_appActionIcon = iconEditorClone<KPAppActionIcon>(icon);
        showPreview(m_appActionIcon);
    }
    m_dirty = true;
}

// Goes through appIconCopy, so before an app is picked this answers with the entry of the first
// one offered. Callers must expect null when there is no entry.
RefPtr<KPAppDirectoryEntry> KPActionIconEditor::selectedAppEntry()
{
    return appIconCopy()->appDirectoryEntry().asRef<KPAppDirectoryEntry>();
}

void KPActionIconEditor::updateButtons()
{
    view();
    int64_t type = selectedType();
    const char* changeImage = type == KPActionIconTypeGlyph ? "palette" : "compose";
    bool changeHidden = false;
    bool removeHidden = true;
    if (type == KPActionIconTypeAppIcon) {
        // Refresh shows for an entry that is not a system one and has no host; Remove shows for
        // one that is neither built in nor a system one. An entry with an empty host and neither
        // flag thus shows both buttons. For the other types the change button stays visible and
        // Remove stays hidden.
        auto entry = selectedAppEntry();
        changeImage = "refresh";
        changeHidden = !entry || entry->system() || !entry->host().isEmpty();
        removeHidden = !entry || entry->builtIn() || entry->system();
    }
    RefPtr<Color> tint = iconSectionTintColor();
    auto draw = [&](Button& button, const char* name, const char* title) {
        RefPtr<Image> image = KPBundleImage::named(name);
        if (image && tint)
            image = UIImageExtended::imageWithTintColor(*image, *tint);
        button.setImage(image);
        // Without its picture the button still says what it does.
        button.setTitle(image ? String() : String(title));
    };
    draw(*m_changeButton, changeImage, type == KPActionIconTypeAppIcon ? "Refresh" : "Edit");
    draw(*m_removeButton, "trash", "Remove");
    m_changeButton->setHidden(changeHidden);
    m_removeButton->setHidden(removeHidden);
}

// One button serves three purposes: it opens the colour page for a glyph, opens the photo page for
// a contact or photo, and starts a refresh task for an app.
void KPActionIconEditor::doChangeIconEntry()
{
    switch (selectedType()) {
    case KPActionIconTypeGlyph:
        editColors();
        return;
    case KPActionIconTypeContactPhoto:
    case KPActionIconTypePhoto:
        editPreviewRow();
        return;
    default:
        break;
    }
    auto entry = selectedAppEntry();
    // The icon selected now is captured along with the task. When the answer arrives, that icon is
    // updated and selected again, even if the user has moved to another one meanwhile.
    RefPtr<KPActionIcon> selected = m_appChooser->selectedIcon();
    if (!entry || !selected)
        return;
    WeakPtr<KPActionIconEditor> weak(RefPtr<KPActionIconEditor>(this));
    KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(KPRefreshAppIconWorkerTask::taskWithAppUID(entry->uid()),
        [weak, selected](KPWorkerTask&) {
            if (auto self = weak.strongRef()) {
                self->m_appChooser->updateIcon(selected);
                self->m_appChooser->setSelectedIcon(selected);
            }
        },
        [weak](KPWorkerTask&, const URLError&) {
            if (auto self = weak.strongRef())
                self->presentViewController(UIAlertControllerExtended::alertWithTitle("Error", "No app found."), true);
        });
}

// Refills the chooser from the data source and selects the icon at the given position, or the last
// one if no position is given. Adding and removing an app both end here.
void KPActionIconEditor::reloadAppIcons(std::optional<size_t> selection)
{
    std::vector<RefPtr<KPActionIcon>> apps;
    for (auto& app : KPIconDataSource::iconDataSource()->appIcons(true))
        apps.push_back(app);
    m_appChooser->setIcons(apps);
    // This has to precede the selection, because with no icons apps.size() - 1 would wrap round to
    // a huge index.
    if (apps.empty())
        return;
    // With 4 icons, position 2 selects index 2, while position 4 or no position at all selects
    // index 3.
    m_appChooser->setSelectedIcon(apps[std::min(selection.value_or(apps.size() - 1), apps.size() - 1)]);
}

void KPActionIconEditor::doRemoveIconEntry()
{
    auto entry = selectedAppEntry();
    if (selectedType() != KPActionIconTypeAppIcon || !entry || entry->builtIn())
        return;
    WeakPtr<KPActionIconEditor> weak(RefPtr<KPActionIconEditor>(this));
    auto question = UIAlertControllerExtended::questionWithTitle("Remove App Icon",
        "Are you sure you want to remove app icon: \n'" + entry->name() + "'?",
        [weak, entry](AlertController&, int32_t option) {
            auto self = weak.strongRef();
            if (!self || option != UIAlertControllerExtended::OptionDelete)
                return;
            // The position is looked up before the removal, by the identity of the directory
            // entry, so that the icon moving into the gap can be selected. Removing index 2 of 5
            // leaves 4 icons, and the new index 2 is chosen. If the entry is not found, the
            // position stays unset and the last icon is taken.
            std::optional<size_t> position;
            const auto& offered = self->m_appChooser->icons();
            for (size_t index = 0; index < offered.size(); ++index) {
                auto* app = Value(offered[index]).as<KPAppActionIcon>();
                if (app && app->appDirectoryEntry().as<KPAppDirectoryEntry>() == entry.get())
                    position = index;
            }
            auto directory = KPAppDirectory::appDirectory();
            directory->removeEntry(entry);
            // The directory is changed and stored before the reload, which asks the data source
            // for the app icons again.
            directory->storeUserAppDirectory();
            self->reloadAppIcons(position);
        },
        UIAlertControllerExtended::OptionDelete | UIAlertControllerExtended::OptionCancel);
    presentViewController(question, true);
}

// The name fills the text field in advance, which lets addApp bring the prompt back after a failed
// search with what was typed.
void KPActionIconEditor::addNewApp(const String& name)
{
    WeakPtr<KPActionIconEditor> weak(RefPtr<KPActionIconEditor>(this));
    auto prompt = UIAlertControllerExtended::promptWithTitle("Add App", "Type app name",
        [weak](AlertController& alert, int32_t option) {
            auto self = weak.strongRef();
            if (!self || option != UIAlertControllerExtended::OptionOK || alert.textFields().empty())
                return;
            String typed = alert.textFields()[0]->text();
            // An empty name closes the prompt without starting a task.
            if (!typed.isEmpty())
                self->addApp(typed);
        },
        UIAlertControllerExtended::OptionOK, false, name);
    presentViewController(prompt, true);
}

void KPActionIconEditor::addApp(const String& name)
{
    WeakPtr<KPActionIconEditor> weak(RefPtr<KPActionIconEditor>(this));
    KPWorkerTaskExecutor::workerTaskExecutor()->executeTask(KPAddAppWorkerTask::taskWithAppName(name),
        [weak](KPWorkerTask& task) {
            auto self = weak.strongRef();
            if (!self)
                return;
            self->reloadAppIcons(std::nullopt);
            // Marks the new app as a change, so that leaving a pushed editor commits it.
            self->m_dirty = true;
            // The URL scheme is asked for if the task's result is a directory entry, and
            // askURLScheme then returns at once when that entry already has one.
            if (auto entry = task.resultData().asRef<KPAppDirectoryEntry>())
                self->askURLScheme(entry);
        },
        [weak, name](KPWorkerTask&, const URLError&) {
            auto self = weak.strongRef();
            if (!self)
                return;
            // The prompt comes back with the name typed, once the error has gone.
            auto alert = UIAlertControllerExtended::alertWithTitle("Error", "No app found.", [weak, name](AlertController&, int32_t) {
                // The short wait keeps the new prompt from being presented while the alert is
                // still being dismissed.
                RunLoop::main().postAfter(std::chrono::milliseconds(100), [weak, name] {
                    if (auto again = weak.strongRef())
                        again->addNewApp(name);
                });
            });
            self->presentViewController(alert, true);
        });
}

void KPActionIconEditor::askURLScheme(RefPtr<KPAppDirectoryEntry> entry)
{
    if (!entry->urlScheme().isEmpty())
        return;
    // The handler holds the entry and not the editor, so a scheme that was typed in is stored even
    // if the editor has gone by then.
    auto prompt = UIAlertControllerExtended::promptWithTitle("Specify URL Scheme", "For app - '" + entry->name() + "'",
        [entry](AlertController& alert, int32_t option) {
            if (option != UIAlertControllerExtended::OptionOK || alert.textFields().empty())
                return;
            String scheme = alert.textFields()[0]->text();
            if (scheme.isEmpty())
                return;
            // The entry is altered first, so that the update and the store after it work with the
            // new scheme.
            entry->setUrlScheme(scheme);
            auto directory = KPAppDirectory::appDirectory();
            directory->updateEntry(entry);
            directory->storeUserAppDirectory();
        },
        UIAlertControllerExtended::OptionOK, false, String());
    presentViewController(prompt, true);
}

void KPActionIconEditor::doCustomAction()
{
    if (auto* delegate = m_delegate.get())
        delegate->actionIconEditorDoCustomAction(*this);
}

void KPActionIconEditor::showHelp()
{
    KPWebViewController::showWithLocalFile("action-icon", String(), this, false, nullptr);
}

void KPActionIconEditor::editPreviewRow()
{
    int64_t type = selectedType();
    if (type != KPActionIconTypeContactPhoto && type != KPActionIconTypePhoto)
        return;
    auto editor = KPActionIconEditor_Photo::newInstance();
    // This is null when the holder is not a KPAction, which can happen for contact icons because
    // their segment depends on supportsContactIcon alone.
    editor->setAction(Value(m_holderObject).asRef<KPAction>());
    if (type == KPActionIconTypeContactPhoto)
        editor->setIconEntry(contactIconCopy());
    else
        editor->setIconEntry(photoIconCopy());
    // The page answers through photoIconEntryEditorIconChosen, which also takes it off the
    // navigation stack.
    editor->setDelegate(this);
    if (auto navigation = navigationController())
        navigation->pushViewController(editor, true);
}

void KPActionIconEditor::photoIconEntryEditorIconChosen(KPActionIconEditor_Photo& editor, RefPtr<KPActionIcon> icon)
{
    // The page is popped even when it brings no icon; a null icon then leaves the working copies,
    // the preview and m_dirty as they were.
    if (auto navigation = editor.navigationController())
        navigation->popViewController(true);
    if (!icon)
        return;
    int64_t type = KPActionIconTypeGlyph;
    // The class of the icon decides which working copy it replaces and which segment is selected,
    // so the page may answer with a different type from the one it was opened for.
    if (auto contact = Value(icon).asRef<KPContactActionIcon>()) {
        m_contactActionIcon = contact;
        type = KPActionIconTypeContactPhoto;
    } else if (auto photo = Value(icon).asRef<KPPhotoActionIcon>()) {
        m_photoActionIcon = photo;
        type = KPActionIconTypePhoto;
    } else if (auto glyph = Value(icon).asRef<KPCustomActionIcon>()) {
        m_customActionIcon = glyph;
    }
    showPreview(icon);
    m_typeControl->setSelectedSegmentIndex(type);
    layout();
    m_dirty = true;
}

void KPActionIconEditor::colorsEditorChanged(RefPtr<Color> foreground, RefPtr<Color> background, bool flat)
{
    // Edits the working glyph in place, so the preview and a later fromForm use the same object.
    auto glyph = glyphIconCopy();
    glyph->setBackgroundColor(background);
    glyph->setForegroundColor(foreground);
    glyph->setFlat(flat);
    showPreview(glyph);
    m_dirty = true;
}

// Hands the holder the working copy that belongs to the selected type; copies of the other types
// are ignored. It does not check for a missing photo, which is left to canClose.
void KPActionIconEditor::fromForm()
{
    if (!m_holder)
        return;
    switch (selectedType()) {
    case KPActionIconTypeAppIcon: {
        auto app = appIconCopy();
        m_holder->setActionIcon(app);
        // The app's test URL fills in an empty one and does not replace a URL the action already
        // has. An entry without that key gives an empty Value, which the string test skips.
        if (auto* action = Value(m_holderObject).as<KPAction>(); action && action->testURL().isEmpty()) {
            Value testURL = iconEditorKey(app->appDirectoryEntry(), "testURL");
            if (testURL.isString())
                action->setTestURL(testURL.string());
        }
        break;
    }
    case KPActionIconTypeGlyph: {
        auto glyph = glyphIconCopy();
        m_holder->setActionIcon(glyph);
        // Recorded when the icon is handed over, so this screen does not add colours that were
        // merely tried out to the recent ones.
        auto& settings = KPSettings::getInstance();
        settings.addRecentForegroundColor(glyph->foregroundColor());
        settings.addRecentBackgroundColor(glyph->backgroundColor());
        break;
    }
    case KPActionIconTypeContactPhoto: {
        auto contact = contactIconCopy();
        // commitChanges gets here without asking canClose, so the contact may still lack a file.
        // The contact glyph then takes its place.
        if (contact->fileName().isEmpty())
            m_holder->setActionIcon(contactActionIcon());
        else
            m_holder->setActionIcon(contact);
        break;
    }
    default:
        m_holder->setActionIcon(photoIconCopy());
        break;
    }
}

// A null String means that nothing stands in the way. The test is on the picture and not on the
// working copy, because contactIconCopy and photoIconCopy make an empty icon on demand.
String KPActionIconEditor::closeRefusal()
{
    int64_t type = selectedType();
    if (type == KPActionIconTypeContactPhoto && !contactIconCopy()->icon())
        return "There's no contact photo selected.\nPlease select a contact for the action or choose a different icon.";
    if (type == KPActionIconTypePhoto && !photoIconCopy()->icon())
        return "There's no photo selected.\nPlease select a photo or choose a different icon.";
    return {};
}

// More than a query: a refusal is also shown to the user, so a call can present an alert.
bool KPActionIconEditor::canClose()
{
    String refusal = closeRefusal();
    if (refusal.isNull())
        return true;
    if (auto alert = UIAlertControllerExtended::alertWithTitle("Error", refusal))
        presentViewController(alert, true);
    return false;
}

void KPActionIconEditor::doSave()
{
    // The flag is tested first, so a second tap while the editor is closing neither shows an alert
    // nor reports again.
    if (m_finished || !canClose())
        return;
    fromForm();
    // Set before closing, because viewDidDisappear would otherwise commit the same changes a
    // second time.
    m_finished = true;
    // The strong reference keeps the editor alive until the delegate has been told. The holder
    // already has the new icon by then.
    KPViewerScreens::close(*this, [self = RefPtr(this)] {
        if (auto* delegate = self->m_delegate.get())
            delegate->actionIconEditorFinished(*self, true);
    });
}

void KPActionIconEditor::doCancel()
{
    if (m_finished)
        return;
    // Keeps viewDidDisappear from committing the very changes that are being discarded.
    m_finished = true;
    // execute presents the editor inside a navigation controller, so that is what has to be
    // dismissed; an editor shown without one dismisses itself.
    RefPtr<ViewController> presented = navigationController() ? RefPtr<ViewController>(navigationController()) : RefPtr<ViewController>(this);
    presented->dismissViewController(true, [self = RefPtr(this)] {
        if (auto* delegate = self->m_delegate.get())
            delegate->actionIconEditorFinished(*self, false);
    });
}

void KPActionIconEditor::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // The view also disappears when the colour or photo page covers it, but the editor then still
    // has its parent. No parent, and neither Save nor Cancel, means that it was left by going
    // back.
    if (!m_finished && !parentViewController())
        commitChanges();
}

void KPActionIconEditor::commitChanges()
{
    // Without a change the delegate hears nothing at all, whereas Cancel reports false.
    if (!dirty())
        return;
    m_finished = true;
    fromForm();
    if (auto* delegate = m_delegate.get())
        delegate->actionIconEditorFinished(*this, true);
}
