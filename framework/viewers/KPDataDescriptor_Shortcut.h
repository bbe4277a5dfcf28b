#pragma once

#include "viewers/KPDataDescriptor.h"
#include "services/KPShortcutViewControllerDelegate.h"

class KPAction;
class KPShortcut;

// Shortcuts of an action (type 34): titled by name over their arguments, made and edited in the
// shortcut screen for the action of the screen that opens it.
class KPDataDescriptor_Shortcut final : public KPDataDescriptor, public KPShortcutViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_Shortcut, KPDataDescriptor)
public:
    KPDataDescriptor_Shortcut();
    ~KPDataDescriptor_Shortcut() override;

    // "name=value" pairs joined by "&", after "⇉ " for a background launch.
    static Orvex::String argumentText(const KPShortcut&);
    // The tags " B ", " X ", " P " of the shortcut's switches, then the tagged arguments.
    static Orvex::String styledSubTitleMarkup(const KPShortcut&);
    // The action of the nearest screen that holds one ("KPActionHolder").
    static Orvex::RefPtr<KPAction> actionForParent(Orvex::ViewController*);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::AttributedString> attributedSubTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array*) override { return true; }
    void createData(Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    void shortcutViewControllerFinished(KPShortcutViewController&, KPShortcut*) override;

private:
    bool m_addingShortcut { false };
    uint64_t m_editedIndex { 0 };
    Orvex::RefPtr<KPShortcut> m_editedShortcut;
};
