#pragma once

#include "utilities/KPResourceValueHolder.h"

class KPURL;
namespace Orvex {
class URL;
}

// A link with a display name, of the URL type. Its value is the named link (`KPURL`) itself. Stored
// with its name, type and link ("value").
class KPURLValueHolder final : public KPResourceValueHolder {
    ORVEX_OBJECT(KPURLValueHolder, KPResourceValueHolder)
public:
    KPURLValueHolder() = default;
    KPURLValueHolder(const Orvex::URL&, Orvex::String name);
    static Orvex::RefPtr<KPURLValueHolder> holderWithUrl(const Orvex::URL&, const Orvex::String& name);

    Orvex::RefPtr<KPURL> url() const;
    // The absolute text of the link.
    Orvex::String description() const override;

    // The last path component of the name.
    Orvex::String activitySubject() const override;
    Orvex::Value activityPlaceholderItem() const override;
    // A plain link of the absolute text.
    Orvex::Value activityItem() const override;

    // The value is always a named link: a URL or a text naming one becomes a `KPURL` with the holder's
    // name; anything else clears it.
    void setValue(Orvex::Value) override;
    void setName(Orvex::String) override;
};
