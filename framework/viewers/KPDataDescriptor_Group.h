#pragma once

#include "viewers/KPDataDescriptor.h"

class KPGroup;

// Recipient groups of phones (type 4) and of e-mail addresses (type 5), made and edited in the group
// editor. Needs the Contacts access kind (2).
class KPDataDescriptor_Group final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Group, KPDataDescriptor)
public:
    KPDataDescriptor_Group() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array* access) override { return accessGranted(access, 2); }
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array* access) override { return accessGranted(access, 2); }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array* access) override { return accessGranted(access, 2); }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    // The group editor's report: a group with an identifier was edited, one without is new and gets one.
    void groupEditorFinished(KPGroup&, bool success);

private:
    uint64_t m_editedIndex { 0 };
};
