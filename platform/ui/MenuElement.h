#pragma once

#include "image/Image.h"

namespace Orvex {

// An entry of a menu ("UIMenuElement"): an action or a submenu, with a title, an image and an
// identifier that menu searches find it by.
class MenuElement : public Object {
    ORVEX_OBJECT(MenuElement, Object)
public:
    const String& title() const { return m_title; }
    void setTitle(const String& title) { m_title = title; }
    RefPtr<Image> image() const { return m_image; }
    void setImage(RefPtr<Image> image) { m_image = std::move(image); }
    const String& identifier() const { return m_identifier; }
    void setIdentifier(const String& identifier) { m_identifier = identifier; }

protected:
    MenuElement() = default;
    MenuElement(const String& title, RefPtr<Image> image, const String& identifier)
        : m_title(title)
        , m_image(std::move(image))
        , m_identifier(identifier)
    {
    }

private:
    String m_title;
    RefPtr<Image> m_image;
    String m_identifier;
};

} // namespace Orvex
