#pragma once

#include "runtime/Value.h"
#include <functional>
#include <vector>

namespace Orvex {

class Menu;
class MenuElement;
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
