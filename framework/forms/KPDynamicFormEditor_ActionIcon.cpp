/*
 * Shows a property's icon with buttons to replace it or go back to the default. Filling the row
 * reads the value from the form editor; a later change comes in through setActionIcon, which keeps
 * it, draws it and records it with the form. The kept value takes precedence over the property
 * editor's default whenever the icon is drawn again, as after a change of interface style.
 */
#include "forms/KPDynamicFormEditor_ActionIcon.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPIconThumbnail.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_ActionIcon)

KPDynamicFormEditor_ActionIcon::KPDynamicFormEditor_ActionIcon()
    : KPDynamicFormEditor_Base("actionIconEditor")
    , m_iconView(make<ImageView>())
    , m_removeButton(make<Button>())
    , m_addButton(make<Button>())
{
    m_addButton->setTitle("Add");
    m_addButton->setAccessibilityIdentifier("btnAddIcon");
    // The row owns the button and the button keeps this closure, so a strong capture would form a
    // cycle that never frees the row. The strong reference taken inside keeps the row alive for
    // the length of the call.
    m_addButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_ActionIcon>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_ActionIcon> self = weakSelf.strongRef())
            self->doAddIcon();
    },
        ControlEvent::TouchUpInside);
    contentView().addSubview(m_addButton);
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
    // The cast gives null both for a missing property editor and for one of another class, so
    // either case ends in no icon.
    auto* icons = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_ActionIcon*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    return icons ? icons->defaultActionIcon() : nullptr;
}

void KPDynamicFormEditor_ActionIcon::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    // The base call comes first because it sets the descriptor, which actionIcon() needs to find
    // the default. The value is then replaced before drawing, so a reused row does not show its
    // previous property's icon.
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    m_value = editor.propertyValue(descriptor).asRef<KPActionIcon>();
    showIcon(actionIcon().get());
}

// The picture is fixed at drawing time with the current interface style and title colour, so a
// change of either shows only after another call. The 36 by 36 size matches the frame set in
// layoutSubviews; a null icon clears both image and accessibility label.
void KPDynamicFormEditor_ActionIcon::showIcon(const KPActionIcon* icon)
{
    m_iconView->setImage(icon ? KPIconThumbnail::render(*icon, { 36, 36 }, Appearance::currentInterfaceStyle(), titleLabel().textColor().get()) : nullptr);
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
    // Removing records the default icon as an ordinary value; a null is recorded only when there
    // is no default to be had.
    setActionIcon(icons ? icons->defaultActionIcon() : nullptr);
}

void KPDynamicFormEditor_ActionIcon::doAddIcon()
{
    RefPtr<KPDynamicFormEditor> form = editor();
    if (!form)
        return;
    // The row passes itself twice, as it is both an icon holder and the icon editor's delegate.
    KPActionIconEditor::execute(form.get(), this, this, false);
}

// Only closes the screen, whatever the outcome; nothing is recorded here.
void KPDynamicFormEditor_ActionIcon::actionIconEditorFinished(KPActionIconEditor& iconEditor, bool)
{
    // Inside a navigation controller it is the controller that has to be dismissed, not the icon
    // editor within it. The strong reference keeps it alive through the dismissal.
    RefPtr<ViewController> shown = iconEditor.navigationController() ? RefPtr<ViewController>(iconEditor.navigationController()) : RefPtr<ViewController>(&iconEditor);
    if (shown->presentingViewController())
        shown->dismissViewController(true);
}

void KPDynamicFormEditor_ActionIcon::traitCollectionDidChange(InterfaceStyle previous)
{
    KPDynamicFormEditor_Base::traitCollectionDidChange(previous);
    showIcon(actionIcon().get());
}

void KPDynamicFormEditor_ActionIcon::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    // Places the controls from the right edge inwards with gaps of 8. In a row 375 wide, right is
    // 359, so Remove starts at 289, Add at 231 and the icon at 187.
    double right = bounds().size.width - 16;
    m_removeButton->setFrame({ { right - 70, 0 }, { 70, 44 } });
    m_addButton->setFrame({ { right - 70 - 8 - 50, 0 }, { 50, 44 } });
    m_iconView->setFrame({ { right - 70 - 8 - 50 - 8 - 36, 4 }, { 36, 36 } });
}
