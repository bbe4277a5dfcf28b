/*
 * Holds the icon an action-icon editor falls back on, passed in by constructor, factory or setter,
 * with a built-in "NONE" glyph for the default constructor. A null icon passed in is kept as null,
 * not replaced by the glyph.
 */
#include "forms/KPPropertyEditor_ActionIcon.h"

#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_ActionIcon)

KPPropertyEditor_ActionIcon::KPPropertyEditor_ActionIcon()
    : m_defaultActionIcon(KPCustomActionIcon::iconWithFileName("NONE", SystemColors::black(), SystemColors::lightGray()))
{
}

KPPropertyEditor_ActionIcon::KPPropertyEditor_ActionIcon(RefPtr<KPActionIcon> defaultActionIcon)
    : m_defaultActionIcon(std::move(defaultActionIcon))
{
}

// Out of line because the header only forward-declares KPActionIcon.
KPPropertyEditor_ActionIcon::~KPPropertyEditor_ActionIcon() = default;

RefPtr<KPPropertyEditor_ActionIcon> KPPropertyEditor_ActionIcon::iconEditorWithDefaultActionIcon(RefPtr<KPActionIcon> icon)
{
    return make<KPPropertyEditor_ActionIcon>(std::move(icon));
}

void KPPropertyEditor_ActionIcon::setDefaultActionIcon(RefPtr<KPActionIcon> icon)
{
    m_defaultActionIcon = std::move(icon);
}
