#pragma once

#include "runtime/Color.h"
#include "runtime/Value.h"
#include <functional>
#include <vector>

namespace Orvex {

class Color;
class Menu;
class MenuElement;
class View;
class ViewController;

// What a long press on a row or item shows ("UIContextMenuConfiguration"): an optional preview
// screen and a menu made when it is shown, from the actions the system suggests.
class ContextMenuConfiguration final : public Object {
    ORVEX_OBJECT(ContextMenuConfiguration, Object)
public:
    using PreviewProvider = std::function<RefPtr<ViewController>()>;
    using ActionProvider = std::function<RefPtr<Menu>(const std::vector<RefPtr<MenuElement>>& suggested)>;

    ContextMenuConfiguration();
    ContextMenuConfiguration(Value identifier, PreviewProvider, ActionProvider);
    ~ContextMenuConfiguration() override;

    const Value& identifier() const { return m_identifier; }
    RefPtr<ViewController> makePreview() const;
    // Null when there is no action provider.
    RefPtr<Menu> makeMenu() const;

private:
    Value m_identifier;
    PreviewProvider m_previewProvider;
    ActionProvider m_actionProvider;
};

// One shape of a preview's outline: a rectangle whose chosen corners are rounded, or an oval.
struct PreviewShape {
    // The platform's corner bits ("CACornerMask").
    enum Corner : uint8_t { MinXMinY = 1, MaxXMinY = 2, MinXMaxY = 4, MaxXMaxY = 8, AllCorners = 15 };
    Rect rect;
    double cornerRadius { 0 };
    uint8_t roundedCorners { AllCorners };
    bool isOval { false };
};

// What a context menu lifts out of the screen while it is shown ("UITargetedPreview" with its
// "UIPreviewParameters"): a view, the outline of what is seen of it in the view's coordinates (all of it
// when empty) and the colour behind it.
class TargetedPreview final : public Object {
    ORVEX_OBJECT(TargetedPreview, Object)
public:
    TargetedPreview(RefPtr<View>, std::vector<PreviewShape> visiblePath, RefPtr<Color> backgroundColor);

    const RefPtr<View>& view() const { return m_view; }
    const std::vector<PreviewShape>& visiblePath() const { return m_visiblePath; }
    const RefPtr<Color>& backgroundColor() const { return m_backgroundColor; }

private:
    RefPtr<View> m_view;
    std::vector<PreviewShape> m_visiblePath;
    RefPtr<Color> m_backgroundColor;
};

// Collects what runs once the preview of a context menu has been committed
// ("UIContextMenuInteractionCommitAnimating"); the completions run on the main loop.
class ContextMenuAnimator final : public Object {
    ORVEX_OBJECT(ContextMenuAnimator, Object)
public:
    void addCompletion(std::function<void()> completion) { m_completions.push_back(std::move(completion)); }
    void finish();

private:
    std::vector<std::function<void()>> m_completions;
};

} // namespace Orvex
