#pragma once

#include "glance/KPGlanceObject.h"
#include <mutex>
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// A group of a glance: its children stacked vertically or horizontally, with alignments, spacing, inset,
// a fill mode, a width share of a horizontal parent, dividers, the tile sizes it is shown on, and
// optionally a workflow of the action that a tap on it runs with its arguments.
//
// Every read and write of the children (and of the uid index built from them) holds the group's own
// recursive lock, so the store and the views may read a tree another thread builds; they are handed
// copies of the children list, never the list itself.
class KPGlanceGroup : public KPGlanceObject {
    ORVEX_OBJECT(KPGlanceGroup, KPGlanceObject)
public:
    // Tile and glance sizes, one bit each.
    enum SizeBit : uint32_t { Small = 1, Big = 2, Wide = 4, Custom = 8 };
    enum Orientation : int32_t { Vertical = 0, Horizontal = 1 };
    enum Align : int32_t { Leading = 0, Center = 1, Trailing = 2 };
    enum Fill : int32_t { FillNone = 0, FillFit = 1, FillEqual = 2 };

    KPGlanceGroup();
    ~KPGlanceGroup() override;

    // A copy of the children in order; null when the group never had any.
    Orvex::RefPtr<Orvex::Array> glanceObjects() const;
    // The objects of the list that are glance objects, in a list of the group's own.
    void setGlanceObjects(Orvex::RefPtr<Orvex::Array>);
    std::vector<Orvex::RefPtr<KPGlanceObject>> children() const;
    size_t glanceObjectCount() const;

    void addGlanceObject(const Orvex::RefPtr<KPGlanceObject>&);
    // An index past the end appends.
    void insertGlanceObject(const Orvex::RefPtr<KPGlanceObject>&, size_t index);
    void removeGlanceObject(const KPGlanceObject&);
    // Keeps the first count children (onTop) or the last count, and answers those cut off, unlinked:
    // their owner releases what they hold.
    std::vector<Orvex::RefPtr<KPGlanceObject>> leaveMaxGlanceObjects(size_t count, bool onTop);
    Orvex::RefPtr<KPGlanceObject> glanceObjectByUID(const Orvex::String&) const;
    Orvex::RefPtr<KPGlanceObject> deepGlanceObjectByUID(const Orvex::String&) const;

    // Shown on a tile of the size: every bit of the size is in availableForGlanceSizes and the group has
    // children, the first leaf not preceded by an unavailable group, or an available group among the
    // leading groups.
    bool isAvailable(uint32_t glanceSize) const;

    void setGlanceGroup(KPGlanceGroup*) override;
    // Links every child to this group, and their children to them.
    void linkChildren();
    void releaseResources(KPActionContext&) override;
    void loadCompleted() override;

    int32_t glanceOrientation() const { return m_glanceOrientation; }
    void setGlanceOrientation(int32_t value) { m_glanceOrientation = value; }
    int32_t horizontalAlign() const { return m_horizontalAlign; }
    void setHorizontalAlign(int32_t value) { m_horizontalAlign = value; }
    int32_t verticalAlign() const { return m_verticalAlign; }
    void setVerticalAlign(int32_t value) { m_verticalAlign = value; }
    // Points between children, as stored; the views read it through KPGlanceLayout::length.
    float spacing() const { return m_spacing; }
    void setSpacing(float value) { m_spacing = value; }
    float inset() const { return m_inset; }
    void setInset(float value) { m_inset = value; }
    // The share of a horizontal parent's row in percent, as text.
    const Orvex::String& width() const { return m_width; }
    void setWidth(Orvex::String value) { m_width = std::move(value); }
    bool showDivider() const { return m_showDivider; }
    void setShowDivider(bool value) { m_showDivider = value; }
    int32_t fill() const { return m_fill; }
    void setFill(int32_t value) { m_fill = value; }
    uint32_t availableForGlanceSizes() const { return m_availableForGlanceSizes; }
    void setAvailableForGlanceSizes(uint32_t value) { m_availableForGlanceSizes = value; }
    const Orvex::String& workflowUID() const { return m_workflowUID; }
    void setWorkflowUID(Orvex::String value) { m_workflowUID = std::move(value); }
    // KPNamedValue entries, macros already expanded.
    const Orvex::RefPtr<Orvex::Array>& argumentList() const { return m_argumentList; }
    void setArgumentList(Orvex::RefPtr<Orvex::Array> value) { m_argumentList = std::move(value); }

protected:
    // The children moved into a copy, each a clone linked to it.
    static void copyChildren(const KPGlanceGroup& from, KPGlanceGroup& to);

    int32_t m_fill { 0 };

private:
    void dropIndex() const { m_index = nullptr; }

    mutable std::recursive_mutex m_lock;
    Orvex::RefPtr<Orvex::Array> m_glanceObjects;
    mutable Orvex::RefPtr<Orvex::Dictionary> m_index;
    int32_t m_glanceOrientation { 0 };
    int32_t m_horizontalAlign { 0 };
    int32_t m_verticalAlign { 0 };
    float m_spacing { 0 };
    float m_inset { 0 };
    Orvex::String m_width;
    bool m_showDivider { false };
    uint32_t m_availableForGlanceSizes { 0 };
    Orvex::String m_workflowUID;
    Orvex::RefPtr<Orvex::Array> m_argumentList;
};
