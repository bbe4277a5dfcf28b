#pragma once

#include "ui/ActivityItemSource.h"
#include "utilities/KPValueHolder.h"

// A named resource with a type identifier (a text, a file, a link), handed between tasks and to the
// share sheet. Stored with its name, type and value, so that a context saved with it keeps all three.
class KPResourceValueHolder : public KPValueHolder, public Orvex::ActivityItemSource {
    ORVEX_OBJECT(KPResourceValueHolder, KPValueHolder)
public:
    KPResourceValueHolder() = default;
    // The name is kept as given (no type is inferred from it), then the type is set.
    KPResourceValueHolder(Orvex::Value valueID, Orvex::String name, Orvex::String uti);
    KPResourceValueHolder(Orvex::String name, Orvex::String uti);
    static Orvex::RefPtr<KPResourceValueHolder> holderWithName(const Orvex::String& name, const Orvex::String& uti);

    Orvex::String name() const;
    // A non-empty name given to a resource without a type also gives it the name's text type.
    virtual void setName(Orvex::String);
    Orvex::String uti() const;
    virtual void setUti(Orvex::String);
    // The MIME type of `uti`; null without one.
    virtual Orvex::String mimeType() const;

    Orvex::String activitySubject() const override;
    Orvex::Value activityPlaceholderItem() const override;
    Orvex::Value activityItem() const override;
    Orvex::String activityDataTypeIdentifier() const override;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    // The base record, "name" and "uti" when set, and "value" when it is a text or a URL.
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // While a record is read, a name infers no type: the record's own type (or none) holds.
    void loadStarted() override;
    void loadCompleted() override;

protected:
    // Sets the name as given, without inferring a type.
    void assignName(Orvex::String);
    // The base record with "name" and "uti" when set.
    Orvex::RefPtr<Orvex::Dictionary> storeResource(const Orvex::Value& context) const;

private:
    mutable std::mutex m_resourceLock;
    Orvex::String m_name;
    Orvex::String m_uti;
    bool m_restoring { false };
};
