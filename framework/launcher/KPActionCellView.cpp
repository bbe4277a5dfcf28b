/*
 * Shows one launcher entry as an icon over a caption, with marks and small app decorations on top.
 * Both constructors run the same set-up, which builds the subviews once; a prepare method then
 * fills them for a grid slot, a favorite or a single app icon, and reset empties them for the next
 * use. Placement happens in layoutSubviews. The highlight ring and thin border are not subviews
 * but flags and colours that drawRect paints around the icon's current frame, so a change to them
 * needs a repaint, not a layout.
 */
#include "launcher/KPActionCellView.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "launcher/KPActionCellViewV2.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPActionsFavoritesView.h"
#include "launcher/KPActionsViewContext.h"
#include "launcher/KPCustomIcon.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPActionIconHolder.h"
#include "model/KPIconDataSource.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"
#include "utilities/UIViewExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionCellView)

namespace {

bool classicCellOnTablet()
{
    return DeviceProfile::current().idiom == UserInterfaceIdiom::Pad;
}

// A mark is a picture that starts hidden and takes no touches itself; the prepare methods and
// setupStatusIcon decide when it shows.
RefPtr<KPCustomIcon> makeClassicMark(int64_t type)
{
    auto mark = KPCustomIcon::iconWithCustomIconType(type);
    mark->setHidden(true);
    mark->setUserInteractionEnabled(false);
    return mark;
}

RefPtr<ImageView> makeClassicDecoration()
{
    auto view = make<ImageView>();
    view->setHidden(true);
    view->setUserInteractionEnabled(false);
    // Half of the 24-point side given in layoutSubviews, which makes the decoration a circle;
    // clipping makes the image follow that shape.
    view->setCornerRadius(12);
    view->setClipsToBounds(true);
    return view;
}

RefPtr<Image> appIconNamed(const String& uid)
{
    // An empty uid gives no image, without asking the data source.
    return uid.isEmpty() ? nullptr : KPIconDataSource::iconWithName(uid, KPActionIconTypeAppIcon);
}

void showDecoration(ImageView& view, RefPtr<Image> image)
{
    view.setImage(std::move(image));
    view.setHidden(false);
}

} // namespace

KPActionCellView::KPActionCellView()
{
    setUp();
}

KPActionCellView::KPActionCellView(Rect)
{
    setUp();
}

KPActionCellView::~KPActionCellView() = default;

void KPActionCellView::setUp()
{
    // The backing panel exists only if this setting was on when the view was built, so later code
    // checks it for null. It is added first to lie behind the icon and caption.
    if (KPOrvexSupport::orvexSupport()->useActionsViewControllerV2()) {
        m_backgroundView = make<View>();
        m_backgroundView->setCornerRadius(3);
        m_backgroundView->setHidden(true);
        addSubview(m_backgroundView);
    }
    setOpaque(false);
    setBackgroundColor(Color::create(0, 0, 0, 0));
    m_highlighted = false;
    m_icon = make<KPActionIconView>();
    addSubview(m_icon);
    m_caption = KPActionCellViewV2::makeCaption();
    addSubview(m_caption);
    m_shareButton = makeClassicMark(KPCustomIcon::Share);
    m_closeButton = makeClassicMark(KPCustomIcon::Close);
    m_statusIcon = makeClassicMark(KPCustomIcon::None);
    // Added after the icon, so that the marks lie over its corners; the decorations follow for the
    // same reason.
    for (const auto& mark : { m_shareButton, m_closeButton, m_statusIcon })
        addSubview(mark);
    m_appDecorationRight = makeClassicDecoration();
    m_appDecorationLeft = makeClassicDecoration();
    addSubview(m_appDecorationRight);
    addSubview(m_appDecorationLeft);
    double side = classicCellOnTablet() ? 100 : 80;
    setFrame({ {}, { side, side } });
    // All the subviews except the optional panel must exist by now, because layoutSubviews uses
    // them without a null check.
    layoutIfNeeded();
}

RefPtr<Color> KPActionCellView::newMarkColor()
{
    return KPActionCellViewV2::newMarkColor();
}

RefPtr<Color> KPActionCellView::importedMarkColor()
{
    return KPActionCellViewV2::importedMarkColor();
}

LayerAnimation KPActionCellView::getQuiveringAnimation()
{
    return KPActionCellViewV2::getQuiveringAnimation();
}

