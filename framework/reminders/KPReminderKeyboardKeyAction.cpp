/*
 * Makes and draws an icon key of the reminder keyboard bar. The factory stores both icons and the
 * selected state, a handler from selectedWhile changes that state as its condition changes, and
 * setupButton turns it into the button's image. The plain icon is coloured when it is set, the
 * selected look only when the button is set up.
 */
#include "reminders/KPReminderKeyboardKeyAction.h"

#include "forms/KPKeyboardButton.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderKeyboardKeyAction)

RefPtr<KPReminderKeyboardKeyAction> KPReminderKeyboardKeyAction::actionWithTitle(
    const String& title, RefPtr<Image> icon, RefPtr<Image> selectedIcon, bool selected, Actions keyboardActions)
{
    // The icon goes in through setKeyIcon, not initWithTitle, so that it gets the label colour.
    // Calling setKeepIconColor(true) afterwards does not bring its own colours back; the icon has
    // to be set again.
    auto key = make<KPReminderKeyboardKeyAction>();
    key->initWithTitle(title, nullptr, std::move(keyboardActions));
    key->setKeyIcon(std::move(icon));
    key->setSelected(selected);
    key->setSelectedIcon(std::move(selectedIcon));
    return key;
}

KPSupplementalKeyboardKeyAction::UpdateHandler KPReminderKeyboardKeyAction::selectedWhile(std::function<bool()> condition)
{
    // The condition is kept inside the handler, so whatever it captures must live as long as the
    // handler does. With the condition true, a first call on an unselected key returns true and
    // the next one false.
    return [condition = std::move(condition)](KPSupplementalKeyboardKeyAction& key) {
        bool selected = condition();
        bool changed = selected != key.isSelected();
        key.setSelected(selected);
        return changed;
    };
}

RefPtr<Image> KPReminderKeyboardKeyAction::labelTinted(const RefPtr<Image>& image)
{
    if (!image)
        return nullptr;
    // The colour is looked up at the time of the call, so an image tinted earlier does not follow
    // a later change of appearance.
    RefPtr<Color> label = SystemColors::label(Appearance::currentInterfaceStyle());
    return UIImageExtended::imageWithTintColor(*image, *label);
}

void KPReminderKeyboardKeyAction::setKeyIcon(RefPtr<Image> icon)
{
    setIcon(m_keepIconColor ? std::move(icon) : labelTinted(icon));
}

bool KPReminderKeyboardKeyAction::setupButton(KPKeyboardButton& button, KPSupplementalKeyboardRow&)
{
    // A selected key without a selected icon falls back to its plain icon, which is then tinted
    // too, even when the key keeps its colours.
    RefPtr<Image> image = isSelected() && selectedIcon() ? selectedIcon() : icon();
    if (isSelected() && image) {
        RefPtr<Color> tint = button.tintColor() ? button.tintColor() : SystemColors::systemBlue();
        image = UIImageExtended::imageWithTintColor(*image, *tint);
    }
    button.setImage(image);
    button.setBackgroundColor(nullptr);
    button.setContentEdgeInsets({ 0, 10, 0, 10 });
    View::Shadow shadow = button.shadow();
    shadow.offset = {};
    button.setShadow(std::move(shadow));
    // Sized last, once the image and the insets that determine the size are in place.
    button.sizeToFit();
    return true;
}
