/*
 * Keeps the record of an icon, finds its image and display name on first demand, and writes,
 * copies and compares it. One mutex guards the fields. A thread cannot lock a std::mutex it
 * already holds, so the image load and the class-name lookup, which may come back to the
 * accessors, run without it. setFileName empties both caches, so on a new icon it has to come
 * before setIcon or setDisplayName. Here equality rests on the runtime class and the file name,
 * and the hash on the file name.
 */
#include "model/KPActionIcon.h"

#include "fs/PathText.h"
#include "image/Image.h"
#include "model/KPActionIconHolder.h"
#include "model/KPActionIconLoader.h"
#include "model/KPIconDataSource.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionIcon, b.property<&KPActionIcon::icon, &KPActionIcon::setIcon>("icon");
                   b.property<&KPActionIcon::displayName, &KPActionIcon::setDisplayName>("displayName");
                   b.property<&KPActionIcon::fileName, &KPActionIcon::setFileName>("fileName");
                   b.property<&KPActionIcon::type, &KPActionIcon::setType>("type");
                   b.property<&KPActionIcon::backgroundColor, &KPActionIcon::setBackgroundColor>("backgroundColor");
                   b.property<&KPActionIcon::foregroundColor, &KPActionIcon::setForegroundColor>("foregroundColor");
                   b.conforms(KPSerializableProtocols::serializable))

namespace {

// The constant is there to make the lambda run while static objects are initialised; its value
// carries no information.
const bool s_registeredProtocols = [] {
    Protocols::registerProtocol(KPActionIconLoader::protocolName);
    Protocols::registerProtocol(KPActionIconHolder::protocolName);
    return true;
}();

// Each blank-separated word with its first letter in upper case and the rest in lower case.
String capitalized(const String& text)
{
    String result = String::empty();
    bool first = true;
    for (const auto& word : text.split(" ")) {
        if (!first)
            result = result + " ";
        first = false;
        // An empty word adds only the blank before it, and substring is not asked for a first
        // letter that does not exist. "my ICON" becomes "My Icon".
        if (!word.isEmpty())
            result = result + word.substring(0, 1).uppercased() + word.substring(1).lowercased();
    }
    return result;
}

} // namespace

RefPtr<Image> KPActionIcon::icon() const
{
    // Copies taken under the lock let the load run without it. The reference in loader keeps that
    // object alive even if setActionIconLoader replaces it meanwhile.
    RefPtr<Object> loader;
    String fileName;
    KPActionIconType type;
    {
        std::lock_guard guard(m_lock);
        if (m_icon)
            return m_icon;
        loader = m_actionIconLoader;
        fileName = m_fileName;
        type = m_type;
    }
    RefPtr<Image> image;
    // A loader may call fileName() or type() on this icon, and both take m_lock, so the lock must
    // be free here. Two threads may therefore load the same image at once. When a loader is set
    // and returns null, the icon store is not asked.
    if (auto* iconLoader = dynamic_cast<KPActionIconLoader*>(loader.get()))
        image = iconLoader->loadIcon(*this);
    else
        image = KPIconDataSource::iconWithName(fileName, type);
    if (!image)
        return nullptr;
    // The hook's result goes to the caller as well as into the cache, so a derived class's change
    // shows from the first call on.
    image = imageToCache(std::move(image));
    std::lock_guard guard(m_lock);
    // A name set while the image was loading keeps its own, empty cache.
    if (m_fileName == fileName)
        m_icon = image;
    return image;
}

void KPActionIcon::setIcon(RefPtr<Image> icon)
{
    std::lock_guard guard(m_lock);
    m_icon = std::move(icon);
}

String KPActionIcon::displayName() const
{
    std::lock_guard guard(m_lock);
    // One field holds either a name given to setDisplayName or one derived earlier; null means
    // neither.
    if (!m_displayName.isNull())
        return m_displayName;
    if (m_fileName.isNull())
        return {};
    String name = PathText::deletingPathExtension(PathText::lastPathComponent(m_fileName));
    // "icons/12-my-house.png" gives "12-my-house", which splits into "12", "my" and "house". The
    // first piece is dropped and the rest join as "my house", then "My House" for a kind other
    // than an app icon. A name without a dash stays whole.
    auto parts = name.split("-");
    if (parts.size() >= 2) {
        String joined = parts[1];
        for (size_t i = 2; i < parts.size(); ++i)
            joined = joined + " " + parts[i];
        name = joined;
    }
    if (m_type != KPActionIconTypeAppIcon)
        name = capitalized(name);
    m_displayName = name;
    return name;
}

void KPActionIcon::setDisplayName(String displayName)
{
    std::lock_guard guard(m_lock);
    // A null name makes the next displayName() call derive one from the file name again.
    m_displayName = std::move(displayName);
}

