#pragma once

#include "viewers/KPDataDescriptor.h"
#include <optional>

// The type check around a presenter: a value whose type test does not give the presenter's number
// never reaches its title, subtitle, icon and permission code. Settings (delegate, type name) pass
// through to the wrapped presenter, which is also the one that reports to the delegate.
class KPDataDescriptorProxy : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptorProxy, KPDataDescriptor)
public:
    KPDataDescriptorProxy() = default;
    static Orvex::RefPtr<KPDataDescriptorProxy> proxyWithDataDescriptor(Orvex::RefPtr<KPDataDescriptor>);
    void initWithDataDescriptor(Orvex::RefPtr<KPDataDescriptor> descriptor) { m_dataDescriptor = std::move(descriptor); }

    const Orvex::RefPtr<KPDataDescriptor>& dataDescriptor() const { return m_dataDescriptor; }
    void setDataDescriptor(Orvex::RefPtr<KPDataDescriptor> descriptor) { m_dataDescriptor = std::move(descriptor); }

    // The value that the wrapped presenter is given.
    virtual Orvex::Value data(const Orvex::Value& value) { return value; }
    // May choose the wrapped presenter for a value.
    virtual void obtainDataDescriptor(const Orvex::Value&) { }

    int64_t dataType() const override;
    KPDataDescriptorDelegate* delegate() const override;
    void setDelegate(KPDataDescriptorDelegate*) override;
    Orvex::String dataDescriptorTypeName() const override;
    void setDataDescriptorTypeName(const Orvex::String&) override;
    const Orvex::ClassInfo& dataClass() const override;
    void reset() override;

    bool checkDataType(const Orvex::Value&) override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::AttributedString> attributedTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::AttributedString> attributedSubTitleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override;
    void createData(Orvex::ViewController*) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override;
    void previewData(const Orvex::Value&, const Orvex::String&, Orvex::ViewController*) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override;
    void editData(const Orvex::Value&, uint64_t, Orvex::ViewController*) override;
    bool array(const Orvex::Array&, const Orvex::Value&) override;

    // Keys the proxy lacks are read and written on the wrapped presenter.
    Orvex::Value valueForUndefinedKey(const Orvex::String&) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String&) override;

protected:
    // The mapped value when the wrapped presenter accepts it.
    std::optional<Orvex::Value> checked(const Orvex::Value&);

private:
    Orvex::RefPtr<KPDataDescriptor> m_dataDescriptor;
};
