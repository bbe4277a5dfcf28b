/*
 * Runs a text search on a background thread and lists the places found. findLocations numbers each
 * search, the worker asks the provider, and the answer returns to the main loop, where
 * setLocations reloads the table and locationsChanged tells the owner. Row taps go out through
 * locationChosen.
 */
#include "viewers/KPLocationViewController_FoundLocations.h"

#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include "tasks/personal/KPTask_LocalSearch.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPMapSearchProvider.h"
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocationViewController_FoundLocations)

KPLocationViewController_FoundLocations::KPLocationViewController_FoundLocations() = default;

KPLocationViewController_FoundLocations::~KPLocationViewController_FoundLocations() = default;

void KPLocationViewController_FoundLocations::loadView()
{
    TableViewController::loadView();
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    m_locationPresenter = KPDataDescriptor::obtainDataDescriptorForType(3);
}

void KPLocationViewController_FoundLocations::setLocations(RefPtr<Array> locations)
{
    m_locations = std::move(locations);
    // Before the view is loaded the list is just kept; touching the table here would be too early.
    if (isViewLoaded())
        tableView().reloadData();
}

void KPLocationViewController_FoundLocations::findLocations(const String& query)
{
    // Only the latest search may change the list: an earlier one that answers late, or one answering
    // after the text was cleared, is dropped.
    uint64_t search = ++m_searchGeneration;
    WeakPtr<KPLocationViewController_FoundLocations> weak { RefPtr<KPLocationViewController_FoundLocations>(this) };
    // Carries its own search number. If "Ro" is search 1 and "Rome" search 2, a late answer to 1
    // finds the counter at 2 and is dropped.
    auto show = [weak, search](RefPtr<Array> locations) {
        auto self = weak.strongRef();
        if (!self || self->m_searchGeneration != search)
            return;
        self->setLocations(std::move(locations));
        if (self->locationsChanged)
            self->locationsChanged();
    };
    if (query.isEmpty()) {
        // Runs at once on the calling thread; the counter has already moved on, so a search still
        // running can't refill the list.
        show(nullptr);
        return;
    }
    RefPtr<KPMapSearchProvider> provider = KPMapSearchProvider::current();
    if (!provider)
        return;
    // Left to finish on its own: the screen never waits for a search, however slow.
    std::thread([show, provider, query] {
        Thread::setCurrentName("orvex.locationPicker.search");
        String error;
        RefPtr<Array> items = provider->search(query, error);
        // A failed search leaves the old list standing, and locationsChanged isn't called.
        if (!items)
            return;
        // The counter, list and table are touched on the main loop alone, so they need no lock.
        RunLoop::main().post([show, items] { show(KPTask_LocalSearch::convertMapItemsToLocations(*items)); });
    }).detach();
}

size_t KPLocationViewController_FoundLocations::numberOfRowsInSection(TableView&, size_t)
{
    return m_locations ? m_locations->count() : 0;
}

RefPtr<TableViewCell> KPLocationViewController_FoundLocations::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier("locationCell");
    if (!cell)
        cell = make<TableViewCell>(TableViewCell::Style::Subtitle, "locationCell");
    // Without a list the presenter is given an empty value. The presenter itself is set in
    // loadView.
    Value location = m_locations ? m_locations->at(path.row) : Value();
    cell->textLabel().setText(m_locationPresenter->titleForData(location));
    cell->detailTextLabel().setText(m_locationPresenter->subTitleForData(location));
    return cell;
}

void KPLocationViewController_FoundLocations::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    if (locationChosen)
        locationChosen(path.row);
}
