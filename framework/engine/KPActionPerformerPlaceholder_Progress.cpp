/*
 * Builds one progress panel in code and relays texts and a bar value to it. The labels and the bar
 * hold the values themselves, with no second copy in the panel. Each setter calls view() first,
 * because the parts exist only once loadView has run; the getters instead test for null and answer
 * empty or 0 without loading the view. Subtitle changes also go through a timer that delays
 * blanking.
 */
#include "engine/KPActionPerformerPlaceholder_Progress.h"

#include "runtime/ClassBuilder.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "loop/RunLoop.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionPerformerPlaceholder_Progress)

namespace {

constexpr double panelInset = 12;

RefPtr<Label> makePanelLabel(double fontSize)
{
    auto label = make<Label>();
    label->setFont(Font::named("System", fontSize));
    return label;
}

} // namespace

RefPtr<KPActionPerformerPlaceholder_Progress> KPActionPerformerPlaceholder_Progress::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPActionPerformerPlaceholder_Progress>();
}

void KPActionPerformerPlaceholder_Progress::loadView()
{
    // The closure holds the panel weakly: the panel owns this root view, so a strong reference
    // would keep both alive.
    auto root = make<KPControllerRootView>([weakSelf = WeakPtr<KPActionPerformerPlaceholder_Progress>(this)] {
        if (RefPtr<KPActionPerformerPlaceholder_Progress> self = weakSelf.strongRef())
            self->layoutPanel();
    });
    root->setFrame({ {}, { 335, 80 } });
    m_lblTitle = makePanelLabel(17);
    m_lblSubTitle = makePanelLabel(14);
    m_lblProgress = makePanelLabel(14);
    m_lblProgress->setTextAlignment(TextAlignment::Right);
    m_progressView = make<ProgressView>();
    for (RefPtr<View> part : std::vector<RefPtr<View>> { m_lblTitle, m_lblSubTitle, m_lblProgress, m_progressView })
        root->addSubview(std::move(part));
    setView(root);
}

// Placed from the root's current size. At 335 by 80, width is 311: the subtitle gets 217.7 from x
// 12, the progress text 93.3 from x 229.7, and the bar sits at y 64.
void KPActionPerformerPlaceholder_Progress::layoutPanel()
{
    Size size = view()->bounds().size;
    // A view narrower than the two insets (24) would otherwise give negative widths.
    double width = std::max(size.width - 2 * panelInset, 0.0);
    m_lblTitle->setFrame({ { panelInset, 8 }, { width, 22 } });
    m_lblSubTitle->setFrame({ { panelInset, 32 }, { width * 0.7, 20 } });
    m_lblProgress->setFrame({ { panelInset + width * 0.7, 32 }, { width * 0.3, 20 } });
    m_progressView->setFrame({ { panelInset, size.height - 16 }, { width, 4 } });
}

void KPActionPerformerPlaceholder_Progress::viewDidLoad()
{
    for (auto& label : { m_lblTitle, m_lblSubTitle, m_lblProgress }) {
        label->setText({});
        label->setTextColor(Color::create(0.83, 0.83, 0.83));
    }
    RefPtr<View> root = view();
    root->setCornerRadius(10);
    root->setClipsToBounds(true);
    root->setBackgroundColor(Color::create(0, 0, 0, 0.5));
    // The background is half transparent, so the view must not claim to cover what lies behind it.
    root->setOpaque(false);
}

void KPActionPerformerPlaceholder_Progress::viewWillDisappear(bool)
{
    // A clear still pending is dropped, so the subtitle keeps its text in that case.
    m_clearSubTitleTimer.invalidate();
}

String KPActionPerformerPlaceholder_Progress::progressTitle() const
{
    return m_lblTitle ? m_lblTitle->text() : String();
}

void KPActionPerformerPlaceholder_Progress::setProgressTitle(const String& title)
{
    view();
    m_lblTitle->setText(title);
}

String KPActionPerformerPlaceholder_Progress::progressSubTitle() const
{
    return m_lblSubTitle ? m_lblSubTitle->text() : String();
}

void KPActionPerformerPlaceholder_Progress::setProgressSubTitle(const String& subTitle)
{
    view();
    const String& shown = m_lblSubTitle->text();
    if (subTitle == shown || (subTitle.isEmpty() && shown.isEmpty()))
        return;
    // With "Copying" shown, an empty text starts the timer; "Moving" 0.3 s later cancels it and
    // replaces the text with no blank between. A second empty text while the timer runs blanks the
    // label at once.
    if (!subTitle.isEmpty() || m_clearSubTitleTimer.isValid()) {
        m_clearSubTitleTimer.invalidate();
        m_lblSubTitle->setText(subTitle);
        return;
    }
    // Fires once, on the main loop. The weak reference keeps a waiting timer from prolonging the
    // panel's life.
    m_clearSubTitleTimer = RunLoop::main().scheduleTimer(RunLoop::Seconds(subTitleClearDelay), false,
        [weakSelf = WeakPtr<KPActionPerformerPlaceholder_Progress>(this)] {
            if (RefPtr<KPActionPerformerPlaceholder_Progress> self = weakSelf.strongRef())
                self->m_lblSubTitle->setText({});
        });
}

String KPActionPerformerPlaceholder_Progress::progressText() const
{
    return m_lblProgress ? m_lblProgress->text() : String();
}

void KPActionPerformerPlaceholder_Progress::setProgressText(const String& text)
{
    view();
    m_lblProgress->setText(text);
}

float KPActionPerformerPlaceholder_Progress::progress() const
{
    return m_progressView ? m_progressView->progress() : 0;
}

void KPActionPerformerPlaceholder_Progress::setProgress(float progress)
{
    view();
    m_progressView->setProgress(progress);
}
