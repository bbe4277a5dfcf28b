#pragma once

#include "runtime/Object.h"

namespace Orvex {
class Image;
class URL;
} // namespace Orvex

// The image lookup asked before a link's image is downloaded. It answers only the icons of the weather
// service, which ship with the framework ("App Data/Weather Icons"), and keeps nothing else. The
// service's icon host is the setting `$ORVEX_WEATHER_ICON_HOST`; without it no link is a weather icon.
class KPImageCache final : public Orvex::Object {
    ORVEX_OBJECT(KPImageCache, Orvex::Object)
public:
    // The process's one image cache, made on first use.
    static Orvex::RefPtr<KPImageCache> imageCache();

    // The shipped icon for a weather icon link, else null.
    Orvex::RefPtr<Orvex::Image> getCachedImageForURL(const Orvex::URL&) const;
    // Keeps nothing: downloaded images are not cached.
    void cacheImageForURL(const Orvex::URL&, const Orvex::Image*) { }

    // Whether the link's host is the weather service's icon host.
    static bool isWeatherIcon(const Orvex::URL&);
    // The shipped icon named like the link's last path component, or null.
    static Orvex::RefPtr<Orvex::Image> weatherIconForURL(const Orvex::URL&);
    static Orvex::String weatherIconsFolder();
};
