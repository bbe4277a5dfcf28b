/*
 * Shows one local file out of a list, with buttons to step through the list, open the file
 * elsewhere or leave. The controller owns the list and the current index; its view keeps neither
 * and reads both from the controller in `show`. Each button calls back into the controller, which
 * moves the index and calls `show` again, so the two stay in step. Leaving goes through `done`,
 * which runs the dismissal callback once the screen is gone.
 */
#include "services/KPFilePreviewController.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "text/PDFText.h"
#include "text/UTF8.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFilePreviewController)

namespace {

String utf8Text(std::span<const uint8_t> bytes)
{
    // Strict decoding fails on the first malformed sequence, so a binary file gives a null string
    // here and not a page of wrong characters.
    auto units = UTF8::decodeStrict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return units ? String(std::move(*units)) : String();
}

} // namespace

// A bar with Open and Done over the file's image or text; the arrows and the count when there are several.
class KPFilePreviewController::PreviewView final : public View {
public:
    // The button actions hold the owner by plain reference, so this view must not outlive its
    // controller in use. The parts are added before `show` runs, which puts the first file's
    // content on top of them.
    explicit PreviewView(KPFilePreviewController& owner)
    {
        setBackgroundColor(SystemColors::white());
        m_done->setTitle("Done");
        m_done->setAccessibilityIdentifier("done");
        m_done->addTarget([&owner](Control&) { owner.done(); }, ControlEvent::TouchUpInside);
        m_open->setTitle("Open");
        m_open->setAccessibilityIdentifier("open");
        m_open->addTarget([&owner](Control&) { owner.open(); }, ControlEvent::TouchUpInside);
        m_previous->setTitle("‹");
        m_previous->setAccessibilityIdentifier("previousItem");
        m_previous->addTarget([&owner](Control&) { owner.showPrevious(); }, ControlEvent::TouchUpInside);
        m_next->setTitle("›");
        m_next->setAccessibilityIdentifier("nextItem");
        m_next->addTarget([&owner](Control&) { owner.showNext(); }, ControlEvent::TouchUpInside);
        m_title->setTextAlignment(TextAlignment::Center);
        m_title->setAccessibilityIdentifier("previewTitle");
        m_count->setTextAlignment(TextAlignment::Center);
        m_count->setAccessibilityIdentifier("previewCount");
        for (const RefPtr<View>& part : { RefPtr<View>(m_done), RefPtr<View>(m_open), RefPtr<View>(m_previous),
                 RefPtr<View>(m_next), RefPtr<View>(m_title), RefPtr<View>(m_count) })
            addSubview(part);
        show(owner);
    }

