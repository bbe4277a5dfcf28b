#pragma once

#include "ui/ViewController.h"

namespace Orvex {

class SearchBar;
class SearchController;

// Told whenever the search text or the controller's activity changes ("UISearchResultsUpdating").
class SearchResultsUpdating {
public:
    virtual ~SearchResultsUpdating() = default;
    virtual void updateSearchResultsForSearchController(SearchController&) = 0;
};

// A search bar that a screen puts into its navigation item, with an optional screen of results
// ("UISearchController"). Typing into the bar activates the search; each change of the text and of
// the activity tells the updater, which is not owned.
class SearchController final : public ViewController {
    ORVEX_OBJECT(SearchController, ViewController)
public:
    explicit SearchController(RefPtr<ViewController> searchResultsController = nullptr);
    ~SearchController() override;

    SearchBar& searchBar() { return *m_searchBar; }
    RefPtr<ViewController> searchResultsController() const { return m_resultsController; }
    SearchResultsUpdating* searchResultsUpdater() const { return m_updater; }
    void setSearchResultsUpdater(SearchResultsUpdating* updater) { m_updater = updater; }
    bool isActive() const { return m_isActive; }
    void setActive(bool);
    bool obscuresBackgroundDuringPresentation() const { return m_obscuresBackground; }
    void setObscuresBackgroundDuringPresentation(bool obscures) { m_obscuresBackground = obscures; }
    bool hidesNavigationBarDuringPresentation() const { return m_hidesNavigationBar; }
    void setHidesNavigationBarDuringPresentation(bool hides) { m_hidesNavigationBar = hides; }

private:
    void update();

    RefPtr<SearchBar> m_searchBar;
    RefPtr<ViewController> m_resultsController;
    SearchResultsUpdating* m_updater { nullptr };
    bool m_isActive { false };
    bool m_obscuresBackground { true };
    bool m_hidesNavigationBar { true };
};

} // namespace Orvex
