/*
 * Builds a key from its title, images and handlers and keeps them for the bar to read when it
 * draws or runs the key. Every initializer passes its title through setTitle, so one string can
 * also carry the subtitle. The row showing the key calls update() after the tap handler, and the
 * answer decides whether the cell is reloaded.
 */
#include "forms/KPSupplementalKeyboardKeyAction.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSupplementalKeyboardKeyAction)

void KPSupplementalKeyboardKeyAction::initWithTitle(const String& title, RefPtr<Image> icon, Actions keyboardActions)
{
    setTitle(title);
    m_icon = std::move(icon);
    m_keyboardActions = std::move(keyboardActions);
}

void KPSupplementalKeyboardKeyAction::initWithTitle(const String& title, RefPtr<Image> icon, Handler handler)
{
    setTitle(title);
    m_icon = std::move(icon);
    m_handler = std::move(handler);
    update();
}

void KPSupplementalKeyboardKeyAction::initWithTitle(const String& title, RefPtr<Image> icon, RefPtr<Image> selectedIcon,
    bool selected, Handler handler, UpdateHandler updateHandler)
{
    setTitle(title);
    m_icon = std::move(icon);
    m_selectedIcon = std::move(selectedIcon);
    m_selected = selected;
    m_handler = std::move(handler);
    m_updateHandler = std::move(updateHandler);
    // Runs last because the handler receives this key and may read or change everything set above.
    update();
}

void KPSupplementalKeyboardKeyAction::setTitle(const String& title)
{
    // "Bold|B" has its bar at 4 and gives "Bold" and "B". After setSubTitle a bar stays part of
    // the title; a title without a bar leaves the earlier subtitle in place.
    int32_t bar = m_subTitleSet ? -1 : title.find(u'|');
    if (bar < 0) {
        m_title = title;
        return;
    }
    m_title = title.substring(0, bar);
    m_subTitle = title.substring(bar + 1);
}

void KPSupplementalKeyboardKeyAction::setSubTitle(const String& subTitle)
{
    m_subTitle = subTitle;
    m_subTitleSet = true;
}

void KPSupplementalKeyboardKeyAction::setIcon(RefPtr<Image> icon)
{
    m_icon = std::move(icon);
}
void KPSupplementalKeyboardKeyAction::setSelectedIcon(RefPtr<Image> icon)
{
    m_selectedIcon = std::move(icon);
}
void KPSupplementalKeyboardKeyAction::setForegroundColor(RefPtr<Color> color)
{
    m_foregroundColor = std::move(color);
}
void KPSupplementalKeyboardKeyAction::setBackgroundColor(RefPtr<Color> color)
{
    m_backgroundColor = std::move(color);
}

bool KPSupplementalKeyboardKeyAction::update()
{
    return m_updateHandler && m_updateHandler(*this);
}
