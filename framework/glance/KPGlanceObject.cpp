/*
 * Holds what the objects of a glance have in common: an id, background options and a weak link to
 * the parent group. Storing and copying run through the field table, while setupRenderer hands the
 * background options to a leaf's view. Only the id has a lock; the other members rely on the tree
 * being used by one thread at a time.
 */
#include "glance/KPGlanceObject.h"

#include "glance/KPGlance.h"
#include "glance/KPGlanceObjectView.h"
#include "model/KPFieldTableBuilder.h"
#include "ui/SystemColors.h"

using namespace Orvex;

// The id names its getter and setter so that access through them takes m_uidLock; the parent link
// is not among the fields.
ORVEX_DEFINE_CLASS(KPGlanceObject,
    KPFieldTableBuilder table(b);
    table.field<&KPGlanceObject::m_uid>("uid").getter<&KPGlanceObject::uid>().setter<&KPGlanceObject::setUid>();
    table.field<&KPGlanceObject::m_backgroundColor>("backgroundColor");
    table.field<&KPGlanceObject::m_backgroundSemiTransparent>("backgroundSemiTransparent");
    table.field<&KPGlanceObject::m_backgroundRoundCorners>("backgroundRoundCorners");
    b.conforms(KPSerializableProtocols::serializable))

KPGlanceObject::KPGlanceObject() = default;
KPGlanceObject::~KPGlanceObject() = default;

String KPGlanceObject::uid() const
{
    std::lock_guard lock(m_uidLock);
    return m_uid;
}

void KPGlanceObject::setUid(String uid)
{
    std::lock_guard lock(m_uidLock);
    m_uid = std::move(uid);
}

void KPGlanceObject::setGlanceGroup(KPGlanceGroup* group)
{
    changeGlanceGroup(group);
}

RefPtr<KPGlance> KPGlanceObject::glance() const
{
    // Bounded: a tree read from outside data could link in a circle.
    RefPtr<KPGlanceGroup> parent = glanceGroup();
    for (int depth = 0; parent && depth < 1024; ++depth) {
        if (auto* root = dynamic_cast<KPGlance*>(parent.get()))
            return RefPtr<KPGlance>(root);
        // The strong reference keeps the current group alive while its own weak parent link is
        // read.
        parent = parent->glanceGroup();
    }
    return nullptr;
}

RefPtr<Color> KPGlanceObject::color(int64_t code)
{
    switch (code) {
    case Yellow:
        return SystemColors::yellow();
    case Red:
        return Color::create(0.75, 0, 0, 1);
    case Green:
        return Color::create(0, 0.75, 0, 1);
    case Blue:
        return Color::create(0, 0, 0.75, 1);
    case White:
        return SystemColors::white();
    case Black:
        return SystemColors::black();
    case Gray:
        return SystemColors::gray();
    case Orange:
        return SystemColors::orange();
    default:
        return nullptr;
    }
}

RefPtr<Color> KPGlanceObject::backgroundFill() const
{
    RefPtr<Color> fill = color(m_backgroundColor);
    // The colour's own alpha is replaced by 0.7, not multiplied; a null colour passes through and
    // makes the view paint no background.
    if (fill && m_backgroundSemiTransparent)
        return Color::create(fill->red(), fill->green(), fill->blue(), 0.7);
    return fill;
}

RefPtr<View> KPGlanceObject::createRenderer() const
{
    return nullptr;
}

void KPGlanceObject::setupRenderer(View& view, const Color*, KPAction*, bool) const
{
    // A view of another class is left untouched; the base colour, action and border flag are not
    // used at this level.
    if (auto* objectView = dynamic_cast<KPGlanceObjectView*>(&view)) {
        objectView->setBackground(backgroundFill());
        // The corner setter requests no redraw of its own; setBackground just above does.
        objectView->setBackgroundRoundCorners(m_backgroundRoundCorners);
    }
}

RefPtr<Dictionary> KPGlanceObject::store(const Value& context) const
{
    return KPFieldTable::store(*this, context);
}

RefPtr<Object> KPGlanceObject::clone() const
{
    return KPFieldTable::clone(*this);
}
