#pragma once

#include "model/KPSerializable.h"
#include "runtime/Color.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"
#include <cstdint>
#include <mutex>

namespace Orvex {
class View;
}

class KPAction;
class KPActionContext;
class KPGlance;
class KPGlanceGroup;

// One object of a glance: the tree a workflow builds in "$glance" and that the action keeps under
// "glance". Groups stack their children; texts, icons and images are the leaves. The base holds the
// background options every object has and the parent link, and is stored and copied through its class's
// field table ("$class$", then the base's keys, then the kind's).
//
// A tree belongs to one thread at a time: a run builds its own copy, and the tile views and the store
// read copies or take the groups' locks (see KPGlanceGroup).
class KPGlanceObject : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPGlanceObject, Orvex::Object)
public:
    // The colour codes of `backgroundColor` and of a text's `color`.
    enum ColorCode : int32_t { Auto = 0, Yellow, Red, Green, Blue, White, Black, Gray, Orange };

    KPGlanceObject();
    ~KPGlanceObject() override;

    template<typename T = KPGlanceObject> static Orvex::RefPtr<T> objectWithUid(const Orvex::String& uid)
    {
        auto object = Orvex::make<T>();
        object->setUid(uid);
        return object;
    }

    Orvex::String uid() const;
    void setUid(Orvex::String);

    // The parent group, weak; none for the root.
    Orvex::RefPtr<KPGlanceGroup> glanceGroup() const { return m_glanceGroup.strongRef(); }
    // Sets the parent; a group also links its children to itself again.
    virtual void setGlanceGroup(KPGlanceGroup*);
    // Sets the parent only.
    void changeGlanceGroup(KPGlanceGroup* group) { m_glanceGroup = group; }
    // The root found through the parents: null for the root itself and for an object in no glance.
    Orvex::RefPtr<KPGlance> glance() const;

    int32_t backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(int32_t code) { m_backgroundColor = code; }
    bool backgroundSemiTransparent() const { return m_backgroundSemiTransparent; }
    void setBackgroundSemiTransparent(bool value) { m_backgroundSemiTransparent = value; }
    bool backgroundRoundCorners() const { return m_backgroundRoundCorners; }
    void setBackgroundRoundCorners(bool value) { m_backgroundRoundCorners = value; }
    // The background colour as drawn: the code's colour, at alpha 0.7 when semi-transparent; null for
    // "Auto" and unknown codes.
    Orvex::RefPtr<Orvex::Color> backgroundFill() const;

    // Frees what the object keeps outside the tree (an image leaf's variable); nothing in the base.
    virtual void releaseResources(KPActionContext&) { }
    // A new view for a leaf; null for groups, which the group view draws itself.
    virtual Orvex::RefPtr<Orvex::View> createRenderer() const;
    // Configures a view made by createRenderer; the base colour is the enclosing group's text colour.
    virtual void setupRenderer(Orvex::View&, const Orvex::Color* baseColor, KPAction* action, bool showBorder) const;

    // The colour of a code: null for "Auto" and codes outside the table.
    static Orvex::RefPtr<Orvex::Color> color(int64_t code);

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

protected:
    int32_t m_backgroundColor { 0 };
    bool m_backgroundSemiTransparent { false };
    bool m_backgroundRoundCorners { false };

private:
    mutable std::mutex m_uidLock;
    Orvex::String m_uid;
    Orvex::WeakPtr<KPGlanceGroup> m_glanceGroup;
};