String KPActionIcon::fileName() const
{
    std::lock_guard guard(m_lock);
    return m_fileName;
}

void KPActionIcon::setFileName(String fileName)
{
    std::lock_guard guard(m_lock);
    // Name and caches change under one lock, so no reader can see the new name with the old image.
    m_fileName = std::move(fileName);
    m_icon = nullptr;
    m_displayName = {};
}

KPActionIconType KPActionIcon::type() const
{
    std::lock_guard guard(m_lock);
    return m_type;
}

void KPActionIcon::setType(KPActionIconType type)
{
    std::lock_guard guard(m_lock);
    m_type = type;
}

RefPtr<Color> KPActionIcon::backgroundColor() const
{
    std::lock_guard guard(m_lock);
    return m_backgroundColor;
}

void KPActionIcon::setBackgroundColor(RefPtr<Color> color)
{
    std::lock_guard guard(m_lock);
    m_backgroundColor = std::move(color);
}

RefPtr<Color> KPActionIcon::foregroundColor() const
{
    std::lock_guard guard(m_lock);
    return m_foregroundColor;
}

void KPActionIcon::setForegroundColor(RefPtr<Color> color)
{
    std::lock_guard guard(m_lock);
    m_foregroundColor = std::move(color);
}

RefPtr<Object> KPActionIcon::actionIconLoader() const
{
    std::lock_guard guard(m_lock);
    return m_actionIconLoader;
}

void KPActionIcon::setActionIconLoader(RefPtr<Object> loader)
{
    // An object that is not a loader is treated like null, which sends icon() to the icon store. A
    // cached image is not dropped here, so the loader has to be set before the first icon() call
    // to supply it.
    if (loader && !dynamic_cast<KPActionIconLoader*>(loader.get()))
        loader = nullptr;
    std::lock_guard guard(m_lock);
    m_actionIconLoader = std::move(loader);
}

String KPActionIcon::storeClassName() const
{
    std::lock_guard guard(m_lock);
    return m_storeClassName;
}

void KPActionIcon::setStoreClassName(String name)
{
    std::lock_guard guard(m_lock);
    m_storeClassName = std::move(name);
}

String KPActionIcon::storedClassName() const
{
    String name = storeClassName();
    return name.isNull() ? className() : name;
}

RefPtr<Dictionary> KPActionIcon::store(const Value&) const
{
    auto record = Dictionary::create();
    // Done before the lock is taken: storedClassName() reaches storeClassName(), which locks
    // m_lock itself, and would deadlock under the guard below.
    record->set("$class$", storedClassName());
    std::lock_guard guard(m_lock);
    if (!m_fileName.isNull())
        record->set("fileName", m_fileName);
    record->set("type", KPSerializer::objectForIntValue(static_cast<int32_t>(m_type)));
    if (Value color = KPSerializer::objectForColorValue(m_foregroundColor.get()))
        record->set("foregroundColor", color);
    if (Value color = KPSerializer::objectForColorValue(m_backgroundColor.get()))
        record->set("backgroundColor", color);
    return record;
}

RefPtr<KPActionIcon> KPActionIcon::cloneBase() const
{
    // Made through the class info, so a derived icon is copied as its own class rather than as a
    // plain KPActionIcon.
    RefPtr<Object> made = classInfo().make();
    RefPtr<KPActionIcon> copy = dynamic_cast<KPActionIcon*>(made.get());
    if (!copy)
        return nullptr;
    copy->setFileName(fileName());
    copy->setType(type());
    // The image already loaded for this file name serves the copy too: copies are drawn at once (a
    // glance's on every tile), and loading the file again costs more than drawing it.
    RefPtr<Image> loaded;
    {
        std::lock_guard guard(m_lock);
        loaded = m_icon;
    }
    // Has to follow setFileName, which clears the image of the icon it is called on.
    if (loaded)
        copy->setIcon(std::move(loaded));
    return copy;
}

RefPtr<Object> KPActionIcon::clone() const
{
    return cloneBase();
}

bool KPActionIcon::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // Requires the very same class, not a related one; this is also what makes the static_cast
    // below valid.
    if (&other.classInfo() != &classInfo())
        return false;
    return isEqualToIcon(static_cast<const KPActionIcon*>(&other));
}

bool KPActionIcon::isEqualToIcon(const KPActionIcon* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // Each call locks one icon and releases it before the other is locked, so two threads
    // comparing the same pair in opposite orders cannot block each other.
    return fileName() == other->fileName();
}

size_t KPActionIcon::hash() const
{
    // Built from the file name alone, like the comparison, so equal icons hash alike. Adding the
    // kind or a colour here would break that for icons that differ only there.
    String name = fileName();
    return name.isNull() ? 0 : name.hash();
}
