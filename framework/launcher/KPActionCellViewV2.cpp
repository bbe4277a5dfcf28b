/*
 * Builds, lays out and paints one launcher tile. A prepare method copies the state of an action,
 * folder or app icon into member fields and subviews, then asks for layout and drawing;
 * layoutSubviews turns the tile's size into frames, and drawRect strokes the highlight, border and
 * divider from those frames. m_glance decides between the two looks: when set, a glance fills the
 * tile above a small icon and caption, otherwise a large icon sits above the caption. Subviews
 * beyond the icon, caption and optional background are made on first use and afterwards hidden
 * rather than removed, so a reused tile has to pass through reset() before it is prepared for
 * something else. The static render functions run the same preparation on a temporary view and
 * take a snapshot of it.
 */
#include "launcher/KPActionCellViewV2.h"

#include "core/SplitMix64.h"
#include "glance/KPGlance.h"
#include "glance/KPGlanceBadge.h"
#include "glance/KPGlanceView.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/Screen.h"
#include "launcher/KPActionCellViewV2_Background.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPActionsViewContext.h"
#include "launcher/KPCustomIcon.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "model/KPAppActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPSchedule.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionCellViewV2)

namespace {

bool isTablet()
{
    return DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
}

Font captionFont()
{
    return Font::named("System", isTablet() ? 16 : 12);
}

// A cell dimension or a span read from a stored action: finite and positive, else the fallback.
double tileLength(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

} // namespace

KPActionCellViewV2::KPActionCellViewV2()
{
    double side = isTablet() ? 100 : 80;
    setUp({ {}, { side, side } });
}

KPActionCellViewV2::KPActionCellViewV2(Rect frame)
{
    setUp(frame);
}

KPActionCellViewV2::~KPActionCellViewV2() = default;

// The subviews are made before setFrame because layoutSubviews dereferences m_icon and m_caption
// without a null check. The background is added first so that it lies behind everything added
// later. It exists only when the V2 actions view is switched on, which is why every other use of
// m_backgroundView tests it for null.
void KPActionCellViewV2::setUp(Rect frame)
{
    setClipsToBounds(true);
    setOpaque(false);
    setBackgroundColor(Color::create(0, 0, 0, 0));
    if (KPOrvexSupport::orvexSupport()->useActionsViewControllerV2()) {
        m_backgroundView = make<KPActionCellViewV2_Background>();
        m_backgroundView->setHidden(true);
        addSubview(m_backgroundView);
    }
    m_icon = make<KPActionIconView>();
    addSubview(m_icon);
    m_caption = makeCaption();
    m_caption->setClipsToBounds(true);
    addSubview(m_caption);
    setFrame(frame);
    setNeedsLayout();
}

RefPtr<Label> KPActionCellViewV2::makeCaption()
{
    auto caption = make<Label>();
    caption->setText(" ");
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumScaleFactor(0.75);
    caption->setTextAlignment(TextAlignment::Center);
    caption->setFont(captionFont());
    return caption;
}

LayerAnimation KPActionCellViewV2::getQuiveringAnimation()
{
    // One generator per thread, so tiles built on different threads share no random state and need
    // no lock.
    thread_local SplitMix64 generator = SplitMix64::seeded();
    LayerAnimation wobble;
    wobble.keyPath = LayerAnimation::rotationKeyPath;
    wobble.fromValue = -0.0232711;
    wobble.toValue = 0.0698132;
    wobble.duration = 0.2;
    wobble.autoreverses = true;
    wobble.repeatCount = std::numeric_limits<double>::infinity();
    // The remainder runs from 0 to 99, so the offset runs from -0.5 to 0.49 seconds: a draw of 0
    // gives -0.5, and a draw of 75 gives 0.25.
    wobble.timeOffset = double(generator() % 100) / 100 - 0.5;
    return wobble;
}

RefPtr<Color> KPActionCellViewV2::newMarkColor()
{
    return UIColorExtended::colorWithRGBHex(0x3399FF);
}

RefPtr<Color> KPActionCellViewV2::importedMarkColor()
{
    return SystemColors::red();
}

// Makes the view on the first call, as the other accessors returning a reference do. Merely
// calling one therefore adds a hidden subview; to ask whether something is there, use the has...
// methods, isShowing or showsDecorationIcon, which create nothing.
KPActionIconView& KPActionCellViewV2::decorationIcon()
{
    if (!m_decorationIcon) {
        m_decorationIcon = make<KPActionIconView>();
        m_decorationIcon->setHidden(true);
        addSubview(m_decorationIcon);
    }
    return *m_decorationIcon;
}

// Marks start hidden, so making one through its accessor changes nothing on screen until the
// caller unhides it. They take no touches themselves.
static RefPtr<KPCustomIcon> makeMark(int64_t type)
{
    auto mark = KPCustomIcon::iconWithCustomIconType(type);
    mark->setSquared(true);
    mark->setUserInteractionEnabled(false);
    mark->setHidden(true);
    return mark;
}

KPCustomIcon& KPActionCellViewV2::shareButton()
{
    if (!m_shareButton) {
        m_shareButton = makeMark(KPCustomIcon::Share);
        addSubview(m_shareButton);
    }
    return *m_shareButton;
}

KPCustomIcon& KPActionCellViewV2::closeButton()
{
    if (!m_closeButton) {
        m_closeButton = makeMark(KPCustomIcon::Close);
        addSubview(m_closeButton);
    }
    return *m_closeButton;
}

// Starts without a symbol; setupStatusIcon hands the mark to KPCustomIcon::showStatusOfAction,
// which works on it for the action at hand.
KPCustomIcon& KPActionCellViewV2::statusIcon()
{
    if (!m_statusIcon) {
        m_statusIcon = makeMark(KPCustomIcon::None);
        addSubview(m_statusIcon);
    }
    return *m_statusIcon;
}

static RefPtr<ImageView> makeAppDecoration()
{
    auto view = make<ImageView>();
    view->setHidden(true);
    view->setUserInteractionEnabled(false);
    view->setClipsToBounds(true);
    return view;
}

ImageView& KPActionCellViewV2::appDecorationRight()
{
    if (!m_appDecorationRight) {
        m_appDecorationRight = makeAppDecoration();
        addSubview(m_appDecorationRight);
    }
    return *m_appDecorationRight;
}

ImageView& KPActionCellViewV2::appDecorationLeft()
{
    if (!m_appDecorationLeft) {
        m_appDecorationLeft = makeAppDecoration();
        addSubview(m_appDecorationLeft);
    }
    return *m_appDecorationLeft;
}

KPGlanceBadge& KPActionCellViewV2::badge()
{
    if (!m_badge) {
        m_badge = make<KPGlanceBadge>();
        m_badge->setHidden(true);
        addSubview(m_badge);
    }
    return *m_badge;
}

KPGlanceView& KPActionCellViewV2::glanceView()
{
    if (!m_glanceView) {
        m_glanceView = make<KPGlanceView>();
        m_glanceView->setHidden(true);
        // Index 1 puts the glance directly above the background and below the icon and caption. On
        // a tile without a background the icon holds index 0, so there the glance lies above the
        // icon but still below the caption.
        insertSubview(m_glanceView, 1);
    }
    return *m_glanceView;
}

// Accepts null, so a lazily made subview can be passed before it exists. Only the view's own
// hidden flag and direct parent count: a hidden tile still reports its visible children as
// showing.
bool KPActionCellViewV2::isShowing(const View* view) const
{
    return view && !view->isHidden() && view->superview().get() == this;
}

bool KPActionCellViewV2::showsDecorationIcon() const
{
    return m_decorationIcon && !m_decorationIcon->isHidden();
}

void KPActionCellViewV2::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

// A null colour clears the highlight colour. A highlighted tile then strokes no outline at all,
// because drawRect does not fall back to the border while m_highlighted is set.
void KPActionCellViewV2::setHighlightColor(const RefPtr<Color>& color)
{
    m_highlightColor = color ? color->withAlpha(0.25) : nullptr;
    setNeedsDisplay();
}

void KPActionCellViewV2::setHideTitle(bool hide)
{
    m_hideTitle = hide;
    m_caption->setHidden(hide);
    setNeedsLayout();
}

bool KPActionCellViewV2::pressed() const
{
    return m_icon->pressed();
}

void KPActionCellViewV2::setPressed(bool pressed)
{
    m_icon->setPressed(pressed);
    if (showsDecorationIcon())
        m_decorationIcon->setPressed(pressed);
    // Buttons exist only inside a glance, so a plain tile is finished once its icons are pressed.
    if (!m_glance || !m_glanceView)
        return;
    // The grid the tile lies in knows where the finger went down.
    for (RefPtr<View> above = superview(); above; above = above->superview()) {
        auto* grid = dynamic_cast<KPActionsViewContext*>(above.get());
        if (!grid)
            continue;
        // All groups are released first, so at most one is left pressed even if the finger went
        // down on another group last time. On release the loop does just this part and presses
        // nothing.
        for (const auto& button : m_glanceView->buttonGroupViews())
            button->setPressed(false);
        if (pressed) {
            // The tap point is in the grid's coordinates, hence the conversion from the ancestor
            // that matched. The walk stops at the nearest grid; a tile outside any grid leaves its
            // glance buttons as they were.
            Point point = m_glanceView->convertPointFromView(grid->tapPoint(), above.get());
            if (auto button = m_glanceView->buttonGroupViewAtPoint(point))
                button->setPressed(true);
        }
        break;
    }
}

Rect KPActionCellViewV2::iconsFrame() const
{
    if (m_glance) {
        Size size = bounds().size;
        return { { 16, 16 }, { size.width - 32, size.height - 32 } };
    }
    Rect frame = m_icon->frame();
    if (showsDecorationIcon()) {
        Rect decoration = m_decorationIcon->frame();
        // Smallest rectangle around both icons. With the decoration at x 10 and the icon at x 90,
        // both 60 wide and at the same height, the result starts at x 10 and is 140 wide.
        double left = std::min(frame.origin.x, decoration.origin.x), top = std::min(frame.origin.y, decoration.origin.y);
        double right = std::max(frame.origin.x + frame.size.width, decoration.origin.x + decoration.size.width);
        double bottom = std::max(frame.origin.y + frame.size.height, decoration.origin.y + decoration.size.height);
        frame = { { left, top }, { right - left, bottom - top } };
    }
    return frame;
}

// Returns a reused tile to a blank state without destroying its lazily made subviews. The title,
// icon scale, glance border and highlight colour settings are not touched: they belong to the tile
// rather than to the action, and the next preparation or layout reads them again.
void KPActionCellViewV2::reset()
{
    for (View* hidden : std::initializer_list<View*> { m_closeButton.get(), m_shareButton.get(), m_statusIcon.get(), m_decorationIcon.get(), m_badge.get() }) {
        if (hidden)
            hidden->setHidden(true);
    }
    m_glance = nullptr;
    m_icon->reset();
    m_icon->setHidden(false);
    m_caption->setText({});
    m_caption->setTextAlignment(TextAlignment::Center);
    m_caption->setHidden(false);
    removeAnimationForKey(quiveringAnimationKey);
    m_highlighted = false;
    m_icon->setPressed(false);
    if (m_decorationIcon)
        m_decorationIcon->setPressed(false);
    for (ImageView* decoration : { m_appDecorationRight.get(), m_appDecorationLeft.get() }) {
        if (decoration) {
            decoration->setImage(nullptr);
            decoration->setHidden(true);
        }
    }
    m_borderColor = nullptr;
    m_showBorder = false;
    if (m_backgroundView)
        m_backgroundView->setHidden(true);
    m_doubleHeight = false;
    // Dropping the group and the action as well as hiding the view keeps a recycled tile from
    // holding on to the previous action's objects.
    if (m_glanceView) {
        m_glanceView->setShowBorder(false);
        m_glanceView->setHidden(true);
        m_glanceView->setGlanceGroup(nullptr);
        m_glanceView->setAction(nullptr);
    }
    setAlpha(1);
    setNeedsLayout();
    setNeedsDisplay();
}

void KPActionCellViewV2::prepareForActionsView(const KPActionsViewContext& grid, const RefPtr<KPActionBase>& action, bool dragging)
{
    // Needed before every reuse: prepareForAction and prepareDecorations mostly turn things on,
    // and return early for empty slots and undecorated actions, so an old badge or decoration
    // would otherwise stay visible.
    reset();
    Preparation preparation;
    preparation.action = action;
    preparation.dragging = dragging;
    preparation.showRoundButtons = grid.showRoundButtons();
    preparation.textColor = grid.textColor();
    preparation.draggedAction = grid.draggedAction();
    preparation.isNewAction = action && grid.isNewAction(action->uid());
    preparation.viewIsEditing = grid.editingMode();
    preparation.plusActionIcon = grid.plusActionIcon();
    preparation.cellBackgroundColor = grid.cellBackgroundColor();
    preparation.actionDecorationStyle = grid.actionDecorationStyle();
    // Only a KPAction supplies a glance here; folders and empty slots leave it null and get the
    // plain look.
    if (auto* stored = dynamic_cast<KPAction*>(action.get()))
        preparation.glance = stored->glance();
    preparation.actionIconSize = action ? action->actionIconSize() : Small;
    // A background colour of 0 counts as none. With any other value the grid's text colour gives
    // way to one chosen to contrast with the glance's own background.
    if (preparation.glance && preparation.glance->backgroundColor() != 0)
        preparation.textColor = UIColorExtended::textColor(KPGlanceObject::color(preparation.glance->backgroundColor()).get());
    prepareForAction(preparation);
}

// Changes the icon and caption only. It neither resets the tile nor clears m_glance, so whatever
// an earlier preparation turned on remains.
void KPActionCellViewV2::prepareForAppIcon(const RefPtr<KPActionIcon>& icon)
{
    m_icon->setActionIcon(icon);
    m_caption->setText(icon ? icon->displayName() : String());
    m_caption->setTextColor(SystemColors::gray());
    m_caption->setFont(Font::named("System", 12));
    setNeedsLayout();
    setNeedsDisplay();
}

// Applies a full description of the tile in dependent steps: m_textColor, m_actionIconSize and
// m_glance are settled first, because the caption, border, background and prepareDecorations read
// them later. It does not call reset(), so the caller provides a fresh or reset tile.
void KPActionCellViewV2::prepareForAction(const Preparation& preparation)
{
    const RefPtr<KPActionBase>& action = preparation.action;
    m_textColor = preparation.textColor;
    m_actionIconSize = preparation.actionIconSize;
    m_glance = nullptr;
    // A glance that is not available at this tile size is left out, and the tile falls back to the
    // icon and caption look.
    if (preparation.glance && preparation.glance->isAvailable(static_cast<uint32_t>(preparation.actionIconSize))) {
        // The tile draws a copy: a run may be building on the glance it was given.
        RefPtr<Object> copy = preparation.glance->clone();
        m_glance = RefPtr<KPGlance>(static_cast<KPGlance*>(copy.get()));
        // A copy does not carry the flag, but the copy is drawn as the glance given: one rendered into
        // an image shows no tap buttons.
        m_glance->setHideWorkflowButtons(preparation.glance->hideWorkflowButtons());
    }
    m_highlighted = false;

    // The slot a dragged action came from is treated as empty while the copy under the finger,
    // prepared with dragging set, shows the action. In edit mode an empty slot gets the plus icon;
    // otherwise nothing is assigned to the icon, which relies on reset() having cleared it.
    bool empty = !action || (action == preparation.draggedAction && !preparation.dragging);
    if (empty) {
        if (preparation.viewIsEditing) {
            m_glance = nullptr;
            m_icon->setActionIcon(preparation.plusActionIcon);
            m_icon->setGradientColor(nullptr);
        }
        setNeedsLayout();
        setNeedsDisplay();
        return;
    }

    auto* stored = dynamic_cast<KPAction*>(action.get());
    // A glance can decline the small icon and caption. Hiding the icon also matters to
    // layoutSubviews, which then gives its height to the glance.
    bool standardDecorations = !m_glance || m_glance->showStandardDecorations();
    m_icon->setHidden(!standardDecorations);
    if (standardDecorations) {
        m_icon->setRadius(preparation.showRoundButtons ? 30 : 14);
        m_icon->setDefaultForegroundColor(m_textColor);
        m_icon->setActionIcon(action->decoratedActionIcon());
    }
    m_caption->setFont(captionFont());

    if (m_glance) {
        KPGlanceView& view = glanceView();
        // An item that is not a KPAction still has its glance drawn, but with no action attached.
        view.setAction(stored ? RefPtr<KPAction>(stored) : nullptr);
        view.setShowBorder(m_showGlanceBorders);
        view.setColor(m_textColor);
        view.setGlanceSize(static_cast<uint32_t>(preparation.actionIconSize));
        view.setGlanceGroup(m_glance);
        view.setHidden(false);
        view.setBackground(m_glance->backgroundFill());
        view.setBackgroundRoundCorners(m_glance->backgroundRoundCorners());
    }

    // Recomputed from the text colour each time, so a colour given to setBorderColor has to be set
    // again after preparing.
    m_borderColor = m_textColor ? m_textColor->withAlpha(0.25) : nullptr;
    m_caption->setTextColor(m_textColor);

    if (m_backgroundView) {
        int64_t style = preparation.actionDecorationStyle;
        // WholeFill uses the cell colour at full strength. Other styles use it at 15% opacity, or
        // the text colour at 15% when the grid supplies no cell colour; with neither, the colour
        // is null.
        if (style == KPActionCellViewV2_Background::WholeFill) {
            m_backgroundView->setColor(preparation.cellBackgroundColor);
        } else {
            RefPtr<Color> base = preparation.cellBackgroundColor ? preparation.cellBackgroundColor : m_textColor;
            m_backgroundView->setColor(base ? base->withAlpha(0.15) : nullptr);
        }
        // While editing or dragging, styles are reduced to two: 0 to 2 become Filled, 3 and 4
        // become Outlined. Any other value leaves the background's current style in place.
        if (preparation.dragging || preparation.viewIsEditing) {
            if (style >= 0 && style <= 2)
                m_backgroundView->setActionDecorationStyle(KPActionCellViewV2_Background::Filled);
            else if (style == 3 || style == 4)
                m_backgroundView->setActionDecorationStyle(KPActionCellViewV2_Background::Outlined);
        } else {
            m_backgroundView->setActionDecorationStyle(style);
        }
        m_backgroundView->setShownForGlance(preparation.glance != nullptr);
        m_backgroundView->setHidden(false);
    }

    if (!standardDecorations) {
        m_caption->setHidden(true);
    } else {
        m_caption->setHidden(m_hideTitle);
        String name = action->displayName();
        bool prompt = stored && stored->promptToLaunch();
        // A dot precedes the name of a new action or of one that prompts before launching. When
        // both hold, the prompt colour wins, so a new action that prompts gets the red dot.
        if (preparation.isNewAction || prompt) {
            AttributedString::Builder builder;
            TextAttributes mark;
            mark.foregroundColor = prompt ? importedMarkColor() : newMarkColor();
            builder.append(u"● ", mark);
            TextAttributes rest;
            rest.foregroundColor = m_textColor;
            builder.append(name.view(), rest);
            m_caption->setAttributedText(builder.build());
        } else {
            m_caption->setText(name);
        }
    }

    // The copy under the finger carries no close or share button even though the grid is in edit
    // mode, so it takes the other branch, which also stops the wobble.
    if (preparation.viewIsEditing && !preparation.dragging) {
        closeButton().setTintColor(tintColor());
        closeButton().setHidden(false);
        bool sharing = KPSettings::getInstance().actionsSharingInEditMode();
        shareButton().setTintColor(tintColor());
        shareButton().setHidden(!sharing);
    } else {
        if (!preparation.dragging && KPOrvexSupport::orvexSupport()->isRunningInFullScreen())
            setupStatusIcon(*action);
        else if (m_statusIcon)
            m_statusIcon->setHidden(true);
        removeAnimationForKey(quiveringAnimationKey);
        // A glance tile shows no action badge. Without a colour of its own the badge is red, and
        // its text colour is picked to contrast with the fill. The status mark gives way to the
        // badge, since both belong at the tile's upper right.
        if (!m_glance && !action->badgeText().isEmpty()) {
            KPGlanceBadge& shown = badge();
            RefPtr<Color> fill = action->badgeColor() ? action->badgeColor() : SystemColors::red();
            shown.setText(action->badgeText());
            shown.setFillColor(fill);
            shown.setTextColor(UIColorExtended::textColor(fill.get()));
            shown.setHidden(false);
            if (m_statusIcon)
                m_statusIcon->setHidden(true);
        }
    }
    setAlpha(preparation.dragging ? 0.7 : 1);
    prepareDecorations(preparation);
    // Each preparation switches the border off, so setShowBorder(true) has an effect only when
    // called afterwards.
    m_showBorder = false;
    setNeedsLayout();
    setNeedsDisplay();
}

// Null for an empty identifier or an icon that cannot be found; callers hide the decoration then.
// A radius of half the width turns a square image into a circle: 60 wide gives a radius of 30.
RefPtr<Image> KPActionCellViewV2::roundAppIcon(const String& appUID) const
{
    if (appUID.isEmpty())
        return nullptr;
    RefPtr<Image> image = KPIconDataSource::iconWithName(appUID, KPActionIconTypeAppIcon);
    if (!image)
        return nullptr;
    return UIImageExtended::roundedImage(*image, static_cast<float>(image->size().width / 2));
}

// Runs after m_glance and m_actionIconSize are set, since both choose the path. Without a glance,
// a small tile gets a round image in the icon's corner, while a larger one gets a second full icon
// beside the main one. An explicit decoration icon takes precedence over the app identifier.
void KPActionCellViewV2::prepareDecorations(const Preparation& preparation)
{
    const RefPtr<KPActionBase>& action = preparation.action;
    if (auto* stored = dynamic_cast<KPAction*>(action.get()); stored && !m_glance) {
        RefPtr<KPActionIcon> decoration = stored->decorationActionIcon();
        String appUID = stored->decorationAppUID();
        if (stored->decorateWithAppIcon() < 1 || (!decoration && appUID.isEmpty()))
            return;
        if (m_actionIconSize <= Small) {
            RefPtr<Image> image;
            if (decoration) {
                if (RefPtr<Image> thumbnail = thumbnailForActionIcon(*decoration))
                    image = UIImageExtended::roundedImage(*thumbnail, static_cast<float>(thumbnail->size().width / 2));
            } else {
                image = roundAppIcon(appUID);
            }
            appDecorationRight().setImage(image);
            appDecorationRight().setHidden(!image);
        } else {
            KPActionIconView& shown = decorationIcon();
            shown.setRadius(preparation.showRoundButtons ? 30 : 14);
            if (decoration) {
                shown.setActionIcon(decoration);
            } else if (auto entry = KPAppDirectory::appDirectory()->entryByUID(appUID)) {
                shown.setActionIcon(KPAppActionIcon::iconWithAppDirectoryEntry(Value(entry)));
            }
            shown.setHidden(false);
            // Only a Big tile is two rows high. layoutSubviews uses the flag to size both icons
            // for a single row, so that the pair fits side by side.
            m_doubleHeight = m_actionIconSize == Big;
        }
        RefPtr<Array> uids = stored->decorationAppUIDs();
        // The left corner shows the last but one identifier: for A, B, C that is B. The count test
        // keeps the index from going below zero.
        if (uids && uids->count() >= 2 && stored->decorateWithAppIcon() >= 2) {
            RefPtr<Image> image = roundAppIcon(uids->at(uids->count() - 2).description());
            appDecorationLeft().setImage(image);
            appDecorationLeft().setHidden(!image);
        }
        return;
    }
    if (auto* folder = dynamic_cast<KPActionFolder*>(action.get())) {
        if (folder->folderDecoration()) {
            RefPtr<Image> image = roundAppIcon(folder->decorationAppUID());
            appDecorationRight().setImage(image);
            appDecorationRight().setHidden(!image);
        }
        // Folder badges follow the mode rule of action badges: none in edit mode, except on the
        // copy under the finger.
        if ((!preparation.viewIsEditing || preparation.dragging) && !folder->badgeText().isEmpty()) {
            badge().setText(folder->badgeText());
            badge().setTextColor(SystemColors::white());
            badge().setHidden(false);
        }
    }
}

// Creates the status mark if needed, and hides it when showStatusOfAction reports that there is
// nothing to show.
void KPActionCellViewV2::setupStatusIcon(const KPActionBase& item)
{
    if (!KPCustomIcon::showStatusOfAction(statusIcon(), item))
        statusIcon().setHidden(true);
}

// Places the icon first and derives the rest from it: app decorations, badge and glance height all
// read m_icon's frame, so they must stay below the code that sets it.
void KPActionCellViewV2::layoutSubviews()
{
    Size size = bounds().size;
    double width = size.width, height = size.height;
    bool decorated = showsDecorationIcon();
    double scale = m_iconScale;
    // A scale of 0 means automatic: the shorter side over 90, or over 50 without a title, capped
    // at 1.5. An 80 by 80 tile gives 0.89 and, in full screen, an icon of about 53 points. A
    // decorated Big tile of 160 by 160 counts as 80 high and gets the same size, where an
    // undecorated one would reach the cap.
    if (scale == 0) {
        double rows = decorated && m_doubleHeight ? 2 : 1;
        scale = std::min(1.5, std::min(width, height / rows) / (m_hideTitle ? 50 : 90));
    }
    double side = scale * actionIconViewDimension() * (KPOrvexSupport::orvexSupport()->isRunningInFullScreen() ? 1 : 0.9);
    // Without a title the icon is centred in the tile and layout ends here.
    if (m_hideTitle) {
        m_icon->setFrame({ { (width - side) / 2, (height - side) / 2 }, { side, side } });
        return;
    }
    if (m_backgroundView)
        m_backgroundView->setFrame({ {}, size });
    bool tablet = isTablet();
    double padding = tablet ? 8 : 2;
    double captionWidth = width - 8;
    if (m_glance) {
        double fitting = std::min(captionWidth, m_caption->sizeThatFits({ captionWidth, 18 }).width);
        // The icon and caption are centred as one row, where 26 is the 20-point icon plus a
        // 6-point gap. At width 160 with a 60-point caption, x is 37 and the caption starts at 63.
        // At width 80 the same caption gives -3, so the row is pinned to x 4 and the caption is
        // left-aligned in the 46 points up to the right margin.
        double x = (width - 26 - fitting) / 2;
        if (x < 4) {
            x = 4;
            m_caption->setTextAlignment(TextAlignment::Left);
            m_caption->setFrame({ { x + 26, height - 22 }, { width - 34, 18 } });
        } else {
            m_caption->setTextAlignment(TextAlignment::Center);
            m_caption->setFrame({ { x + 26, height - 22 }, { fitting, 18 } });
        }
        m_icon->setFrame({ { x, height - 23 }, { 20, 20 } });
    } else {
        // Centres the icon and caption block, with 18 for the caption's height, but never closer
        // to the top than 4 points times the scale. For an 80-point phone tile in full screen:
        // (3.6 + 80 - 53.3 - 2 - 18) / 2, about 5.1, which beats the minimum of 3.6.
        double top = std::max(4 * scale, (4 * scale + height - side - padding - 18) / 2);
        // The decoration is centred in the left half and the main icon in the right. At width 160
        // with 53-point icons they start at about 13 and 93.
        if (decorated) {
            m_decorationIcon->setFrame({ { (width / 2 - side) / 2, top }, { side, side } });
            m_icon->setFrame({ { width / 2 + (width / 2 - side) / 2, top }, { side, side } });
        } else {
            m_icon->setFrame({ { (width - side) / 2, top }, { side, side } });
        }
        Rect icon = m_icon->frame();
        // On a tablet the caption follows the icon; on a phone it keeps a fixed place, ending 4
        // points above the bottom, so captions in a row line up whatever the icon size.
        double captionY = tablet ? icon.origin.y + icon.size.height + padding : height - 22;
        m_caption->setFrame({ { 4, captionY }, { width - 8, 18 } });
        if (m_appDecorationRight)
            m_appDecorationRight->setFrame({ { icon.origin.x + icon.size.width - 24, icon.origin.y + icon.size.height - 24 }, { 24, 24 } });
        if (m_appDecorationLeft)
            m_appDecorationLeft->setFrame({ { icon.origin.x, icon.origin.y + icon.size.height - 24 }, { 24, 24 } });
    }
    if (m_closeButton)
        m_closeButton->setFrame({ { 1, 1 }, { 24, 24 } });
    if (m_shareButton)
        m_shareButton->setFrame({ { width - 23, 1 }, { 24, 24 } });
    // Shares the share button's place. After a reset, preparation shows the share button only in
    // edit mode and the status mark only outside it, so the two do not overlap.
    if (m_statusIcon)
        m_statusIcon->setFrame({ { width - 23, 1 }, { 24, 24 } });
    if (m_badge) {
        // Room for the text plus 6 points, but at least 24, so that a single digit does not make a
        // narrow badge: text 12 wide gives 24, text 30 wide gives 36.
        double badgeWidth = std::max(m_badge->sizeThatFits({ width, 24 }).width + 6, 24.0);
        Rect icon = m_icon->frame();
        // On a tablet the badge hangs 8 points over the icon's upper right corner, held at y 0 so
        // that it does not leave the tile. Elsewhere, and with a glance, it sits in the tile's own
        // corner.
        if (tablet && !m_glance)
            m_badge->setFrame({ { icon.origin.x + icon.size.width - badgeWidth + 8, std::max(icon.origin.y - 8, 0.0) }, { badgeWidth, 24 } });
        else
            m_badge->setFrame({ { width - badgeWidth, 0 }, { badgeWidth, 24 } });
    }
    if (m_glance && m_glanceView) {
        // The glance takes what the icon row leaves. A 160-point tile gives it 132 points, ending
        // at 136, just above the icon at 137; with the icon hidden it gets 152. The clamp below
        // keeps a very short tile from producing a negative height.
        double glanceHeight = height - 8 - (m_icon->isHidden() ? 0 : m_icon->frame().size.height);
        m_glanceView->setFrame({ { 4, 4 }, { width - 8, std::max(0.0, glanceHeight) } });
    }
}

// Draws from the frames set by layoutSubviews, so layout has to be current. A highlight replaces
// the border; the divider between two icons is drawn in either case.
void KPActionCellViewV2::drawRect(GraphicsContext& context, Rect)
{
    Rect whole { {}, bounds().size };
    if (m_highlighted) {
        if (m_highlightColor) {
            context.setStrokeColor(*m_highlightColor);
            context.setLineWidth(5);
            context.beginPath();
            // The 5-point stroke is centred on a path inset by 3, so it covers 0.5 to 5.5 points
            // from the edge and is not cut off by the tile's bounds.
            context.addRoundedRect({ { 3, 3 }, { whole.size.width - 6, whole.size.height - 6 } }, 3);
            context.strokePath();
        }
    } else if (m_showBorder && !m_icon->isHidden() && !m_glance && m_borderColor) {
        context.setStrokeColor(*m_borderColor);
        context.setLineWidth(1);
        Rect icon = m_icon->frame();
        context.beginPath();
        // The outline runs 2 points outside the icon with a radius of about half its width, giving
        // a near circle: a 60-point icon gets a 64-point outline of radius 31. The decoration's
        // outline below follows that icon's own radius instead.
        context.addRoundedRect({ { icon.origin.x - 2, icon.origin.y - 2 }, { icon.size.width + 4, icon.size.height + 4 } }, icon.size.width / 2 + 1);
        context.strokePath();
        if (showsDecorationIcon()) {
            Rect decoration = m_decorationIcon->frame();
            context.beginPath();
            context.addRoundedRect({ { decoration.origin.x - 2, decoration.origin.y - 2 }, { decoration.size.width + 4, decoration.size.height + 4 } },
                m_decorationIcon->radius() + 1);
            context.strokePath();
        }
    }
    if (showsDecorationIcon() && m_textColor) {
        Rect decoration = m_decorationIcon->frame();
        // A vertical divider with an arrowhead in the middle, pointing from the decoration on the
        // left to the main icon on the right. For icons 60 high the line runs from 4 to 22, out 8
        // points to the tip at 30, back at 38 and on to 56.
        double x = whole.size.width / 2 - 3, top = decoration.origin.y, extent = decoration.size.height;
        context.setStrokeColor(*m_textColor->withAlpha(0.5));
        context.setLineWidth(1);
        context.beginPath();
        context.moveTo({ x, top + 4 });
        context.lineTo({ x, top + extent / 2 - 8 });
        context.lineTo({ x + 8, top + extent / 2 });
        context.lineTo({ x, top + extent / 2 + 8 });
        context.lineTo({ x, top + extent - 4 });
        context.strokePath();
    }
}

// The column and row arguments count only for Custom, where 0 becomes 1 and 12 becomes 8. Unknown
// sizes are treated as a single cell.
Size KPActionCellViewV2::spanForIconSize(int64_t actionIconSize, uint32_t columns, uint32_t rows)
{
    switch (actionIconSize) {
    case Big:
        return { 2, 2 };
    case Wide:
        return { 2, 1 };
    case Custom:
        return { double(std::clamp<uint32_t>(columns, 1, maximumSpan)), double(std::clamp<uint32_t>(rows, 1, maximumSpan)) };
    default:
        return { 1, 1 };
    }
}

// Returns the white square even when the icon has no image. Larger images are shrunk to fit,
// smaller ones keep their size: a 30 by 20 image is drawn at 7, 12. Rounding keeps the origin on
// whole points.
RefPtr<Image> KPActionCellViewV2::thumbnailForActionIcon(const KPActionIcon& icon)
{
    RefPtr<Image> image = KPIconDataSource::iconWithName(icon.fileName(), icon.type());
    GraphicsContext context({ 44, 44 }, Screen::mainScale());
    context.setFillColor(*SystemColors::white());
    context.fillRect({ {}, { 44, 44 } });
    if (image) {
        Size size = image->size();
        if (size.width > 44 || size.height > 44)
            size = UIImageExtended::fitImageSize(size, { 44, 44 });
        context.drawImage(*image, { { std::round((44 - size.width) / 2), std::round((44 - size.height) / 2) }, size });
    }
    return context.makeImage();
}

// Takes the custom span from the action, or one cell without an action, and leaves the title shown
// and the icon scale automatic.
RefPtr<Image> KPActionCellViewV2::renderActionAsImage(const RefPtr<KPActionBase>& action, const RefPtr<KPGlance>& glance,
    int64_t actionIconSize, double cellDimension, RefPtr<Color> textColor, RefPtr<Color> cellBackgroundColor)
{
    uint32_t columns = action ? action->customActionIconSizeCols() : 1;
    uint32_t rows = action ? action->customActionIconSizeRows() : 1;
    return renderActionAsImage(action, glance, actionIconSize, cellDimension, std::move(textColor), std::move(cellBackgroundColor), columns, rows, false, 0);
}

RefPtr<Image> KPActionCellViewV2::renderActionAsImage(const RefPtr<KPActionBase>& action, const RefPtr<KPGlance>& glance,
    int64_t actionIconSize, double cellDimension, RefPtr<Color> textColor, RefPtr<Color> cellBackgroundColor, uint32_t columns,
    uint32_t rows, bool hideTitle, double iconScale)
{
    // NaN, infinite, zero and negative dimensions all become 0 and end in a null image; an
    // infinite one is not treated as the maximum. Each side is capped again after multiplying by
    // the span, so a Wide tile with 1000-point cells comes out 1600 by 1000.
    double dimension = std::min(tileLength(cellDimension, 0), maximumRenderSide);
    if (dimension <= 0)
        return nullptr;
    Size span = spanForIconSize(actionIconSize, columns, rows);
    Size size { std::min(span.width * dimension, maximumRenderSide), std::min(span.height * dimension, maximumRenderSide) };
    auto view = make<KPActionCellViewV2>(Rect { {}, size });
    // Set before prepareForAction, which reads the flag to decide whether the caption is hidden.
    view->setHideTitle(hideTitle);
    view->setIconScale(std::isfinite(iconScale) ? iconScale : 0);
    // Repeats the choice made in prepareForActionsView, because prepareForAction uses the text
    // colour exactly as given.
    if (glance && glance->backgroundColor() != 0)
        textColor = UIColorExtended::textColor(KPGlanceObject::color(glance->backgroundColor()).get());
    Preparation preparation;
    preparation.action = action;
    preparation.glance = glance;
    preparation.textColor = textColor;
    preparation.actionIconSize = actionIconSize;
    preparation.cellBackgroundColor = cellBackgroundColor;
    // A given cell colour fills the whole tile at full strength; without one, style 0 applies and
    // the background falls back to a faint text colour.
    preparation.actionDecorationStyle = cellBackgroundColor ? KPActionCellViewV2_Background::WholeFill : 0;
    view->prepareForAction(preparation);
    view->setOpaque(false);
    view->setBackgroundColor(Color::create(0, 0, 0, 0));
    return view->snapshot(Screen::mainScale());
}
