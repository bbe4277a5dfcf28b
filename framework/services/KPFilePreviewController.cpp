#include "services/KPFilePreviewController.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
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
    auto units = UTF8::decodeStrict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return units ? String(std::move(*units)) : String();
}

} // namespace

// A bar with Open and Done over the file's image or text.
class KPFilePreviewController::PreviewView final : public View {
public:
    explicit PreviewView(KPFilePreviewController& owner)
    {
        setBackgroundColor(SystemColors::white());
        m_done->setTitle("Done");
        m_done->setAccessibilityIdentifier("done");
        m_done->addTarget([&owner](Control&) { owner.done(); }, ControlEvent::TouchUpInside);
        m_open->setTitle("Open");
        m_open->setAccessibilityIdentifier("open");
        m_open->addTarget([&owner](Control&) { owner.open(); }, ControlEvent::TouchUpInside);
        m_title->setTextAlignment(TextAlignment::Center);
        addSubview(m_done);
        addSubview(m_open);
        addSubview(m_title);

        RefPtr<URL> url = owner.previewItemURL();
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
    }

protected:
    void layoutSubviews() override
    {
        Rect area = bounds();
        double top = safeAreaInsets().top;
        m_open->setFrame({ { 8, top }, { 70, 44 } });
        m_done->setFrame({ { area.size.width - 78, top }, { 70, 44 } });
        m_title->setFrame({ { 80, top }, { area.size.width - 160, 44 } });
        if (m_content)
            m_content->setFrame({ { 8, top + 52 }, { area.size.width - 16, area.size.height - top - 60 } });
    }

private:
    RefPtr<Button> m_done { make<Button>() };
    RefPtr<Button> m_open { make<Button>() };
    RefPtr<Label> m_title { make<Label>() };
    RefPtr<View> m_content;
};

KPFilePreviewController::KPFilePreviewController(RefPtr<URL> previewItemURL)
    : m_previewItemURL(std::move(previewItemURL))
{
}

void KPFilePreviewController::loadView()
{
    setView(make<PreviewView>(*this));
}

void KPFilePreviewController::done()
{
    RefPtr<KPFilePreviewController> protect(this);
    dismissViewController(true, [protect] {
        if (auto completion = std::move(protect->m_onDismiss))
            completion();
    });
}

void KPFilePreviewController::open()
{
    if (m_previewItemURL)
        KPOrvexSupport::orvexSupport()->openURL(m_previewItemURL.get());
}
