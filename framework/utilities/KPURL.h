#pragma once

#include "net/URL.h"

// A URL with a display name, such as the page a web view ends on, named by its title. Everything but
// the name is the URL's own: it compares, prints and is stored as the plain URL, without the name.
class KPURL final : public Orvex::URL {
    ORVEX_OBJECT(KPURL, Orvex::URL)
public:
    // Null when the text is no URL, as for the platform's URLs.
    static Orvex::RefPtr<KPURL> create(const Orvex::String& text);
    static Orvex::RefPtr<KPURL> create(const Orvex::URL&);

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }

    KPURL(Orvex::String relativeString, Orvex::RefPtr<Orvex::URL> base, std::unique_ptr<Orvex::URLParts>);

private:
    Orvex::String m_name;
};
