/*
 * Stores an icon leaf and connects it to the view that draws it. The field table lists the stored
 * fields and gives the icon its own copy routine, so a copied leaf gets a cloned icon instead of
 * sharing one. For display, createRenderer makes an empty view and setupRenderer then fills it
 * from the leaf.
 */
#include "glance/KPGlanceIcon.h"

#include "glance/KPGlanceIconView.h"
#include "launcher/KPActionIconView.h"
#include "image/Image.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceIcon,
    KPFieldTableBuilder table(b);
    table.field<&KPGlanceIcon::m_icon>("icon").copyWith<&KPGlanceIcon::copyIcon>();
    table.field<&KPGlanceIcon::m_align>("align");
    table.field<&KPGlanceIcon::m_inset>("inset");
    table.field<&KPGlanceIcon::m_iconDimension>("iconDimension"))

KPGlanceIcon::KPGlanceIcon()
    : m_icon(defaultIcon())
{
}

KPGlanceIcon::~KPGlanceIcon() = default;

RefPtr<KPActionIcon> KPGlanceIcon::defaultIcon()
{
    return KPCustomActionIcon::iconWithFileName("715-globe-selected", Color::create(0.4, 0.4, 1.0, 1), Color::create(0.95, 0.95, 0.95, 1));
}

void KPGlanceIcon::copyIcon(const KPGlanceIcon& from, KPGlanceIcon& to)
{
    if (!from.m_icon) {
        to.m_icon = nullptr;
        return;
    }
    // Loaded once into the original, the image goes with every copy: each tile draws a copy.
    from.m_icon->icon();
    RefPtr<Object> copy = from.m_icon->clone();
    // A clone of another type would leave the copy without an icon.
    to.m_icon = RefPtr<KPActionIcon>(dynamic_cast<KPActionIcon*>(copy.get()));
}

RefPtr<View> KPGlanceIcon::createRenderer() const
{
    return make<KPGlanceIconView>();
}

void KPGlanceIcon::setupRenderer(View& view, const Color* baseColor, KPAction* action, bool showBorder) const
{
    KPGlanceObject::setupRenderer(view, baseColor, action, showBorder);
    auto* iconView = dynamic_cast<KPGlanceIconView*>(&view);
    if (!iconView)
        return;
    // The default foreground must be set before setGlanceIcon hands over the icon. It is a new
    // colour with the same components, or null when there is no base colour.
    iconView->actionIconView().setDefaultForegroundColor(baseColor ? Color::create(baseColor->red(), baseColor->green(), baseColor->blue(), baseColor->alpha()) : nullptr);
    // The view keeps a counted reference, so the leaf has to be owned by a RefPtr.
    iconView->setGlanceIcon(RefPtr<KPGlanceIcon>(const_cast<KPGlanceIcon*>(this)));
    iconView->setShowBorder(showBorder);
}
