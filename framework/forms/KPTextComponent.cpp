/*
 * Gives text fields and text views one set of text operations, though the two classes are handled
 * as separate types. Each function first tests the view with isTextComponent and then lets
 * withComponent run one generic handler on the concrete type.
 */
#include "forms/KPTextComponent.h"

#include "ui/TextEditing.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using namespace Orvex;

namespace KPTextComponent {

namespace {

// Needs a view that passed isTextComponent: whatever is not a TextField is cast to TextView
// unchecked. The const is cast away so that readers and writers can share this helper.
template<typename Handler> auto withComponent(const View& view, const Handler& handler)
{
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return handler(const_cast<TextField&>(*field));
    return handler(const_cast<TextView&>(static_cast<const TextView&>(view)));
}

} // namespace

bool isTextComponent(const View& view)
{
    return dynamic_cast<const TextField*>(&view) || dynamic_cast<const TextView*>(&view);
}

String text(const View& view)
{
    if (!isTextComponent(view))
        return {};
    return withComponent(view, [](auto& component) { return component.text(); });
}

void setText(View& view, const String& text)
{
    if (!isTextComponent(view))
        return;
    withComponent(view, [&](auto& component) {
        component.setText(text);
        component.setSelectedRange({ text.length(), 0 });
    });
}

TextRange selectedRange(const View& view)
{
    if (!isTextComponent(view))
        return {};
    return withComponent(view, [](auto& component) { return component.selectedRange(); });
}

void setSelectedRange(View& view, TextRange range)
{
    if (!isTextComponent(view))
        return;
    withComponent(view, [&](auto& component) { component.setSelectedRange(range); });
}

void replaceSelection(View& view, const String& replacement)
{
    if (!isTextComponent(view))
        return;
    withComponent(view, [&](auto& component) {
        String old = component.text();
        // Clamped to the old text before cutting, since both substrings and the new caret are
        // counted from it.
        TextRange selection = TextEditing::clampSelection(old, component.selectedRange());
        // With "abcdef", selection (2, 3) and replacement "XY" this gives "ab" + "XY" + "f", and
        // the caret lands at 2 + 2 = 4.
        String changed = old.substring(0, selection.location) + replacement + old.substring(selection.end());
        component.setText(changed);
        component.setSelectedRange({ selection.location + replacement.length(), 0 });
    });
}

void setInputAccessoryView(View& view, RefPtr<View> accessory)
{
    if (!isTextComponent(view))
        return;
    withComponent(view, [&](auto& component) { component.setInputAccessoryView(std::move(accessory)); });
}

} // namespace KPTextComponent
