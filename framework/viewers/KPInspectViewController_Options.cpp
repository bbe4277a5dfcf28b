/*
 * Builds the segmented control that switches how the inspector shows its entries. A segment's
 * index is the inspect type itself, both when the current type is selected and when a choice is
 * written back. A choice takes effect at once through updateContent, and the inspector is told
 * when the popover has gone.
 */
#include "viewers/KPInspectViewController_Options.h"

#include "viewers/KPInspectScreen.h"
#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "tasks/flow/KPTask_Breakpoint.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPInspectViewController_Options)

RefPtr<KPInspectViewController_Options> KPInspectViewController_Options::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPInspectViewController_Options>();
}

void KPInspectViewController_Options::loadView()
{
    auto root = make<KPControllerRootView>([this] {
        // Layout may run before setView below; without the isViewLoaded test, view() would ask for
        // a view that is still being built.
        if (m_segments && isViewLoaded())
            m_segments->setFrame({ { 16, 24 }, { view()->bounds().size.width - 32, 32 } });
    });
    std::vector<String> names;
    for (size_t type = 0; type < KPTask_Breakpoint::inspectTypeCount(); ++type)
        names.push_back(KPTask_Breakpoint::inspectTypeName(static_cast<int64_t>(type)));
    m_segments = make<SegmentedControl>(names);
    m_segments->setAccessibilityIdentifier("segInspectType");
    // Read once while loading, so the inspector has to be set before the view is first used;
    // otherwise segment 0 is selected.
    m_segments->setSelectedSegmentIndex(m_inspector ? m_inspector->inspectType() : 0);
    m_segments->addTarget(KPScreenCalls::controlAction(*this, &KPInspectViewController_Options::inspectTypeChanged), ControlEvent::ValueChanged);
    root->addSubview(m_segments);
    setView(root);
}

SegmentedControl& KPInspectViewController_Options::segInspectType()
{
    // Called for its effect: loading the view is what creates m_segments.
    view();
    return *m_segments;
}

void KPInspectViewController_Options::inspectTypeChanged()
{
    if (!m_inspector)
        return;
    m_inspector->setInspectType(m_segments->selectedSegmentIndex());
    m_inspector->updateContent(true);
}

void KPInspectViewController_Options::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // A presenter that is still there means the popover was only covered, so the inspector is not
    // told yet.
    if (m_inspector && !presentingViewController())
        m_inspector->optionsDidDisappear();
}