void KPActionCellView::setHighlighted(bool highlighted)
{
    // An unchanged flag costs no repaint.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

bool KPActionCellView::pressed() const
{
    return m_icon->pressed();
}

void KPActionCellView::setPressed(bool pressed)
{
    // The icon holds the pressed state, so this view has no copy to keep in step.
    m_icon->setPressed(pressed);
}

void KPActionCellView::setHighlightColor(const RefPtr<Color>& color)
{
    // No repaint is requested here, so the colour shows at the next drawing. Null turns the ring
    // off even while the view is highlighted.
    m_highlightColor = color ? color->withAlpha(0.25) : nullptr;
}

void KPActionCellView::setHideTitle(bool hide)
{
    m_hideTitle = hide;
    m_caption->setHidden(hide);
    setNeedsLayout();
}

void KPActionCellView::layoutSubviews()
{
    Size size = frame().size;
    double width = size.width, height = size.height;
    double scale = std::min(1.25, std::min(width, height) / (m_hideTitle ? 40 : 80));
    double side = actionIconViewDimension() * scale;
    // Without a title only the icon is placed; the marks, decorations and backing panel keep the
    // frames of the last titled layout.
    if (m_hideTitle) {
        m_icon->setFrame({ { (width - side) / 2, (height - side) / 2 }, { side, side } });
        return;
    }
    if (m_backgroundView)
        m_backgroundView->setFrame({ { 1, 1 }, { bounds().size.width - 2, bounds().size.height - 2 } });
    double gap = classicCellOnTablet() ? 6 : 2;
    double top = 3 * scale;
    double x = (width - side) / 2;
    // Centres icon and caption as one block, but never closer to the top edge than the margin. On
    // a phone, an 80 by 120 cell gives (120 - 3 - 60 - 2 - 16) / 2 = 19.5; an 80 by 80 cell gives
    // -0.5, so the margin of 3 is used.
    double y = std::max(top, (height - top - side - gap - 16) / 2);
    m_icon->setFrame({ { x, y }, { side, side } });
    double bottom = y + side;
    double captionWidth = std::min(width - 4, 120.0);
    // A caption that would run past the bottom edge is moved up to end on it: in the 80 by 80
    // phone cell the icon ends at 63, and 63 + 2 + 16 = 81 exceeds 80, so the caption starts at 64
    // instead of 65.
    double captionY = bottom + gap + 16 > height ? height - 16 : bottom + gap;
    m_caption->setFrame({ { (width - captionWidth) / 2, captionY }, { captionWidth, 16 } });
    // Both upper marks stick out 8 points beyond the icon's sides. With the icon at (10, 3) and 60
    // points wide, close lies at (2, 0) and share at (54, 0).
    m_closeButton->setFrame({ { x - 8, y - top }, { 24, 24 } });
    m_shareButton->setFrame({ { x + side - 16, y - top }, { 24, 24 } });
    m_appDecorationRight->setFrame({ { x + side - 24, bottom - 24 }, { 24, 24 } });
    m_appDecorationLeft->setFrame({ { x, bottom - 24 }, { 24, 24 } });
    // The status mark takes the share mark's place, which is why the grid path sets it up on the
    // branch that hides the share mark.
    m_statusIcon->setFrame(m_shareButton->frame());
}

void KPActionCellView::drawRect(GraphicsContext& context, Rect)
{
    double grow;
    // The ring wins over the border, and a highlighted view without a highlight colour draws
    // neither. The 5-point ring is centred 1 point outside the icon, so it reaches 3.5 points out;
    // the 1-point border is centred 2 points outside.
    if (m_highlighted && m_highlightColor) {
        context.setStrokeColor(*m_highlightColor);
        context.setLineWidth(5);
        grow = 1;
    } else if (!m_highlighted && m_showBorder && m_borderColor) {
        context.setStrokeColor(*m_borderColor);
        context.setLineWidth(1);
        grow = 2;
    } else {
        return;
    }
    Rect icon = m_icon->frame();
    context.beginPath();
    context.addRoundedRect({ { icon.origin.x - grow, icon.origin.y - grow }, { icon.size.width + 2 * grow, icon.size.height + 2 * grow } },
        m_icon->radius() + 1);
    context.strokePath();
}

// The highlight colour and the hidden-title flag survive a reset; they belong to the owner.
void KPActionCellView::reset()
{
    m_closeButton->setHidden(true);
    m_shareButton->setHidden(true);
    m_statusIcon->setHidden(true);
    m_icon->reset();
    m_caption->setText({});
    removeAnimationForKey(quiveringAnimationKey);
    // The flag is written directly, since the repaint at the end covers this and the border
    // change.
    m_highlighted = false;
    setPressed(false);
    for (ImageView* decoration : { m_appDecorationRight.get(), m_appDecorationLeft.get() }) {
        decoration->setImage(nullptr);
        decoration->setHidden(true);
    }
    m_borderColor = nullptr;
    m_showBorder = false;
    if (m_backgroundView)
        m_backgroundView->setHidden(true);
    setNeedsDisplay();
}

void KPActionCellView::prepareForActionsView(const KPActionsViewContext& grid, const RefPtr<KPActionBase>& entry, bool dragging)
{
    m_highlighted = false;
    // The slot that the dragged entry came from reads as empty, while a view prepared with
    // dragging set shows the same entry in full.
    if (!entry || (entry == grid.draggedAction() && !dragging)) {
        reset();
        // This comes after the reset, which would otherwise clear the plus icon again.
        if (grid.editingMode())
            m_icon->setActionIcon(grid.plusActionIcon());
        setNeedsDisplay();
        return;
    }
    RefPtr<Color> textColor = grid.textColor();
    m_icon->setDefaultForegroundColor(textColor);
    m_icon->setActionIcon(entry->decoratedActionIcon());
    m_borderColor = textColor ? textColor->withAlpha(0.25) : nullptr;
    m_caption->setTextColor(textColor);
    if (m_backgroundView) {
        // The panel is a faint tint of the grid's cell colour, or of the text colour when the grid
        // has none.
        RefPtr<Color> base = grid.cellBackgroundColor() ? grid.cellBackgroundColor() : textColor;
        m_backgroundView->setBackgroundColor(base ? base->withAlpha(0.15) : nullptr);
        m_backgroundView->setHidden(false);
    }

    auto* action = dynamic_cast<KPAction*>(entry.get());
    // A folder leaves the action null, so it can be marked as new but not as imported.
    bool imported = action && action->promptToLaunch();
    bool isNew = grid.isNewAction(entry->uid());
    if (imported || isNew) {
        if (dragging) {
            m_caption->setAttributedText(nullptr);
        } else {
            AttributedString::Builder builder;
            TextAttributes dot;
            // Imported wins when both apply. The dot has its own colour, while the space and the
            // name keep the text colour, hence the separate runs.
            dot.foregroundColor = imported ? importedMarkColor() : newMarkColor();
            builder.append(u"●", dot);
            TextAttributes rest;
            rest.foregroundColor = textColor;
            builder.append(u" ", rest);
            builder.append(entry->displayName().view(), rest);
            m_caption->setAttributedText(builder.build());
        }
    } else {
        m_caption->setText(dragging ? String() : entry->displayName());
    }

    // A view being dragged takes the other branch even in edit mode, so it carries no close or
    // share mark and does not wobble.
    if (grid.editingMode() && !dragging) {
        m_closeButton->setHidden(false);
        m_shareButton->setHidden(!KPSettings::getInstance().actionsSharingInEditMode());
    } else {
        m_closeButton->setHidden(true);
        m_shareButton->setHidden(true);
        setupStatusIcon(action);
        removeAnimationForKey(quiveringAnimationKey);
    }
    // Set on both paths, so that a view once used for dragging becomes opaque again.
    setAlpha(dragging ? 0.7 : 1);

    if (action) {
        RefPtr<KPActionIcon> decoration = action->decorationActionIcon();
        String appUID = action->decorationAppUID();
        // The right decoration needs level 1 or more and prefers the action's own icon to the
        // app's.
        if ((decoration || !appUID.isEmpty()) && action->decorateWithAppIcon() >= 1) {
            showDecoration(*m_appDecorationRight, decoration ? thumbnailForActionIcon(decoration) : appIconNamed(appUID));
            RefPtr<Array> uids = action->decorationAppUIDs();
            // The left one needs level 2 and at least two uids, and shows the last but one: with
            // three uids, 3 - 2 picks index 1.
            if (uids && uids->count() >= 2 && action->decorateWithAppIcon() >= 2)
                showDecoration(*m_appDecorationLeft, appIconNamed(uids->at(uids->count() - 2).description()));
        }
    } else if (auto* folder = dynamic_cast<KPActionFolder*>(entry.get()); folder && folder->folderDecoration()) {
        showDecoration(*m_appDecorationRight, appIconNamed(folder->decorationAppUID()));
    }
    m_icon->setRadius(grid.showRoundButtons() ? ACTION_ICON_DEFAULT_SIZE / 2 : ACTION_ICON_RADIUS);
    // Slots show no thin border by default; the border colour stored above takes effect if the
    // owner turns the border on afterwards.
    m_showBorder = false;
    setNeedsDisplay();
}

void KPActionCellView::prepareForFavorite(const RefPtr<KPActionBase>& favorite, KPActionsFavoritesView& favoritesView)
{
    // A null favorite leaves the view exactly as it was.
    if (!favorite)
        return;
    RefPtr<Color> textColor = KPOrvexSupport::orvexSupport()->actionViewTextColor();
    m_icon->setDefaultForegroundColor(textColor);
    m_caption->setTextColor(textColor);
    m_borderColor = textColor ? textColor->withAlpha(0.25) : nullptr;
    m_showBorder = true;
    m_caption->setText(favorite->displayName());
    m_icon->setRadius(ACTION_ICON_DEFAULT_SIZE / 2);
    m_icon->setActionIcon(favorite->decoratedActionIcon());
    if (auto* action = dynamic_cast<KPAction*>(favorite.get())) {
        if (!action->decorationAppUID().isEmpty() && action->decorateWithAppIcon() > 0) {
            showDecoration(*m_appDecorationRight, appIconNamed(action->decorationAppUID()));
            RefPtr<Array> uids = action->decorationAppUIDs();
            if (uids && uids->count() >= 2 && action->decorateWithAppIcon() > 1)
                showDecoration(*m_appDecorationLeft, appIconNamed(uids->at(uids->count() - 2).description()));
        }
    }
    if (favoritesView.editing()) {
        RefPtr<KPSharedFavorites> shared = favoritesView.sharedFavorites();
        // Without shared favorites the entry counts as not pinned. The share mark doubles as the
        // pin mark by changing its icon type.
        bool pinned = shared && shared->isPinnedFavoriteByUID(favorite->uid());
        m_shareButton->setTintColor(tintColor());
        m_shareButton->setCustomIconType(pinned ? KPCustomIcon::Pinned : KPCustomIcon::NotPinned);
        m_shareButton->setNeedsDisplay();
        m_shareButton->setHidden(false);
    } else {
        m_shareButton->setHidden(true);
    }
    setNeedsDisplay();
}

void KPActionCellView::prepareForAppIcon(const RefPtr<KPActionIcon>& icon)
{
    m_icon->setActionIcon(icon);
    // A null icon gives an empty caption.
    m_caption->setText(icon ? icon->displayName() : String());
    m_caption->setTextColor(SystemColors::gray());
    m_caption->setFont(Font::named("System", 12));
}

void KPActionCellView::setupStatusIcon(const KPActionBase* action)
{
    // When the call returns true, the mark stays as that call left it; null or false hides it
    // here.
    if (!action || !KPCustomIcon::showStatusOfAction(*m_statusIcon, *action))
        m_statusIcon->setHidden(true);
}

// The drawing view is shared by all calls and holds state between them, so calls must not overlap.
RefPtr<Image> KPActionCellView::thumbnailForActionIcon(const RefPtr<KPActionIcon>& icon)
{
    // One off-screen view draws every thumbnail.
    static RefPtr<KPActionIconView> drawer = make<KPActionIconView>(Rect { { -100, -100 }, { 36, 36 } });
    drawer->setActionIcon(icon);
    bool glyph = icon && icon->type() == KPActionIconTypeGlyph;
    // Set for both kinds of icon, because the scale of the previous thumbnail would otherwise
    // carry over.
    drawer->setImageScale(glyph ? 1.67 : 1);
    // A glyph without a colour of its own is drawn white in dark mode and black otherwise, to
    // stand out from the interface.
    if (glyph && !icon->foregroundColor()) {
        bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
        drawer->setForegroundColor(dark ? SystemColors::white() : SystemColors::black());
    }
    // Layout is forced now because the picture is taken at once, without waiting for a regular
    // layout pass.
    drawer->layoutIfNeeded();
    drawer->setNeedsDisplay();
    return UIViewExtended::convertViewToImage(*drawer);
}
