#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class Button;
class SegmentedControl;
} // namespace Orvex

// The head of the variable class chooser: the collection kind (segment 0 none, 1 list, 2 map) and a help
// button for the kind, enabled only for a list or a map.
class KPVariableClassChooser_CollectionCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPVariableClassChooser_CollectionCell, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "collectionCell";
    static constexpr double height = 44;

    KPVariableClassChooser_CollectionCell();
    ~KPVariableClassChooser_CollectionCell() override;

    Orvex::Button& btnHelp() const { return *m_btnHelp; }
    Orvex::SegmentedControl& segCollectionClass() const { return *m_segCollectionClass; }
    void setHelpButton(Orvex::RefPtr<Orvex::Button>);

    void collectionTypeChanged();

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::Button> m_btnHelp;
    Orvex::RefPtr<Orvex::SegmentedControl> m_segCollectionClass;
};
