/*
 * Lets key-value code read and assign the clipboard through one object. Getters ask the pasteboard
 * on each call and pack its vectors into new lists; setters filter or convert what they are given
 * and pass the result straight on. Images and text are first taken out of value holders. The item
 * slot is apart from all this: it lives in the wrapper, under its own lock.
 */
#include "engine/KPPasteboardWrapper.h"

#include "image/Image.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "ui/Pasteboard.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPValueHolder.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

// The converting setters take any object, so that checked assignments hand every value to them.
static constexpr const char* anyObject = "@\"NSObject\"";
// The properties without a setter (the pasteboard and the two PNG ones) are read only. Those
// marked with anyObject convert or store whatever arrives, while the others keep the type of their
// setter.
ORVEX_DEFINE_CLASS(KPPasteboardWrapper, b.property<&KPPasteboardWrapper::pasteboard>("pasteboard");
                   b.property<&KPPasteboardWrapper::item, &KPPasteboardWrapper::setItem>("item", anyObject);
                   b.property<&KPPasteboardWrapper::items, &KPPasteboardWrapper::setItems>("items");
                   b.property<&KPPasteboardWrapper::string, &KPPasteboardWrapper::setString>("string", anyObject);
                   b.property<&KPPasteboardWrapper::strings, &KPPasteboardWrapper::setStrings>("strings");
                   b.property<&KPPasteboardWrapper::url, &KPPasteboardWrapper::setURL>("URL");
                   b.property<&KPPasteboardWrapper::urls, &KPPasteboardWrapper::setURLs>("URLs");
                   b.property<&KPPasteboardWrapper::image, &KPPasteboardWrapper::setImage>("image", anyObject);
                   b.property<&KPPasteboardWrapper::images, &KPPasteboardWrapper::setImages>("images", anyObject);
                   b.property<&KPPasteboardWrapper::color, &KPPasteboardWrapper::setColor>("color");
                   b.property<&KPPasteboardWrapper::colors, &KPPasteboardWrapper::setColors>("colors");
                   b.property<&KPPasteboardWrapper::pngImage>("pngImage");
                   b.property<&KPPasteboardWrapper::pngImages>("pngImages"))

namespace {

// The list is new on each call, so adding to it or removing from it does not change the
// pasteboard; a list has to be assigned back for that.
template<typename T> RefPtr<Array> listOf(const std::vector<RefPtr<T>>& objects)
{
    auto list = Array::create();
    for (const auto& object : objects)
        list->append(object);
    return list;
}

// The elements of the list that are of the class.
template<typename T> std::vector<RefPtr<T>> elementsOf(const Array* list)
{
    std::vector<RefPtr<T>> found;
    // A null list counts as an empty one, so assigning null hands the pasteboard an empty vector.
    if (!list)
        return found;
    for (const auto& element : *list) {
        if (auto object = element.asRef<T>())
            found.push_back(object);
    }
    return found;
}

// Assignments hand images over in holders, as variables keep them.
RefPtr<Image> imageOf(const Value& value)
{
    // The holder is opened before the conversion, and one that holds nothing gives null, as does a
    // value from which no image can be made.
    Value loaded = KPValueHolder::value(value);
    return loaded ? UIImageExtended::imageWithValue(loaded) : nullptr;
}

} // namespace

// The pasteboard must not be null: apart from the item slot and the pasteboard getter, the methods
// use it without a check.
KPPasteboardWrapper::KPPasteboardWrapper(RefPtr<Pasteboard> pasteboard) : m_pasteboard(std::move(pasteboard))
{
}

KPPasteboardWrapper::~KPPasteboardWrapper() = default;

RefPtr<KPPasteboardWrapper> KPPasteboardWrapper::wrapperWithPasteboard(RefPtr<Pasteboard> pasteboard)
{
    return make<KPPasteboardWrapper>(std::move(pasteboard));
}

Value KPPasteboardWrapper::item() const
{
    // The lock guards m_item alone. The value is copied out while it is held, so a setItem() on
    // another thread cannot change it halfway through the copy.
    std::lock_guard lock(m_itemLock);
    return m_item;
}

void KPPasteboardWrapper::setItem(Value item)
{
    std::lock_guard lock(m_itemLock);
    m_item = std::move(item);
}

