// Registers the image operations that expressions reach by name on an image value ("$(photo.width)")
// as read-only properties of the runtime class UIImage, when the library is loaded.

#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace {

Value wrap(double number)
{
    return Value(number);
}
Value wrap(const String& text)
{
    return text.isNull() ? Value() : Value(text);
}
template<typename T> Value wrap(RefPtr<T> object)
{
    return Value(std::move(object));
}

template<auto Operation> Value getter(const Value& self)
{
    Image* image = self.as<Image>();
    if (!image)
        return {};
    return wrap(Operation(*image));
}

template<auto Operation> void add(const char* name, const char* encoding)
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = &getter<Operation>;
    Image::staticClass().addProperty(std::move(property));
}

struct Registrar {
    Registrar()
    {
        using namespace UIImageExtended;
        add<width>("width", "@\"NSNumber\"");
        add<height>("height", "@\"NSNumber\"");
        add<asBase64EncodedString>("asBase64EncodedString", "@\"NSString\"");
        add<static_cast<RefPtr<Dictionary> (*)(const Image&)>(metadata)>("metadata", "@\"NSDictionary\"");
        add<averageColor>("averageColor", "@\"UIColor\"");
    }
};

const Registrar registrar;

} // namespace
