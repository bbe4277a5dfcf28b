#pragma once

#include "core/RefCounted.h"
#include "runtime/Value.h"

namespace Orvex {
class Image;
}

// How contact icons recognise contacts among an action's variables and get their photos from the
// contacts store. The contact values and their holders live elsewhere; until their provider is
// installed, this base recognises no contact.
class KPContactPhotoProvider : public Orvex::RefCounted<KPContactPhotoProvider> {
public:
    virtual ~KPContactPhotoProvider() = default;

    static Orvex::RefPtr<KPContactPhotoProvider> contactPhotos();
    // Installs a provider; null goes back to the one that recognises nothing.
    static void setContactPhotos(Orvex::RefPtr<KPContactPhotoProvider>);

    // The contact a variable's value is (a contact) or holds (a contact value holder), else nil.
    virtual Orvex::Value contactForValue(const Orvex::Value&) const { return {}; }
    // The contact's photo, or null.
    virtual Orvex::RefPtr<Orvex::Image> imageForContact(const Orvex::Value&) const;
};
