#pragma once

#include "image/Image.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <functional>

namespace Orvex {
class Image;
class MenuElement;
} // namespace Orvex

class KPContextMenuActionGroup;

// One titled entry of a context menu. A tree of entries and groups is shown as an action sheet
// (KPContextMenuController), as preview actions or as a system menu (the toolkit's menus); the shared
// `noAction` marker stands where an entry does not apply and is left out by every form.
class KPContextMenuAction : public Orvex::Object {
    ORVEX_OBJECT(KPContextMenuAction, Orvex::Object)
public:
    enum Style : int64_t { Default = 0, Cancel = 1, Destructive = 2 };
    using Handler = std::function<void(KPContextMenuAction&)>;

    KPContextMenuAction() = default;
    KPContextMenuAction(const Orvex::String& title, Orvex::RefPtr<Orvex::Image>, int64_t style, Handler);
    ~KPContextMenuAction() override;
    static Orvex::RefPtr<KPContextMenuAction> actionWithTitle(const Orvex::String& title, Handler);
    static Orvex::RefPtr<KPContextMenuAction> actionWithTitle(const Orvex::String& title, int64_t style, Handler);
    static Orvex::RefPtr<KPContextMenuAction> actionWithTitle(
        const Orvex::String& title, Orvex::RefPtr<Orvex::Image>, int64_t style, Handler);
    // The one marker titled "None", made on first use.
    static Orvex::RefPtr<KPContextMenuAction> noAction();
    bool isNoAction() const;

    int64_t style() const { return m_style; }
    Orvex::RefPtr<Orvex::Image> image() const { return m_image; }
    const Orvex::String& title() const { return m_title; }
    const Handler& handler() const { return m_handler; }
    Orvex::RefPtr<KPContextMenuActionGroup> parent() const;
    void setParent(KPContextMenuActionGroup*);
    // Calls the handler, when there is one, with this action.
    void perform();

    // The style in the platform's other forms: preview actions (0 default, 2 destructive), alert
    // actions (0, 1 cancel, 2 destructive) and menu attributes (2, the destructive attribute, or 0).
    int64_t previewActionStyle() const;
    int64_t alertActionStyle() const;
    int64_t uiMenuElementAttributes() const;

    // The entry among a preview's actions: a menu action with the title and the preview style (a
    // destructive one is marked so) that calls the handler; a group answers its preview group.
    virtual Orvex::RefPtr<Orvex::MenuElement> previewAction();
    // The entry in a system menu: a menu action with the title (also its identifier), the image and the
    // menu attributes that calls the handler; a group answers its menu.
    virtual Orvex::RefPtr<Orvex::MenuElement> uiMenuElement();

private:
    int64_t m_style { Default };
    Orvex::RefPtr<Orvex::Image> m_image;
    Orvex::String m_title;
    Handler m_handler;
    Orvex::WeakPtr<KPContextMenuActionGroup> m_parent;
};
