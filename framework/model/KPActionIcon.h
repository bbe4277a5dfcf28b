#pragma once

#include "image/Image.h"
#include "model/KPActionIconType.h"
#include "model/KPSerializable.h"
#include "runtime/Color.h"
#include <mutex>

namespace Orvex {
class Dictionary;
} // namespace Orvex

// The picture of an action, a folder, a choice or a catalogue group: a small stored record naming an
// image by file name and kind, with optional colours. The image is found through the icon store (or the
// icon's loader) and cached; the display name is made from the file name and cached. Icons are equal
// when their classes are the same and their file names are equal.
//
// Stored as {"$class$", "fileName", "type", "foregroundColor", "backgroundColor"} plus the fields of the
// kinds; absent values leave their key out. The caches are filled under a lock of their own, which is
// never held while an image is loaded.
class KPActionIcon : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionIcon, Orvex::Object)
public:
    KPActionIcon() = default;

    // A new icon of the class with the file name and kind, without colours.
    template<typename Icon = KPActionIcon>
    static Orvex::RefPtr<Icon> iconWithFileName(const Orvex::String& fileName, KPActionIconType type)
    {
        auto icon = Orvex::make<Icon>();
        icon->setFileName(fileName);
        icon->setType(type);
        return icon;
    }

    // The effective image: the cached one, else the loader's, else the icon store's for the file name
    // and kind. A missing image is not remembered: the next call tries again.
    Orvex::RefPtr<Orvex::Image> icon() const;
    void setIcon(Orvex::RefPtr<Orvex::Image>);
    // The last file-name component less its extension and its leading "<number>-", words separated by
    // blanks, capitalised unless the icon is an app's.
    virtual Orvex::String displayName() const;
    void setDisplayName(Orvex::String);
    Orvex::String fileName() const;
    // Also drops the cached image and display name, even when the name does not change.
    void setFileName(Orvex::String);
    KPActionIconType type() const;
    void setType(KPActionIconType);
    Orvex::RefPtr<Orvex::Color> backgroundColor() const;
    void setBackgroundColor(Orvex::RefPtr<Orvex::Color>);
    Orvex::RefPtr<Orvex::Color> foregroundColor() const;
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);
    // An object adopting KPActionIconLoader; others are not kept.
    Orvex::RefPtr<Orvex::Object> actionIconLoader() const;
    void setActionIconLoader(Orvex::RefPtr<Orvex::Object>);
    // The class name written as "$class$" in place of the icon's own, when set.
    Orvex::String storeClassName() const;
    void setStoreClassName(Orvex::String);

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // A new icon of the same class with the same file name and kind, and the image loaded so far; the kinds
    // add their own fields.
    Orvex::RefPtr<Orvex::Object> clone() const override;
    bool isEqual(const Orvex::Object&) const override;
    virtual bool isEqualToIcon(const KPActionIcon*) const;
    size_t hash() const override;

    // Deletes what the icon keeps outside its record.
    virtual void removeAssets() { }
    // The icon that stands in for this one where it cannot be shown, or null.
    virtual Orvex::RefPtr<KPActionIcon> emptyActionIcon() const { return nullptr; }

protected:
    // The class name the record names.
    virtual Orvex::String storedClassName() const;
    // What is cached of an image just loaded.
    virtual Orvex::RefPtr<Orvex::Image> imageToCache(Orvex::RefPtr<Orvex::Image> loaded) const { return loaded; }
    Orvex::RefPtr<KPActionIcon> cloneBase() const;
    std::mutex& lock() const { return m_lock; }

private:
    mutable std::mutex m_lock;
    mutable Orvex::RefPtr<Orvex::Image> m_icon;
    mutable Orvex::String m_displayName;
    Orvex::String m_fileName;
    KPActionIconType m_type { KPActionIconTypeAppIcon };
    Orvex::RefPtr<Orvex::Color> m_backgroundColor;
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
    Orvex::RefPtr<Orvex::Object> m_actionIconLoader;
    Orvex::String m_storeClassName;
};
