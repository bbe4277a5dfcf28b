#include "IntentViewController.h"

#include "../common/IntentResponseKeys.h"
#include "crypto/Base64.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MapView.h"
#include <algorithm>

using namespace Orvex;
namespace Keys = IntentResponseKeys;

ORVEX_DEFINE_CLASS(IntentViewController)

namespace {

constexpr double textInset = 8;
constexpr double mapRegionMeters = 500;

} // namespace

IntentViewController::IntentViewController(Size maximumSize)
    : m_maximumSize(maximumSize)
{
}

const char* IntentViewController::kindName(Kind kind)
{
    switch (kind) {
    case Kind::GlanceImage:
        return "glance";
    case Kind::Image:
        return "image";
    case Kind::Text:
        return "text";
    case Kind::HTMLText:
        return "html";
    case Kind::WebPage:
        return "web";
    case Kind::Map:
        return "map";
    case Kind::None:
        break;
    }
    return "none";
}

bool IntentViewController::configure(const Dictionary& userInfo)
{
    Value content = userInfo.get(Keys::content);
    if (content.isNil())
        return false;
    Value type = userInfo.get(Keys::contentType);
    switch (type.isNil() ? 0 : type.longLongValue()) {
    case Keys::GlanceImage:
        configureForImageView(content.string(), true);
        break;
    case Keys::Image:
        configureForImageView(content.string(), false);
        break;
    case Keys::Text:
        configureForTextView(content.isString() ? content.string() : content.description());
        break;
    case Keys::HTMLText:
        configureForPage(content.string(), Kind::HTMLText);
        break;
    case Keys::WebPage:
        configureForPage(content.string(), Kind::WebPage);
        break;
    case Keys::Map: {
        auto* point = content.as<Array>();
        if (point && point->count() >= 2)
            configureForMapView(point->at(0).doubleValue(), point->at(1).doubleValue());
        break;
    }
    default:
        break;
    }
    return true;
}

void IntentViewController::show(RefPtr<View> content)
{
    m_contentView = std::move(content);
    view()->addSubview(m_contentView);
    layoutContent();
}

void IntentViewController::layoutContent()
{
    view()->setFrame({ 0, 0, m_desiredSize.width, m_desiredSize.height });
    if (m_contentView) {
        m_contentView->setFrame({ m_inset, m_inset, std::max(0.0, m_desiredSize.width - 2 * m_inset),
            std::max(0.0, m_desiredSize.height - 2 * m_inset) });
    }
}

void IntentViewController::configureForImageView(const String& base64, bool isGlance)
{
    m_kind = isGlance ? Kind::GlanceImage : Kind::Image;
    auto bytes = base64.isNull() ? std::nullopt : Base64::decode(std::string_view(base64.utf8()));
    RefPtr<Image> image = bytes ? ImageCodec::decode(*bytes) : nullptr;
    auto imageView = make<ImageView>();
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    imageView->setImage(image);
    double width = m_maximumSize.width;
    double height = 0;
    if (image) {
        Size size { double(image->pixelWidth()), double(image->pixelHeight()) };
        // The tile was drawn at the screen's scale: its pixels are that many times its points.
        if (isGlance)
            size = { size.width / Screen::mainScale(), size.height / Screen::mainScale() };
        height = size.height;
        if (size.width > width && size.width > 0)
            height = size.height * width / size.width;
        height = std::min(height, m_maximumSize.height);
    }
    m_desiredSize = { width, height };
    show(imageView);
}

void IntentViewController::configureForTextView(const String& text)
{
    m_kind = Kind::Text;
    m_inset = textInset;
    auto label = make<Label>();
    label->setText(text);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    Size fitting = label->sizeThatFits({ m_maximumSize.width - 2 * textInset, m_maximumSize.height - 2 * textInset });
    m_desiredSize = { m_maximumSize.width, fitting.height + 2 * textInset };
    show(label);
}

// No web engine is loaded here: the page's HTML or link is shown as its text, in the square the page
// would take.
void IntentViewController::configureForPage(const String& text, Kind kind)
{
    m_kind = kind;
    auto label = make<Label>();
    label->setText(text);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharWrap);
    m_desiredSize = { m_maximumSize.width, m_maximumSize.width };
    show(label);
}

void IntentViewController::configureForMapView(double latitude, double longitude)
{
    m_kind = Kind::Map;
    auto map = make<MapView>();
    map->addAnnotation({ { latitude, longitude }, String() });
    map->setRegion({ latitude, longitude }, mapRegionMeters, mapRegionMeters, true);
    m_desiredSize = { m_maximumSize.width, m_maximumSize.width };
    show(map);
}
