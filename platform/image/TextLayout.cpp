/*
 * Forwards layout calls to a backend that the drawing module creates in the constructor. When the
 * module does not load, the backend stays null: setters do nothing, and queries answer an empty
 * size or rectangle, index 0, no lines and not truncated.
 */
#include "image/TextLayout.h"

#include "image/DrawingModule.h"
#include "modules/ModuleLoader.h"
#include "text/AttributedString.h"

namespace Orvex {

TextLayout::TextLayout(const String& text, const Font& font, RefPtr<Color> color)
{
    if (const DrawingModule* module = loadModule<DrawingModule>())
        m_backend = module->createTextLayout(text, {}, font, std::move(color));
}

TextLayout::TextLayout(const AttributedString& text, const Font& font, RefPtr<Color> color)
{
    // The string's runs go along here, where the plain text constructor passes none; font and
    // colour serve as the base for both.
    if (const DrawingModule* module = loadModule<DrawingModule>())
        m_backend = module->createTextLayout(text.string(), text.runs(), font, std::move(color));
}

// Defaulted here because the header only forward-declares TextLayoutBackend, and unique_ptr needs
// the complete type to delete it. A layout that was moved from has no backend and answers like an
// empty one.
TextLayout::~TextLayout() = default;
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

void TextLayout::setWidth(std::optional<double> width)
{
    if (m_backend)
        m_backend->setWidth(width);
}

void TextLayout::setAlignment(TextAlignment alignment)
{
    if (m_backend)
        m_backend->setAlignment(alignment);
}

void TextLayout::setLineBreakMode(LineBreakMode mode)
{
    if (m_backend)
        m_backend->setLineBreakMode(mode);
}

void TextLayout::setMaximumNumberOfLines(int lines)
{
    if (m_backend)
        m_backend->setMaximumNumberOfLines(lines);
}

void TextLayout::setFontScale(double scale)
{
    if (m_backend)
        m_backend->setFontScale(scale);
}

Size TextLayout::size() const
{
    return m_backend ? m_backend->size() : Size();
}

Rect TextLayout::rectForIndex(size_t index) const
{
    return m_backend ? m_backend->rectForIndex(index) : Rect();
}

size_t TextLayout::indexAtPoint(Point point) const
{
    return m_backend ? m_backend->indexAtPoint(point) : 0;
}

int TextLayout::lineCount() const
{
    return m_backend ? m_backend->lineCount() : 0;
}

bool TextLayout::isTruncated() const
{
    return m_backend && m_backend->isTruncated();
}

} // namespace Orvex
