/*
 * Measures and draws one key: an optional picture followed by an optional title, centred together.
 * Setting the title or image refits the frame at once, while the preferred width and icon
 * presentation are just stored, so set those first if the frame is to reflect them. Measuring and
 * drawing both take the picture's size from imageSize(), which keeps them in agreement.
 */
#include "forms/KPKeyboardButton.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/SystemColors.h"
#include "utilities/UIColorExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPKeyboardButton)

namespace {
constexpr EdgeInsets keyContentInsets { 0, 5, 0, 5 };
constexpr double keyTitleInset = 5;
constexpr double keyLabelFontSize = 17;
} // namespace

KPKeyboardButton::KPKeyboardButton()
{
    setUserInteractionEnabled(false);
    reset();
}

void KPKeyboardButton::reset()
{
    setTitleColor(SystemColors::black());
    setBackgroundColor(SystemColors::white());
    setCornerRadius(4);
    setShadow({ SystemColors::black(), 0.5, { 0, 1 }, 0.4 });
    setClipsToBounds(false);
    setFont(Font::named("System", keyLabelFontSize));
    setContentEdgeInsets(keyContentInsets);
    setTitleEdgeInsets({});
    m_iconPresentation = 0;
    m_preferredWidth = -1;
    // The base setters are called to skip the refit in this class's own, so the frame keeps its
    // size until new content is set. The pressed state is not touched either; release the key
    // before resetting it.
    Button::setTitle({});
    Button::setImage(nullptr);
}

void KPKeyboardButton::setTitle(const String& title)
{
    Button::setTitle(title);
    sizeToContent();
}

void KPKeyboardButton::setImage(RefPtr<Image> image)
{
    Button::setImage(std::move(image));
    sizeToContent();
}

void KPKeyboardButton::sizeToContent()
{
    Rect frame = this->frame();
    frame.size = intrinsicContentSize();
    setFrame(frame);
    setNeedsDisplay();
}

Size KPKeyboardButton::imageSize() const
{
    RefPtr<Image> picture = image();
    if (!picture)
        return {};
    Size size = picture->size();
    if (m_iconPresentation == 1)
        return { size.width * 1.4, size.height * 1.4 };
    return size;
}

// The proposed size is ignored. A title 30 wide with a picture 20 wide needs 5 + 5 + 30 + 20 + 5 =
// 65, plus 5 spare, so 70; a lone title 10 wide needs 25 and gets the default 44.
Size KPKeyboardButton::sizeThatFits(Size) const
{
    String text = title();
    double textWidth = text.isEmpty() ? 0 : TextLayout(text, font()).size().width;
    double pictureWidth = imageSize().width;
    double gap = textWidth > 0 && pictureWidth > 0 ? keyTitleInset : 0;
    const EdgeInsets& insets = contentEdgeInsets();
    double natural = insets.left + insets.right + textWidth + pictureWidth + gap;
    double preferred = m_preferredWidth > 0 ? m_preferredWidth : defaultWidth;
    return { std::max(natural + 5, preferred), height };
}

void KPKeyboardButton::setPressed(bool pressed)
{
    // Without this check a second press would save the pressed colour as the original, and
    // releasing would no longer restore the key's look.
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    if (!pressed) {
        setBackgroundColor(m_originalBackgroundColor);
        return;
    }
    m_originalBackgroundColor = backgroundColor();
    RefPtr<Color> background = m_originalBackgroundColor;
    if (!background || background->alpha() == 0)
        setBackgroundColor(SystemColors::secondarySystemBackground(Appearance::currentInterfaceStyle()));
    else
        setBackgroundColor(UIColorExtended::lighter(*background, 0.7f));
}

void KPKeyboardButton::drawRect(GraphicsContext& context, Rect rect)
{
    String text = title();
    RefPtr<Image> picture = image();
    RefPtr<Color> color = titleColorForState(ControlState::Normal);
    TextLayout layout(text, font(), color ? color : SystemColors::black());
    Size textSize = text.isEmpty() ? Size {} : layout.size();
    Size pictureSize = imageSize();
    double gap = !text.isEmpty() && picture ? keyTitleInset : 0;
    Rect content = contentRectForBounds(rect);
    // Centres picture, gap and title as one block. With 90 of content width, a picture of 20, a
    // gap of 5 and a title of 30, 35 is left over, so the picture starts 17.5 in and the title
    // 42.5 in.
    double x = content.origin.x + (content.size.width - textSize.width - pictureSize.width - gap) / 2;
    if (picture) {
        Rect target { { x, content.origin.y + (content.size.height - pictureSize.height) / 2 }, pictureSize };
        if (m_iconPresentation == 2) {
            // The saved state confines the alpha to the picture, so the title drawn afterwards
            // keeps full strength.
            context.saveState();
            context.setAlpha(0.8);
            context.drawImage(*picture, target);
            context.restoreState();
        } else {
            context.drawImage(*picture, target);
        }
        x += pictureSize.width + gap;
    }
    if (!text.isEmpty()) {
        Point shift = titleOffset();
        context.drawText(layout, { x + shift.x, content.origin.y + (content.size.height - textSize.height) / 2 + shift.y });
    }
}
