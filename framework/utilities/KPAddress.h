#pragma once

#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include <mutex>

namespace Orvex {
class Dictionary;
struct PostalAddress;
} // namespace Orvex

// A postal address with an optional label: of a contact, of a place (reverse geocoding, map
// searches) or found in text. Addresses are equal when their one-line texts are, whatever the label.
// Each property is read and written under the address's lock. Stored as "$class$", "label", "street",
// "city", "state", "zip" and "country".
class KPAddress final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPAddress, Orvex::Object)
public:
    // The platform's address-book keys, which geocoder placemarks use too.
    static constexpr const char* streetKey = "Street";
    static constexpr const char* cityKey = "City";
    static constexpr const char* stateKey = "State";
    static constexpr const char* zipKey = "ZIP";
    static constexpr const char* countryKey = "Country";

    KPAddress() = default;
    // The label loses the platform's "_$!<" ">!$_" wrapping.
    KPAddress(const Orvex::String& label, const Orvex::String& street, const Orvex::String& city,
        const Orvex::String& state, const Orvex::String& zip, const Orvex::String& country);
    static Orvex::RefPtr<KPAddress> addressWithLabel(const Orvex::String& label, const Orvex::String& street,
        const Orvex::String& city, const Orvex::String& state, const Orvex::String& zip, const Orvex::String& country);
    // An address without label from an address dictionary (the keys above).
    explicit KPAddress(const Orvex::Dictionary&);
    static Orvex::RefPtr<KPAddress> addressWithDictionary(const Orvex::Dictionary&);
    // The value itself, a location's address, a contact's first address, else null.
    static Orvex::RefPtr<KPAddress> addressForValue(const Orvex::Value&);

    Orvex::String label() const;
    Orvex::String street() const;
    void setStreet(Orvex::String);
    Orvex::String city() const;
    void setCity(Orvex::String);
    Orvex::String state() const;
    void setState(Orvex::String);
    Orvex::String zip() const;
    void setZip(Orvex::String);
    Orvex::String country() const;
    void setCountry(Orvex::String);

    // "street, city, state, zip, country", a missing part as the empty text.
    Orvex::String address() const;
    // The same, after "<label>" when asked for and there is a label.
    Orvex::String composeDescription(bool withLabel) const;
    Orvex::String description() const override;

    // The address for the contacts store, without label.
    Orvex::PostalAddress cnPostalAddress() const;

    // Completes an address that has a street and nothing else with the city, state, zip and country
    // of an address without a street; answers whether it did.
    bool merge(const KPAddress&);

    bool isEqualToAddress(const KPAddress*) const;
    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return address().hash(); }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    // The label is read-only, so the record is read as a whole.
    bool loadsWholeRecord() const override { return true; }
    void load(const Orvex::Dictionary& record) override;

private:
    void setPart(Orvex::String KPAddress::*part, Orvex::String value);
    Orvex::String part(Orvex::String KPAddress::*part) const;
    Orvex::String composeLocked(bool withLabel) const;

    mutable std::mutex m_lock;
    Orvex::String m_label;
    Orvex::String m_street;
    Orvex::String m_city;
    Orvex::String m_state;
    Orvex::String m_zip;
    Orvex::String m_country;
    // Both texts are made on first use and dropped by every change.
    mutable Orvex::String m_address;
    mutable Orvex::String m_description;
};
