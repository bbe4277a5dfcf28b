/*
 * Turns one answer's user info into a single content view and a desired size. The content type
 * picks a branch, and each branch sets its kind, size and inset before show() puts its view in
 * place, because the layout reads them. That layout runs in IntentAnswerView, which asks the
 * controller back for the content view and the inset. A page finishes later: its state is read
 * from the web view's image and from m_pageFailure, which the navigation callback fills.
 */
#include "IntentViewController.h"

#include "../common/IntentResponseKeys.h"
#include "crypto/Base64.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/MapView.h"
#include "ui/ViewAnimation.h"
#include <algorithm>

using namespace Orvex;
namespace Keys = IntentResponseKeys;

ORVEX_DEFINE_CLASS(IntentViewController)

namespace {

constexpr double answerTextInset = 8;
constexpr double answerMapRegionMeters = 500;
constexpr double answerMapRegionSeconds = 0.5;
constexpr const char* answerPinReuseIdentifier = "location";

// The controller's view: its content view fills it within the controller's inset.
class IntentAnswerView final : public View {
    ORVEX_OBJECT(IntentAnswerView, View)
public:
    IntentAnswerView() = default;
    explicit IntentAnswerView(IntentViewController& controller)
        : m_controller(RefPtr<IntentViewController>(&controller))
    {
    }

    void layoutSubviews() override
    {
        View::layoutSubviews();
        // Null once the controller is gone; without a controller or a content view there is
        // nothing to place.
        RefPtr<IntentViewController> controller = m_controller.strongRef();
        View* content = controller ? controller->contentView() : nullptr;
        if (!content)
            return;
        double inset = controller->inset();
        // With an inset of 8, a view of 350 × 100 gives the content 334 × 84 at (8, 8). A view
        // smaller than twice the inset gives a zero size, not a negative one.
        Size size = bounds().size;
        content->setFrame(
            { inset, inset, std::max(0.0, size.width - 2 * inset), std::max(0.0, size.height - 2 * inset) });
    }

private:
    // Weak because the controller keeps this view through setView(); a strong reference back would
    // tie the two into a cycle.
    WeakPtr<IntentViewController> m_controller;
};

} // namespace

ORVEX_DEFINE_CLASS(IntentAnswerView)

IntentViewController::IntentViewController(Size maximumSize)
    : m_maximumSize(maximumSize)
{
}

