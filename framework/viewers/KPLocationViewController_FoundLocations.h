#pragma once

#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <cstdint>
#include <functional>

class KPDataDescriptor;
namespace Orvex {
class Array;
}

// The location picker's list of places found by a text search: each row shows the location presenter's
// title and subtitle. Each search runs on a thread of its own, which nothing waits for; what the latest
// one finds is shown on the main queue.
class KPLocationViewController_FoundLocations final : public Orvex::TableViewController
    , public Orvex::TableViewDataSource
    , public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPLocationViewController_FoundLocations, Orvex::TableViewController)
public:
    KPLocationViewController_FoundLocations();
    ~KPLocationViewController_FoundLocations() override;

    Orvex::RefPtr<Orvex::Array> locations() const { return m_locations; }
    // Reloads the table.
    void setLocations(Orvex::RefPtr<Orvex::Array>);
    // Main thread. Empty text clears the list at once; other text is searched with the installed map
    // search and the places found replace the list. A failed search changes nothing, and neither does
    // one that answers after a later search began or the text was cleared.
    void findLocations(const Orvex::String& query);

    // Told on the main queue after the list changed, and when a row is chosen (its index).
    std::function<void()> locationsChanged;
    std::function<void(size_t)> locationChosen;

    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void loadView() override;

private:
    Orvex::RefPtr<Orvex::Array> m_locations;
    Orvex::RefPtr<KPDataDescriptor> m_locationPresenter;
    uint64_t m_searchGeneration { 0 };
};
