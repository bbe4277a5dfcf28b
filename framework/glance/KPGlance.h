#pragma once

#include "glance/KPGlanceObject.h"
#include "model/KPSerializable.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The root glance group of an action: the ordered objects drawn for the action.
//
// It holds what the action model uses (the owning action, the top objects, the stored form); the other
// entries of its record are kept as read and written back unchanged, in their order.
class KPGlance final : public Orvex::Object, public KPSerializable, public KPGlanceObject {
    ORVEX_OBJECT(KPGlance, Orvex::Object)
public:
    KPGlance();
    ~KPGlance() override;

    // The owning action, weak.
    Orvex::RefPtr<Orvex::Object> action() const { return m_action.strongRef(); }
    void setAction(Orvex::Object* action) { m_action = action; }
    // The group the glance sits in (none for an action's root glance), weak.
    Orvex::RefPtr<Orvex::Object> glanceGroup() const { return m_glanceGroup.strongRef(); }
    void setGlanceGroup(Orvex::Object* group) override { m_glanceGroup = group; }
    // The top objects, in drawing order.
    const Orvex::RefPtr<Orvex::Array>& glanceObjects() const { return m_glanceObjects; }
    void setGlanceObjects(Orvex::RefPtr<Orvex::Array>);

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    bool loadsWholeRecord() const override { return true; }
    void load(const Orvex::Dictionary& record) override;

private:
    Orvex::WeakPtr<Orvex::Object> m_action;
    Orvex::WeakPtr<Orvex::Object> m_glanceGroup;
    Orvex::RefPtr<Orvex::Array> m_glanceObjects;
    // The record as read: its other entries are written back unchanged, in their order.
    Orvex::RefPtr<Orvex::Object> m_record;
};
