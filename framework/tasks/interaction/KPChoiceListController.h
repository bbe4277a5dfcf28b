#pragma once

#include "runtime/Object.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <vector>

namespace Orvex {
class Array;
class TableView;
}
class KPActionIcon;
class KPChoice;
class KPTaskPrompt;
namespace Orvex {
class Color;
}

// What a Choice task tells the list of its card.
class KPChoiceListSource {
public:
    virtual ~KPChoiceListSource() = default;
    // The items shown, in order; read anew at every call.
    virtual Orvex::RefPtr<Orvex::Array> listChoices() const = 0;
    virtual int64_t listStyleForChoice(const KPChoice&) const = 0;
    virtual int64_t listPresentation() const = 0;
    virtual bool listSingleSelection() const = 0;
    virtual bool listMandatory() const = 0;
};

// The list of a Choice task's card: rows of KPChoiceCell, the picked items, taps that toggle them and the
// card's OK button that follows them. For the Buttons presentation one tap answers the card. Main thread.
class KPChoiceListController final : public Orvex::Object,
                                     public Orvex::TableViewDataSource,
                                     public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPChoiceListController, Orvex::Object)
public:
    static constexpr int64_t buttonsPresentation = 1;
    static constexpr int64_t filesPresentation = 2;

    // Buttons show their glyph icons on light grey where the icon has no background of its own: the icons
    // without one are replaced by copies that have it.
    static void shadeButtonIcons(Orvex::Array& choices);
    // The icon of an item of a file chooser: the bundle's folder image for a folder, else the thumbnail
    // of its name's file type, at 0.6 of its size, tinted.
    static Orvex::RefPtr<KPActionIcon> fileIcon(const KPChoice&, const Orvex::Color& tint);

    explicit KPChoiceListController(KPChoiceListSource&);
    KPChoiceListController();
    ~KPChoiceListController() override;

    Orvex::RefPtr<Orvex::TableView> tableView() const;
    Orvex::RefPtr<Orvex::TableView> makeTableView();
    // Drops the table's links back to the list and the source.
    void detach();
    // The picked items, in the order they were picked.
    const Orvex::RefPtr<Orvex::Array>& selection() const { return m_selection; }

    void cardWillAppear(KPTaskPrompt&);
    // Picks the items at the positions, reloads and scrolls the first one to the middle.
    void preselect(KPTaskPrompt&, const std::vector<int32_t>& indices);
    // A mandatory choice needs a pick: else "Nothing is selected" and NO.
    bool canClose();
    void reload();
    void updateOkButton();

    size_t numberOfRowsInSection(Orvex::TableView&, size_t section) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

private:
    KPChoiceListSource* m_source { nullptr };
    Orvex::RefPtr<Orvex::TableView> m_tableView;
    Orvex::RefPtr<Orvex::Array> m_selection;
    KPTaskPrompt* m_prompt { nullptr };
    bool m_reserveIconSpace { false };
};