RefPtr<Array> KPPasteboardWrapper::items() const
{
    return listOf(m_pasteboard->items());
}

void KPPasteboardWrapper::setItems(RefPtr<Array> items)
{
    // Elements that are not dictionaries are left out without notice, so the pasteboard may get
    // fewer items than the list had.
    m_pasteboard->setItems(elementsOf<Dictionary>(items.get()));
}

String KPPasteboardWrapper::string() const
{
    return m_pasteboard->string();
}

void KPPasteboardWrapper::setString(const Value& value)
{
    Value loaded = KPValueHolder::value(value);
    // A null value, or a holder with nothing in it, is passed on as a null string rather than as
    // the description of null.
    m_pasteboard->setString(loaded ? loaded.description() : String());
}

RefPtr<Array> KPPasteboardWrapper::strings() const
{
    auto list = Array::create();
    for (const auto& text : m_pasteboard->strings())
        list->append(text);
    return list;
}

void KPPasteboardWrapper::setStrings(RefPtr<Array> strings)
{
    std::vector<String> texts;
    if (strings) {
        for (const auto& element : *strings) {
            // Unlike setString(), this converts nothing: elements that are not strings are
            // dropped, and holders are not opened.
            if (element.isString())
                texts.push_back(element.string());
        }
    }
    m_pasteboard->setStrings(texts);
}

RefPtr<URL> KPPasteboardWrapper::url() const
{
    return m_pasteboard->url();
}

void KPPasteboardWrapper::setURL(RefPtr<URL> url)
{
    m_pasteboard->setURL(url);
}

RefPtr<Array> KPPasteboardWrapper::urls() const
{
    return listOf(m_pasteboard->urls());
}

void KPPasteboardWrapper::setURLs(RefPtr<Array> urls)
{
    // As with items, elements of another class are dropped; a string that spells a URL is not
    // turned into one.
    m_pasteboard->setURLs(elementsOf<URL>(urls.get()));
}

RefPtr<Image> KPPasteboardWrapper::image() const
{
    return m_pasteboard->image();
}

void KPPasteboardWrapper::setImage(const Value& value)
{
    auto* list = value.asArray();
    // An empty list becomes a null value and so a null image, which also avoids asking it for a
    // first element. The list check looks at the value as given, before imageOf() opens a holder.
    m_pasteboard->setImage(imageOf(list ? (list->isEmpty() ? Value() : list->first()) : value));
}

RefPtr<Array> KPPasteboardWrapper::images() const
{
    return listOf(m_pasteboard->images());
}

void KPPasteboardWrapper::setImages(const Value& value)
{
    std::vector<RefPtr<Image>> images;
    auto add = [&images](const Value& element) {
        // The null check keeps the vector free of null images. A list of three elements with one
        // that makes no image gives two, in their order.
        if (auto image = imageOf(element))
            images.push_back(image);
    };
    if (auto* list = value.asArray()) {
        for (const auto& element : *list)
            add(element);
    } else {
        add(value);
    }
    m_pasteboard->setImages(images);
}

RefPtr<Color> KPPasteboardWrapper::color() const
{
    return m_pasteboard->color();
}

void KPPasteboardWrapper::setColor(RefPtr<Color> color)
{
    m_pasteboard->setColor(color);
}

RefPtr<Array> KPPasteboardWrapper::colors() const
{
    return listOf(m_pasteboard->colors());
}

void KPPasteboardWrapper::setColors(RefPtr<Array> colors)
{
    // A null list, or one without colors, sets an empty vector.
    m_pasteboard->setColors(elementsOf<Color>(colors.get()));
}

RefPtr<KPImageValueHolder> KPPasteboardWrapper::pngImage() const
{
    // The image is fetched once, so that the check and the holder are about the same image even if
    // the clipboard changes meanwhile.
    auto image = m_pasteboard->image();
    return image ? KPImageValueHolder::holderWithImage(image, 1) : nullptr;
}

RefPtr<Array> KPPasteboardWrapper::pngImages() const
{
    // Without images the result is an empty list, not null as for pngImage().
    auto list = Array::create();
    for (const auto& image : m_pasteboard->images())
        list->append(KPImageValueHolder::holderWithImage(image, 1));
    return list;
}

String KPPasteboardWrapper::description() const
{
    // Read anew on each call, so the text of the wrapper changes along with the clipboard.
    return string();
}
