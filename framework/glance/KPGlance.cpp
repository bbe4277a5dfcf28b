/*
 * Gives the root group a weak link to its owning action and carries that link over to clones.
 */
#include "glance/KPGlance.h"

#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlance,
    KPFieldTableBuilder table(b);
    table.field<&KPGlance::m_showStandardDecorations>("showStandardDecorations"))

KPGlance::KPGlance()
{
    m_fill = FillFit;
}

KPGlance::~KPGlance() = default;

RefPtr<KPAction> KPGlance::action() const
{
    return m_action.strongRef();
}

void KPGlance::setAction(KPAction* action)
{
    m_action = action;
}

RefPtr<Object> KPGlance::clone() const
{
    RefPtr<Object> copy = KPGlanceGroup::clone();
    // m_action is not in the field table, so it is copied by hand here.
    if (auto* root = dynamic_cast<KPGlance*>(copy.get()))
        root->m_action = m_action;
    return copy;
}
