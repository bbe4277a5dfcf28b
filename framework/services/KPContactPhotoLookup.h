#pragma once

#include "model/KPContactPhotoProvider.h"

// Contact icons' contacts and photos from the contact values: a contact stands for itself, a contact
// value holder for its contact; the photo is the contact's own image.
class KPContactPhotoLookup final : public KPContactPhotoProvider {
public:
    Orvex::Value contactForValue(const Orvex::Value&) const override;
    Orvex::RefPtr<Orvex::Image> imageForContact(const Orvex::Value&) const override;
};
