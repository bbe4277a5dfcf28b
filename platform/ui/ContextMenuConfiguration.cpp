/*
 * Holds what a context menu shows and what follows its commit. The preview and menu providers are
 * stored as functions and run on each request, so nothing is built until it is asked for. The
 * animator gathers completions until `finish` hands them to a zero-length animation.
 */
#include "ui/ContextMenuConfiguration.h"

#include "runtime/ClassBuilder.h"
#include "ui/Menu.h"
#include "ui/ViewAnimation.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(ContextMenuConfiguration, "UIContextMenuConfiguration")
ORVEX_DEFINE_CLASS(ContextMenuAnimator)
ORVEX_DEFINE_CLASS_NAMED(TargetedPreview, "UITargetedPreview")

TargetedPreview::TargetedPreview(RefPtr<View> view, std::vector<PreviewShape> visiblePath, RefPtr<Color> backgroundColor)
    : m_view(std::move(view))
    , m_visiblePath(std::move(visiblePath))
    , m_backgroundColor(std::move(backgroundColor))
{
}

ContextMenuConfiguration::ContextMenuConfiguration() = default;

ContextMenuConfiguration::ContextMenuConfiguration(Value identifier, PreviewProvider preview, ActionProvider actions)
    : m_identifier(std::move(identifier))
    , m_previewProvider(std::move(preview))
    , m_actionProvider(std::move(actions))
{
}

ContextMenuConfiguration::~ContextMenuConfiguration() = default;

RefPtr<ViewController> ContextMenuConfiguration::makePreview() const
{
    return m_previewProvider ? m_previewProvider() : nullptr;
}

RefPtr<Menu> ContextMenuConfiguration::makeMenu() const
{
    // The provider is given an empty list of suggested elements.
    return m_actionProvider ? m_actionProvider({}) : nullptr;
}

void ContextMenuAnimator::finish()
{
    // Taken out of the member first, so a second `finish` can't run them again and later additions
    // wait for the next one.
    auto completions = std::move(m_completions);
    m_completions.clear();
    ViewAnimation::animate(0, {}, [completions = std::move(completions)](bool) {
        for (auto& completion : completions) {
            // Calling an empty std::function would throw.
            if (completion)
                completion();
        }
    });
}

} // namespace Orvex
