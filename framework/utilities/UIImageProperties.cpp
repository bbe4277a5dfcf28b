// Registers the image operations that expressions reach by name on an image value ("$(photo.width)")
// as read-only properties of the runtime class UIImage, added when the class is first declared.

#include "utilities/UIImageExtended.h"

using namespace Orvex;

namespace {

Value wrapImageResult(double number)
{
    return Value(number);
}
Value wrapImageResult(const String& text)
{
    return text.isNull() ? Value() : Value(text);
}
template<typename T> Value wrapImageResult(RefPtr<T> object)
{
    return Value(std::move(object));
}

template<auto Operation> Value imageOperationGetter(const Value& self)
{
    Image* image = self.as<Image>();
    if (!image)
        return {};
    return wrapImageResult(Operation(*image));
}

template<auto Operation> void addImageProperty(const char* name, const char* encoding)
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = &imageOperationGetter<Operation>;
    Image::staticClass().addProperty(std::move(property));
}

const bool s_registeredUIImageProperties = ClassInfo::addCategory(&Image::staticClass, [](ClassInfo&) {
    using namespace UIImageExtended;
    addImageProperty<width>("width", "@\"NSNumber\"");
    addImageProperty<height>("height", "@\"NSNumber\"");
    addImageProperty<asBase64EncodedString>("asBase64EncodedString", "@\"NSString\"");
    addImageProperty<static_cast<RefPtr<Dictionary> (*)(const Image&)>(metadata)>("metadata", "@\"NSDictionary\"");
    addImageProperty<averageColor>("averageColor", "@\"UIColor\"");
});

} // namespace
