#include "forms/KPDynamicFormEditor_ActionIcon.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_ActionIcon)

KPDynamicFormEditor_ActionIcon::KPDynamicFormEditor_ActionIcon()
    : KPDynamicFormEditor_Base("actionIconEditor")
    , m_iconView(make<ImageView>())
    , m_removeButton(make<Button>())
{
    m_removeButton->setTitle("Remove");
    m_removeButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_ActionIcon>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_ActionIcon> self = weakSelf.strongRef())
            self->doRemoveIcon();
    },
        ControlEvent::TouchUpInside);
    contentView().addSubview(m_iconView);
    contentView().addSubview(m_removeButton);
}

KPDynamicFormEditor_ActionIcon::~KPDynamicFormEditor_ActionIcon() = default;

RefPtr<KPActionIcon> KPDynamicFormEditor_ActionIcon::actionIcon() const
{
    if (m_value)
        return m_value;
    auto* icons = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_ActionIcon*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    return icons ? icons->defaultActionIcon() : nullptr;
}

void KPDynamicFormEditor_ActionIcon::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    m_value = editor.propertyValue(descriptor).asRef<KPActionIcon>();
    showIcon(actionIcon().get());
}

void KPDynamicFormEditor_ActionIcon::showIcon(const KPActionIcon* icon)
{
    m_iconView->setImage(icon ? icon->icon() : nullptr);
    m_iconView->setAccessibilityLabel(icon ? icon->displayName() : String());
}

void KPDynamicFormEditor_ActionIcon::setActionIcon(RefPtr<KPActionIcon> icon)
{
    m_value = icon;
    showIcon(icon.get());
    record(Value(icon));
}

void KPDynamicFormEditor_ActionIcon::doRemoveIcon()
{
    auto* icons = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_ActionIcon*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    setActionIcon(icons ? icons->defaultActionIcon() : nullptr);
}

void KPDynamicFormEditor_ActionIcon::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    double right = bounds().size.width - 16;
    m_removeButton->setFrame({ { right - 70, 0 }, { 70, 44 } });
    m_iconView->setFrame({ { right - 70 - 8 - 36, 4 }, { 36, 36 } });
}