IntentViewController::~IntentViewController()
{
    // Both views were given this controller as their delegate and may be held elsewhere, for
    // instance by the view tree. They are detached here so that no later callback reaches a
    // destroyed controller.
    if (m_webView)
        m_webView->setNavigationDelegate(nullptr);
    if (m_mapView)
        m_mapView->setDelegate(nullptr);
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

// True tells only that content was present: an unknown type, or a place with fewer than two
// elements, also returns true but leaves the kind at None and draws nothing.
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
        // Content that is not a string, such as a number, is shown by its description.
        configureForTextView(content.isString() ? content.string() : content.description());
        break;
    case Keys::HTMLText:
        configureForPage(content.string(), Kind::HTMLText);
        break;
    case Keys::WebPage:
        configureForPage(content.string(), Kind::WebPage);
        break;
    case Keys::Map: {
        // Latitude comes first, then longitude, the order in which IntentContent writes a place.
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
    // Stored before the layout, since IntentAnswerView finds the content through contentView().
    // Callers must have set m_desiredSize and m_inset by now.
    m_contentView = std::move(content);
    view()->addSubview(m_contentView);
    layoutContent();
}

void IntentViewController::loadView()
{
    setView(make<IntentAnswerView>(*this));
}

void IntentViewController::layoutContent()
{
    view()->setFrame({ 0, 0, m_desiredSize.width, m_desiredSize.height });
    // Asked for explicitly, so that new content is placed at once even if the frame set above
    // equals the old one.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void IntentViewController::configureForImageView(const String& base64, bool isGlance)
{
    m_kind = isGlance ? Kind::GlanceImage : Kind::Image;
    // Text that is not Base64, or bytes that are no image, end in an empty image view with the
    // full width and a height of 0.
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
        // With a width limit of 350, an image of 700 × 400 gets the height 400 × 350 / 700 = 200.
        // One of 100 × 80 is not enlarged and keeps 80. A glance tile of 700 × 400 pixels at scale
        // 2 is 350 × 200 points and needs no shrinking.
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
    m_inset = answerTextInset;
    auto label = make<Label>();
    label->setText(text);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    Size fitting = label->sizeThatFits({ m_maximumSize.width - 2 * answerTextInset, m_maximumSize.height - 2 * answerTextInset });
    m_desiredSize = { m_maximumSize.width, fitting.height + 2 * answerTextInset };
    show(label);
}

void IntentViewController::configureForPage(const String& text, Kind kind)
{
    m_kind = kind;
    m_desiredSize = { m_maximumSize.width, m_maximumSize.width };
    m_webView = make<WebView>(Rect { { 0, 0 }, m_desiredSize });
    m_webView->setNavigationDelegate(this);
    show(m_webView);
    String reason;
    // The view is already shown and sized here, so a missing engine or a bad link still reports
    // the page's square size, with the reason in pageFailure().
    if (!WebView::canShowPages(&reason)) {
        m_pageFailure = reason;
        return;
    }
    if (kind == Kind::HTMLText) {
        m_webView->loadHTMLString(text, nullptr);
        return;
    }
    RefPtr<URL> url = text.isNull() ? nullptr : URL::create(text);
    if (!url) {
        m_pageFailure = format("The link '%@' cannot be opened.", { text });
        return;
    }
    m_webView->loadRequest(*url);
}

bool IntentViewController::isLoadingPage() const
{
    // Loading ends with an image or with a failure, whichever comes first; callers that wait on
    // this have to set their own time limit.
    return m_webView && m_pageFailure.isNull() && !m_webView->pageImage();
}

void IntentViewController::didFailNavigation(WebView&, const WebViewError& error)
{
    // A cancelled navigation is no failure, so the page still counts as loading after it. An error
    // without a description gets a fixed text, because a null m_pageFailure means that nothing
    // failed.
    if (error.code != WebViewError::cancelledCode)
        m_pageFailure = error.localizedDescription.isNull() ? String("The page did not load.") : error.localizedDescription;
}

void IntentViewController::configureForMapView(double latitude, double longitude)
{
    m_kind = Kind::Map;
    auto map = make<MapView>();
    // Set before the annotation is added, so that the map can already ask viewForAnnotation() for
    // the pin.
    map->setDelegate(this);
    m_mapView = map;
    m_desiredSize = { m_maximumSize.width, m_maximumSize.width };
    show(map);
    GeoCoordinate point { latitude, longitude };
    map->addAnnotation({ point, String() });
    // A point the map cannot centre on leaves its default region.
    ViewAnimation::animate(answerMapRegionSeconds, [&] {
        // Caught inside the block, so that the exception does not pass through animate(); the map
        // stays shown with its pin.
        try {
            map->setRegion(point, answerMapRegionMeters, answerMapRegionMeters, true);
        } catch (const Exception& exception) {
            Log::exception(exception);
        }
    });
}

RefPtr<MapPinAnnotationView> IntentViewController::viewForAnnotation(MapView& map, const MapAnnotation& annotation)
{
    if (annotation.isUserLocation)
        return nullptr;
    // Drop and callout are set once, when a pin is made. The annotation is set each time, since a
    // reused pin may still carry an earlier one.
    RefPtr<MapPinAnnotationView> pin = map.dequeueReusableAnnotationView(answerPinReuseIdentifier);
    if (!pin) {
        pin = make<MapPinAnnotationView>(String(answerPinReuseIdentifier));
        pin->setAnimatesDrop(true);
        pin->setCanShowCallout(true);
    }
    pin->setAnnotation(annotation);
    return pin;
}
