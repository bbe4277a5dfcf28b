#pragma once

#include "runtime/Value.h"
#include <mutex>

namespace Orvex {
class Array;
class Color;
class Image;
class Pasteboard;
class URL;
} // namespace Orvex

class KPImageValueHolder;

// The clipboard as a value: each key-value property reads or writes the pasteboard at once, so the
// wrapper never holds a stale copy. Its text is the pasteboard's text, so the clipboard expands as that.
// Writes by key convert first: "image" takes the first element of a list, then whatever can be made into
// an image; "images" makes an image of each element of a list (or of a single value) and drops those
// that make none; "string" takes the value's description.
class KPPasteboardWrapper final : public Orvex::Object {
    ORVEX_OBJECT(KPPasteboardWrapper, Orvex::Object)
public:
    explicit KPPasteboardWrapper(Orvex::RefPtr<Orvex::Pasteboard>);
    ~KPPasteboardWrapper() override;
    static Orvex::RefPtr<KPPasteboardWrapper> wrapperWithPasteboard(Orvex::RefPtr<Orvex::Pasteboard>);

    const Orvex::RefPtr<Orvex::Pasteboard>& pasteboard() const { return m_pasteboard; }
    // A free slot for one object; the wrapper itself never uses it.
    Orvex::Value item() const;
    void setItem(Orvex::Value);

    // Maps from type identifier to data, one per pasteboard item.
    Orvex::RefPtr<Orvex::Array> items() const;
    void setItems(Orvex::RefPtr<Orvex::Array>);
    Orvex::String string() const;
    void setString(const Orvex::Value&);
    Orvex::RefPtr<Orvex::Array> strings() const;
    void setStrings(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::URL> url() const;
    void setURL(Orvex::RefPtr<Orvex::URL>);
    Orvex::RefPtr<Orvex::Array> urls() const;
    void setURLs(Orvex::RefPtr<Orvex::Array>);
    Orvex::RefPtr<Orvex::Image> image() const;
    void setImage(const Orvex::Value&);
    Orvex::RefPtr<Orvex::Array> images() const;
    void setImages(const Orvex::Value&);
    Orvex::RefPtr<Orvex::Color> color() const;
    void setColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Array> colors() const;
    void setColors(Orvex::RefPtr<Orvex::Array>);
    // The pasteboard's image as a PNG image holder; null without an image.
    Orvex::RefPtr<KPImageValueHolder> pngImage() const;
    Orvex::RefPtr<Orvex::Array> pngImages() const;

    Orvex::String description() const override;

private:
    Orvex::RefPtr<Orvex::Pasteboard> m_pasteboard;
    mutable std::mutex m_itemLock;
    Orvex::Value m_item;
};
