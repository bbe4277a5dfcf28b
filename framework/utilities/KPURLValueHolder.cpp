/*
 * Keeps a link whose display name follows the holder's name. Each value set goes through
 * namedLink, which builds a new KPURL, so the caller's own URL is never renamed. A new name for
 * the holder replaces the link in the same way, and sharing hands out a plain URL instead.
 */
#include "utilities/KPURLValueHolder.h"

#include "fs/PathText.h"
#include "runtime/ClassBuilder.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPURL.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPURLValueHolder, b.property<&KPURLValueHolder::url>("url"))

namespace {

// Null for a value that is neither a URL nor a text, and for a text that does not parse. The link
// is built from the absolute text, so a relative URL is resolved here.
RefPtr<KPURL> namedLink(const Value& value, const String& name)
{
    RefPtr<KPURL> link;
    if (auto* url = value.as<URL>())
        link = KPURL::create(url->absoluteString());
    else if (value.isString())
        link = KPURL::create(value.string());
    if (link)
        link->setName(name);
    return link;
}

} // namespace

KPURLValueHolder::KPURLValueHolder(const URL& url, String name) : KPResourceValueHolder(std::move(name), kUTTypeURL)
{
    // The base constructor has already set the name, which setValue reads for the link. The cast
    // only satisfies the pointer type: the URL is read, not changed.
    setValue(Value(RefPtr<URL>(const_cast<URL*>(&url))));
}

RefPtr<KPURLValueHolder> KPURLValueHolder::holderWithUrl(const URL& url, const String& name)
{
    return make<KPURLValueHolder>(url, name);
}

RefPtr<KPURL> KPURLValueHolder::url() const
{
    // The new reference is taken while the temporary value still holds the link, so it outlives a
    // change of value.
    return RefPtr<KPURL>(value().as<KPURL>());
}

String KPURLValueHolder::description() const
{
    RefPtr<KPURL> link = url();
    return link ? link->absoluteString() : String();
}

String KPURLValueHolder::activitySubject() const
{
    return PathText::lastPathComponent(name());
}

Value KPURLValueHolder::activityPlaceholderItem() const
{
    return activitySubject();
}

Value KPURLValueHolder::activityItem() const
{
    RefPtr<KPURL> link = url();
    return link ? Value(URL::create(link->absoluteString())) : Value();
}

void KPURLValueHolder::setValue(Value value)
{
    KPResourceValueHolder::setValue(Value(namedLink(value, name())));
}

void KPURLValueHolder::setName(String name)
{
    KPResourceValueHolder::setName(name);
    // The link is handed out, so a new name makes a new link rather than renaming a shared one.
    if (Value held = value())
        KPResourceValueHolder::setValue(Value(namedLink(held, name)));
}
