#pragma once

#include "viewers/KPDataDescriptor.h"
#include <unordered_map>

class KPAction;

// References to actions (type 6): a text naming an action by identifier or short identifier, of the
// store or of the catalogue, titled with the action it names.
class KPDataDescriptor_Action final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Action, KPDataDescriptor)
public:
    KPDataDescriptor_Action();
    ~KPDataDescriptor_Action() override;

    // The action a reference names, remembered once found; null when none.
    Orvex::RefPtr<KPAction> actionForUID(const Orvex::String& reference);
    // What the favorites chooser reports: the reference to the chosen action is reported as created.
    void favoriteChosen(const KPAction*);

    bool checkDataType(const Orvex::Value&) override;
    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
    // A new reference is chosen in the favorites chooser.
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;

private:
    // An action value itself, else the action its text names.
    Orvex::RefPtr<KPAction> referredAction(const Orvex::Value&);

    std::unordered_map<Orvex::String, Orvex::RefPtr<KPAction>> m_actionMap;
};
