#pragma once

#include "viewers/KPChooserViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <vector>

// The one screen for picking from a list ("chooserView"): single choice (a tap picks and closes) or
// multiple choice (taps toggle ticks). It knows nothing of its items: the delegate names, describes and
// colours them, and hears the ticked items each time the screen goes away.
class KPChooserView final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPChooserView, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "chooserView";
    static Orvex::RefPtr<KPChooserView> newInstance();

    KPChooserView();
    ~KPChooserView() override;

    const Orvex::RefPtr<Orvex::Array>& items() const { return m_items; }
    void setItems(Orvex::RefPtr<Orvex::Array>);
    // Made empty on the first read; the chooser changes the list it was given in place.
    Orvex::RefPtr<Orvex::Array> selectedItems();
    void setSelectedItems(Orvex::RefPtr<Orvex::Array>);
    bool singeSelection() const { return m_singleSelection; }
    void setSingeSelection(bool flag) { m_singleSelection = flag; }
    bool showSubTitle() const { return m_showSubTitle; }
    void setShowSubTitle(bool flag) { m_showSubTitle = flag; }
    bool indexHidden() const { return m_indexHidden; }
    void setIndexHidden(bool flag) { m_indexHidden = flag; }
    KPChooserViewDelegate* chooserViewDelegate() const { return m_delegate.get(); }
    void setChooserViewDelegate(KPChooserViewDelegate*);
    const Orvex::String& tag() const { return m_tag; }
    void setTag(const Orvex::String& tag) { m_tag = tag; }
    const Orvex::Value& customData() const { return m_customData; }
    void setCustomData(Orvex::Value value) { m_customData = std::move(value); }

    // The first letters of the item names, without repeats, sorted case-sensitively.
    void buildSectionIndexTitles();
    const std::vector<Orvex::String>& indexTitles() const { return m_indexTitles; }
    // The row of the first item whose name begins with the title; 0 when none does.
    size_t indexForFirstChar(const Orvex::String& title, const Orvex::Array* items);

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::vector<Orvex::String> sectionIndexTitles(Orvex::TableView&) override;
    size_t sectionForSectionIndexTitle(Orvex::TableView&, const Orvex::String&, size_t index) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

private:
    Orvex::String nameOf(const Orvex::Value&);
    void reload();

    Orvex::RefPtr<Orvex::Array> m_items;
    Orvex::RefPtr<Orvex::Array> m_selectedItems;
    KPStrongDelegate<KPChooserViewDelegate> m_delegate;
    std::vector<Orvex::String> m_indexTitles;
    Orvex::String m_tag;
    Orvex::Value m_customData;
    bool m_singleSelection { false };
    bool m_showSubTitle { false };
    bool m_indexHidden { false };
};
