/*
 * Builds the progress screen in code and places its parts around the middle of the view. The
 * labels and the bar come into being in loadView, and the root view calls back into layoutScreen
 * to give them frames. The accessors ask for the view first, so callers such as updateFileCount
 * may use them before the screen has been shown.
 */
#include "engine/KPProgressViewController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPProgressViewController)

RefPtr<KPProgressViewController> KPProgressViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPProgressViewController>();
}

void KPProgressViewController::loadView()
{
    // The controller holds the root and the root holds this closure, so a strong capture would
    // close a cycle and keep both alive.
    auto root = make<KPControllerRootView>([weakSelf = WeakPtr<KPProgressViewController>(this)] {
        if (RefPtr<KPProgressViewController> self = weakSelf.strongRef())
            self->layoutScreen();
    });
    root->setFrame(DeviceProfile::current().screenBounds());
    // The style is read once, here; the colors below stay as chosen when it changes later.
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    root->setBackgroundColor(dark ? SystemColors::black() : SystemColors::white());
    m_lblTitle = make<Label>();
    m_lblTitle->setFont(Font::named("System-Bold", 17));
    m_lblTitle->setTextAlignment(TextAlignment::Center);
    m_lblFile = make<Label>();
    m_lblFile->setTextAlignment(TextAlignment::Center);
    m_lblFile->setLineBreakMode(LineBreakMode::TruncateMiddle);
    m_lblProgress = make<Label>();
    m_lblProgress->setTextAlignment(TextAlignment::Center);
    m_progressView = make<ProgressView>();
    for (auto& label : { m_lblTitle, m_lblFile, m_lblProgress })
        label->setTextColor(dark ? SystemColors::white() : SystemColors::black());
    for (RefPtr<View> part : std::vector<RefPtr<View>> { m_lblTitle, m_lblFile, m_lblProgress, m_progressView })
        root->addSubview(std::move(part));
    setView(root);
}

void KPProgressViewController::layoutScreen()
{
    Size size = view()->bounds().size;
    // Leaves 20 on each side up to a width of 335: a 320 wide view gives 280 at x 20, a 415 wide
    // one 335 at x 40.
    double width = std::min(size.width - 40, 335.0);
    double x = (size.width - width) / 2;
    // The parts span 114 from here, so at height 600 they run from 230 to 344, about the middle.
    double top = size.height / 2 - 70;
    m_lblTitle->setFrame({ { x, top }, { width, 24 } });
    m_lblFile->setFrame({ { x, top + 40 }, { width, 22 } });
    m_progressView->setFrame({ { x, top + 76 }, { width, 4 } });
    m_lblProgress->setFrame({ { x, top + 92 }, { width, 22 } });
}

RefPtr<Label> KPProgressViewController::lblTitle()
{
    // Loads the screen if need be; before loadView has run the member is null.
    view();
    return m_lblTitle;
}

RefPtr<Label> KPProgressViewController::lblProgress()
{
    view();
    return m_lblProgress;
}

RefPtr<Label> KPProgressViewController::lblFile()
{
    view();
    return m_lblFile;
}

RefPtr<ProgressView> KPProgressViewController::progressView()
{
    view();
    return m_progressView;
}

void KPProgressViewController::updateFileCount(int64_t count, int64_t downloadedFiles)
{
    // With a count of 5, 1 done reads "2 of 5", and 5 done stays at "5 of 5".
    int64_t current = downloadedFiles < count ? downloadedFiles + 1 : downloadedFiles;
    lblProgress()->setText(format("%d of %d", { Value(current), Value(count) }));
}
