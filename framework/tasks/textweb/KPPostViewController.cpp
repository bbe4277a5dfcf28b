/*
 * Shows a post being written: a title, a text and a strip of attached images. loadView builds the
 * three views, and layout places them again whenever the root view asks for it or the attachments
 * change. The accessors and setAttachments call view() first, so they also work before the screen
 * has been shown. The strip reads its cells from m_attachments through this controller, its data
 * source.
 */
#include "tasks/textweb/KPPostViewController.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/ImageView.h"
#include "ui/SystemColors.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPostViewController)

namespace {

constexpr double postMargin = 8;
constexpr double postTitleHeight = 36;
constexpr double postStripHeight = 60;
// Links the two ends of a cell: loadView tags the image view with it, and cellForItemAtIndexPath
// finds the view by it.
constexpr int64_t attachmentImageTag = 10;

} // namespace

RefPtr<KPPostViewController> KPPostViewController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPPostViewController>();
}

KPPostViewController::KPPostViewController() = default;

// Others may still hold the strip when the controller goes, so it must not keep pointing at it as
// its data source.
KPPostViewController::~KPPostViewController()
{
    if (m_strip)
        m_strip->setDataSource(nullptr);
}

void KPPostViewController::loadView()
{
    // The controller owns this root view, so the callback holds it weakly to avoid a cycle.
    auto screen = make<KPControllerRootView>([weak = WeakPtr<KPPostViewController>(RefPtr<KPPostViewController>(this))] {
        if (auto self = weak.strongRef())
            self->layout();
    });
    screen->setFrame({ {}, { 300, 200 } });
    screen->setBackgroundColor(nullptr);
    m_title = make<TextField>();
    m_title->setAccessibilityIdentifier("edtTitle");
    m_title->setPlaceholder("Title");
    screen->addSubview(m_title);
    m_body = make<TextView>();
    m_body->setAccessibilityIdentifier("edtBody");
    m_body->setBackgroundColor(nullptr);
    screen->addSubview(m_body);
    auto flow = make<CollectionViewFlowLayout>();
    flow->setItemSize({ 50, 50 });
    m_strip = make<CollectionView>(Rect { {}, { 300, postStripHeight } }, flow);
    m_strip->setAccessibilityIdentifier("attachments");
    m_strip->registerCell("attachmentCell", [] {
        auto cell = make<CollectionViewCell>();
        auto image = make<ImageView>();
        image->setTag(attachmentImageTag);
        image->setFrame({ {}, { 50, 50 } });
        cell->contentView().addSubview(image);
        return cell;
    });
    m_strip->setDataSource(this);
    m_strip->setBackgroundColor(nullptr);
    m_strip->setHidden(true);
    screen->addSubview(m_strip);
    setView(screen);
    layout();
}

// At 300 by 200 the title spans 8 to 44 and the body starts at 52. Without attachments the body is
// 200 - 52 - 8 = 140 high; with them it is 140 - 68 = 72 and ends at 124, 8 above the strip at
// 132. On a very low screen the body's height stops at 0.
void KPPostViewController::layout()
{
    if (!m_title)
        return;
    Rect bounds = view()->bounds();
    double width = bounds.size.width - 2 * postMargin;
    m_title->setFrame({ { postMargin, postMargin }, { width, postTitleHeight } });
    double bodyTop = postMargin * 2 + postTitleHeight;
    double stripSpace = postStripHeight + postMargin;
    // Without attachments the text view takes the strip's place.
    double bodyHeight = bounds.size.height - bodyTop - postMargin - (m_attachments.empty() ? 0 : stripSpace);
    m_body->setFrame({ { postMargin, bodyTop }, { width, std::max(bodyHeight, 0.0) } });
    m_strip->setFrame({ { postMargin, bounds.size.height - postMargin - postStripHeight }, { width, postStripHeight } });
}

RefPtr<TextField> KPPostViewController::edtTitle()
{
    // Called for its effect: it loads the screen if need be, and until then m_title is null.
    view();
    return m_title;
}

RefPtr<TextView> KPPostViewController::edtBody()
{
    view();
    return m_body;
}

RefPtr<CollectionView> KPPostViewController::attachmentsStrip()
{
    view();
    return m_strip;
}

void KPPostViewController::setAttachments(std::vector<RefPtr<Image>> attachments)
{
    view();
    // The new images must be stored before reloadData, which makes the strip ask for count and
    // cells again, and before layout, which sizes the body by whether there are any.
    m_attachments = std::move(attachments);
    m_strip->setHidden(m_attachments.empty());
    m_strip->reloadData();
    layout();
}

size_t KPPostViewController::numberOfItemsInSection(CollectionView&, size_t)
{
    return m_attachments.size();
}

RefPtr<CollectionViewCell> KPPostViewController::cellForItemAtIndexPath(CollectionView& collection, IndexPath path)
{
    auto cell = collection.dequeueReusableCellWithReuseIdentifier("attachmentCell", path);
    if (!cell)
        return nullptr;
    // The cast relies on loadView having put an ImageView under this tag. For an index past the
    // end the cell is returned without setting an image.
    if (auto image = cell->contentView().viewWithTag(attachmentImageTag); image && path.item() < m_attachments.size())
        static_cast<ImageView&>(*image).setImage(m_attachments[path.item()]);
    return cell;
}
