/*
 * Turns one menu entry into the forms a menu can take: a row of an action sheet, a preview action
 * or an element of a system menu. The entry keeps a single style number, and three small mappings
 * narrow it to what each form accepts. Both menu forms are built by one helper whose action calls
 * back into perform(), so the handler runs the same way whichever form was chosen.
 */
#include "services/KPContextMenuAction.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "services/KPContextMenuActionGroup.h"
#include "ui/MenuAction.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPContextMenuAction)

KPContextMenuAction::KPContextMenuAction(const String& title, RefPtr<Image> image, int64_t style, Handler handler)
    : m_style(style)
    , m_image(std::move(image))
    , m_title(title)
    , m_handler(std::move(handler))
{
}

KPContextMenuAction::~KPContextMenuAction() = default;

RefPtr<KPContextMenuAction> KPContextMenuAction::actionWithTitle(const String& title, Handler handler)
{
    return make<KPContextMenuAction>(title, nullptr, Default, std::move(handler));
}

RefPtr<KPContextMenuAction> KPContextMenuAction::actionWithTitle(const String& title, int64_t style, Handler handler)
{
    return make<KPContextMenuAction>(title, nullptr, style, std::move(handler));
}

RefPtr<KPContextMenuAction> KPContextMenuAction::actionWithTitle(
    const String& title, RefPtr<Image> image, int64_t style, Handler handler)
{
    return make<KPContextMenuAction>(title, std::move(image), style, std::move(handler));
}

RefPtr<KPContextMenuAction> KPContextMenuAction::noAction()
{
    // A function-local static is made once even when threads race, and it holds a reference until
    // the program ends.
    static const RefPtr<KPContextMenuAction> marker = make<KPContextMenuAction>("None", nullptr, Default, Handler());
    return marker;
}

bool KPContextMenuAction::isNoAction() const
{
    // Compared by address, so an ordinary entry that happens to be titled "None" is still shown.
    return this == noAction().get();
}

RefPtr<KPContextMenuActionGroup> KPContextMenuAction::parent() const
{
    // Null for an entry in no group and also once its group is gone: groups hold their members
    // strongly, so a strong link back would keep both alive forever.
    return m_parent.strongRef();
}

void KPContextMenuAction::setParent(KPContextMenuActionGroup* group)
{
    m_parent = group;
}

void KPContextMenuAction::perform()
{
    if (m_handler)
        m_handler(*this);
}

int64_t KPContextMenuAction::previewActionStyle() const
{
    return m_style == Destructive ? Destructive : Default;
}

int64_t KPContextMenuAction::alertActionStyle() const
{
    // Any number outside the three styles falls back to Default, so 7 gives 0; callers may cast
    // the result to an enum.
    return m_style == Cancel || m_style == Destructive ? m_style : int64_t(Default);
}

int64_t KPContextMenuAction::uiMenuElementAttributes() const
{
    return m_style == Destructive ? int64_t(Destructive) : 0;
}

namespace {

RefPtr<MenuAction> menuActionFor(KPContextMenuAction& entry, RefPtr<Image> image, const String& identifier, uint8_t attributes)
{
    // The menu action holds a strong reference to the entry, so choosing it works even after the
    // tree has been released.
    auto action = MenuAction::create(entry.title(), std::move(image), identifier,
        [entry = RefPtr<KPContextMenuAction>(&entry)](MenuAction&) { entry->perform(); });
    action->setAttributes(attributes);
    return action;
}

} // namespace

RefPtr<MenuElement> KPContextMenuAction::previewAction()
{
    return menuActionFor(*this, nullptr, String(), previewActionStyle() == Destructive ? MenuAction::Destructive : 0);
}

RefPtr<MenuElement> KPContextMenuAction::uiMenuElement()
{
    return menuActionFor(*this, m_image, m_title, uiMenuElementAttributes() == Destructive ? MenuAction::Destructive : 0);
}