    // Shows the owner's current file.
    void show(KPFilePreviewController& owner)
    {
        size_t total = owner.numberOfPreviewItems();
        size_t index = owner.currentPreviewItemIndex();
        m_previous->setHidden(total < 2);
        m_next->setHidden(total < 2);
        m_previous->setEnabled(index > 0);
        // Written as index + 1 < total, not index < total - 1, because the sizes are unsigned:
        // with no files at all, total - 1 would wrap to a huge number.
        m_next->setEnabled(index + 1 < total);
        m_count->setHidden(total < 2);
        // The index counts from 0 and the text from 1, so index 0 in a list of 4 reads "1 of 4".
        m_count->setText(format("%@ of %@", { Value(int64_t(index + 1)), Value(int64_t(total)) }));
        if (m_content)
            m_content->removeFromSuperview();
        // Cleared before the new file is read: when it cannot be read, the method returns below
        // with the title set and no content, and `layoutSubviews` skips the missing part.
        m_content = nullptr;
        RefPtr<URL> url = owner.previewItemURL();
        // A URL that is missing or not a file leaves the path empty, which ends in the same way as
        // an unreadable file.
        String path = url && url->isFileURL() ? url->path() : String();
        m_title->setText(PathText::lastPathComponent(path));
        RefPtr<Data> bytes = path.isEmpty() ? nullptr : FileSystem::readFile(path);
        if (!bytes)
            return;
        std::span<const uint8_t> span(bytes->bytes(), bytes->length());
        String reason;
        if (RefPtr<Image> image = ImageCodec::decode(span, {}, &reason)) {
            auto imageView = make<ImageView>(image);
            imageView->setContentMode(ContentMode::ScaleAspectFit);
            m_content = imageView;
        } else {
            // An image or a document that cannot be read here (its module is missing) shows why.
            String text;
            // Decoding also fails for every file that is no image, so its reason is worth showing
            // only when the bytes carry a known image format. Other files are told apart by the
            // extension "pdf", then taken as plain text.
            if (ImageCodec::formatOf(span) != ImageFormat::Unknown)
                text = reason;
            else if (PathText::pathExtension(path).lowercased() == "pdf") {
                text = PDFText::textOfDocument(*bytes, &reason);
                if (text.isNull())
                    text = reason;
            } else
                text = utf8Text(span);
            auto label = make<Label>();
            label->setNumberOfLines(0);
            label->setFont(Font::named("Monospace", 13));
            label->setText(text);
            m_content = label;
        }
        m_content->setAccessibilityIdentifier("previewContent");
        addSubview(m_content);
        // The content view is new and has no frame until the next layout pass gives it one.
        setNeedsLayout();
    }

protected:
    void layoutSubviews() override
    {
        Rect area = bounds();
        double top = safeAreaInsets().top;
        m_open->setFrame({ { 8, top }, { 70, 44 } });
        m_done->setFrame({ { area.size.width - 78, top }, { 70, 44 } });
        m_title->setFrame({ { 80, top }, { area.size.width - 160, 44 } });
        // The lower bar takes 52 points only when there are several files. With a height of 800, a
        // top inset of 20 and the bar shown, `bottom` is 748, and the content runs from 72 for 668
        // points, ending 8 points above the bar.
        double bottom = m_count->isHidden() ? area.size.height : area.size.height - 52;
        m_previous->setFrame({ { 8, bottom + 4 }, { 44, 44 } });
        m_next->setFrame({ { area.size.width - 52, bottom + 4 }, { 44, 44 } });
        m_count->setFrame({ { 60, bottom + 4 }, { area.size.width - 120, 44 } });
        if (m_content)
            m_content->setFrame({ { 8, top + 52 }, { area.size.width - 16, std::max(0.0, bottom - top - 60) } });
    }

private:
    RefPtr<Button> m_done { make<Button>() };
    RefPtr<Button> m_open { make<Button>() };
    RefPtr<Button> m_previous { make<Button>() };
    RefPtr<Button> m_next { make<Button>() };
    RefPtr<Label> m_title { make<Label>() };
    RefPtr<Label> m_count { make<Label>() };
    RefPtr<View> m_content;
};

KPFilePreviewController::KPFilePreviewController(RefPtr<URL> previewItemURL)
{
    // A null URL leaves the list empty, so `previewItemURL` answers null rather than finding a
    // null entry.
    if (previewItemURL)
        m_previewItemURLs.push_back(std::move(previewItemURL));
}

KPFilePreviewController::KPFilePreviewController(std::vector<RefPtr<URL>> previewItemURLs)
    : m_previewItemURLs(std::move(previewItemURLs))
{
}

RefPtr<URL> KPFilePreviewController::previewItemURL() const
{
    return m_currentIndex < m_previewItemURLs.size() ? m_previewItemURLs[m_currentIndex] : nullptr;
}

void KPFilePreviewController::setCurrentPreviewItemIndex(size_t index)
{
    // An index outside the list is ignored, and so is the current one, which spares reading and
    // decoding the same file again.
    if (index >= m_previewItemURLs.size() || index == m_currentIndex)
        return;
    m_currentIndex = index;
    // The cast holds because `loadView` installs a PreviewView. Before the view is loaded the
    // index alone is enough, as the view's constructor shows the current file.
    if (isViewLoaded())
        static_cast<PreviewView&>(*view()).show(*this);
}

void KPFilePreviewController::showPrevious()
{
    if (m_currentIndex > 0)
        setCurrentPreviewItemIndex(m_currentIndex - 1);
}

void KPFilePreviewController::showNext()
{
    // Needs no check of its own: on the last file, index + 1 equals the size and the setter
    // ignores it.
    setCurrentPreviewItemIndex(m_currentIndex + 1);
}

void KPFilePreviewController::loadView()
{
    setView(make<PreviewView>(*this));
}

void KPFilePreviewController::done()
{
    // Keeps the controller alive until the dismissal has finished, when the presenter may already
    // have let go of it.
    RefPtr<KPFilePreviewController> protect(this);
    dismissViewController(true, [protect] {
        // The callback is moved out of the member first, so it runs from a local even if it sets
        // another one on the controller.
        if (auto completion = std::move(protect->m_onDismiss))
            completion();
    });
}

void KPFilePreviewController::open()
{
    if (RefPtr<URL> shown = previewItemURL())
        KPOrvexSupport::orvexSupport()->openURL(shown.get());
}
