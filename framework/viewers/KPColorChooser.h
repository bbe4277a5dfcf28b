#pragma once

#include "core/RefPtr.h"

class KPColorChooser;
namespace Orvex {
class Color;
}

class KPColorChooserDelegate {
public:
    virtual ~KPColorChooserDelegate() = default;
    virtual void colorChooserColorChanged(KPColorChooser&, Orvex::RefPtr<Orvex::Color>) = 0;
};

// What the colour chooser's host and each of its pages answer: one colour, set without a report, and a
// delegate told of every change the person makes. Delegates are not owned: the host and the screen
// that embeds it outlive their pages.
class KPColorChooser {
public:
    virtual ~KPColorChooser() = default;
    virtual Orvex::RefPtr<Orvex::Color> color() = 0;
    virtual void setColor(Orvex::RefPtr<Orvex::Color>) = 0;
    KPColorChooserDelegate* colorChooserDelegate() const { return m_colorChooserDelegate; }
    void setColorChooserDelegate(KPColorChooserDelegate* delegate) { m_colorChooserDelegate = delegate; }

protected:
    void reportColorChanged(Orvex::RefPtr<Orvex::Color> color)
    {
        if (m_colorChooserDelegate)
            m_colorChooserDelegate->colorChooserColorChanged(*this, std::move(color));
    }

private:
    KPColorChooserDelegate* m_colorChooserDelegate { nullptr };
};
