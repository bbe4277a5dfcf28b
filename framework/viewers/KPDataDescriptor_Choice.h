#pragma once

#include "viewers/KPDataDescriptor.h"

class KPChoice;

// Choices (type 35): made and edited in the choice editor. Marking one default clears the mark of the
// others of the client's list.
class KPDataDescriptor_Choice final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Choice, KPDataDescriptor)
public:
    KPDataDescriptor_Choice();
    ~KPDataDescriptor_Choice() override;

    // The delegate's list, null without one.
    Orvex::RefPtr<Orvex::Array> listChoices() const;
    // The choice editor's report with its choice.
    void choiceEditorFinished(KPChoice&, bool success);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

private:
    Orvex::RefPtr<KPChoice> m_editedChoice;
};
