#pragma once

#include "runtime/Color.h"
#include "ui/MapView.h"
#include "ui/ViewController.h"
#include "web/WebView.h"

namespace Orvex {
class Dictionary;
}

// Draws the content of a successful intent answer: the user info's "content" by its "contentType"
// (IntentResponseKeys.h) in one content view, and answers the size it wants within the largest size the
// host allows (W × H): an image is W wide and as high as it is at that width, up to H (a glance tile
// arrives in pixels, so its dimensions count at the main screen's scale); a text is W wide and as high as
// its lines within W − 16 plus 16, with a margin of 8; a page, a link and a map are W × W. Pages are
// drawn by the web engine, loaded at the first page answer. A map moves to the answer's place within
// half a second, and its pin drops onto the place once the map is there.
class IntentViewController final : public Orvex::ViewController
    , public Orvex::WebViewNavigationDelegate
    , public Orvex::MapViewDelegate {
    ORVEX_OBJECT(IntentViewController, Orvex::ViewController)
public:
    enum class Kind : uint8_t { None, GlanceImage, Image, Text, HTMLText, WebPage, Map };

    IntentViewController() = default;
    IntentViewController(Orvex::Size maximumSize);
    ~IntentViewController() override;

    // Answers whether there was content; without it nothing is drawn and the desired size is zero.
    bool configure(const Orvex::Dictionary& userInfo);

    Kind kind() const { return m_kind; }
    Orvex::Size desiredSize() const { return m_desiredSize; }
    double inset() const { return m_inset; }
    Orvex::View* contentView() const { return m_contentView.get(); }
    static const char* kindName(Kind);

    // The controller's view takes the desired size; at each layout of the view the content view takes
    // its bounds inset by `inset`, whatever size the host gives it.
    void layoutContent();

    // A page answer whose page has neither been drawn nor failed yet.
    bool isLoadingPage() const;
    // Why the page answer shows no page; null while it loads or once it is drawn.
    const Orvex::String& pageFailure() const { return m_pageFailure; }

    void didFailNavigation(Orvex::WebView&, const Orvex::WebViewError&) override;
    // The answer's place gets a pin that drops into place and shows its callout on a tap; the device's
    // own place keeps the map's mark.
    Orvex::RefPtr<Orvex::MapPinAnnotationView> viewForAnnotation(Orvex::MapView&, const Orvex::MapAnnotation&) override;

protected:
    void loadView() override;

private:
    void configureForImageView(const Orvex::String& base64, bool isGlance);
    void configureForTextView(const Orvex::String&);
    void configureForPage(const Orvex::String&, Kind);
    void configureForMapView(double latitude, double longitude);
    void show(Orvex::RefPtr<Orvex::View>);

    Orvex::Size m_maximumSize;
    Kind m_kind { Kind::None };
    Orvex::Size m_desiredSize;
    double m_inset { 0 };
    Orvex::RefPtr<Orvex::View> m_contentView;
    Orvex::RefPtr<Orvex::WebView> m_webView;
    Orvex::RefPtr<Orvex::MapView> m_mapView;
    Orvex::String m_pageFailure;
};
