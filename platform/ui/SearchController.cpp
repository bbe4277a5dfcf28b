/*
 * Text changes, editing that begins in the field and calls to setActive all lead to update(), the
 * one place that calls the updater.
 */
#include "ui/SearchController.h"

#include "runtime/ClassBuilder.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(SearchController, "UISearchController")

SearchController::SearchController(RefPtr<ViewController> searchResultsController)
    : m_searchBar(make<SearchBar>())
    , m_resultsController(std::move(searchResultsController))
{
    m_searchBar->textChanged = [this](SearchBar&) { update(); };
    m_searchBar->searchTextField().addTarget([this](Control&) { setActive(true); }, ControlEvent::EditingDidBegin);
}

SearchController::~SearchController()
{
    // Both callbacks hold a bare pointer to this controller, so they must go before it does; the
    // bar is reference-counted and may live on.
    m_searchBar->textChanged = nullptr;
    m_searchBar->searchTextField().removeAllTargets();
}

void SearchController::setActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    // Clearing the text tells the updater once already.
    if (!active && !m_searchBar->text().isEmpty())
        m_searchBar->setText({});
    else
        update();
}

void SearchController::update()
{
    if (m_updater) {
        // Keeps the controller alive if the updater drops the last other reference during the
        // call.
        RefPtr<SearchController> protect(this);
        m_updater->updateSearchResultsForSearchController(*this);
    }
}

} // namespace Orvex
