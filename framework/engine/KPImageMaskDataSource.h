#pragma once

#include "engine/KPVariableTypeResolver.h"
#include "model/KPLikeDictionary.h"
#include "runtime/Color.h"

class KPImageValueHolder;

// The provider behind "s:imageMasks": a map whose keys describe a mask and whose values are made when
// read. A key such as "width:100;height:50;placement:half-right" (any letter case) gives a PNG image of
// that size, opaque except for a clear rectangle; width and height are 1024 when missing, zero or not a
// number. Nothing can be stored in it and it is never saved.
class KPImageMaskDataSource final : public Orvex::Object, public KPVariableTypeResolver, public KPLikeDictionary {
    ORVEX_OBJECT(KPImageMaskDataSource, Orvex::Object)
public:
    KPImageMaskDataSource() = default;

    // The mask of the key's description; null when no image of that size can be made.
    Orvex::RefPtr<KPImageValueHolder> objectForKeyedSubscript(const Orvex::Value& key) const;
    // The clear rectangle of a placement "kind-side-vertical" ("quarter", "center", "center" when left
    // out): "half" with "left", "right", "top" or "bottom" gives that half; "quarter" a rectangle of half
    // the width and height placed by side and vertical part; any other kind the whole image.
    static Orvex::Rect maskRect(Orvex::Size, const Orvex::String& placement);
    size_t count() const { return 0; }

    // A key beginning with "@" reads the provider's own properties ("@count"); any other key is a mask.
    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String&) override { }

    // None for a name; a map of images for the provider itself.
    Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String&) const override;
    Orvex::RefPtr<KPVariableClass> variableType() const override;
};
