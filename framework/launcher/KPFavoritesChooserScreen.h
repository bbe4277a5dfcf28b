#pragma once

#include "engine/KPActionPerformerQueue.h"
#include "launcher/KPFavoritesChooser.h"
#include "ui/SearchController.h"
#include "ui/TableViewCell.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include <array>

namespace Orvex {
class ImageView;
class Label;
class NavigationController;
} // namespace Orvex
class KPActionIconView;
class KPFavoritesChooserScreen;

// One row of the chooser: icon, title and a subtitle that moves the title to the middle when hidden.
class KPFavoritesChooserTableCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPFavoritesChooserTableCell, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "favoriteCell";
    KPFavoritesChooserTableCell();
    ~KPFavoritesChooserTableCell() override;

    KPActionIconView& icon() { return *m_icon; }
    Orvex::Label& title() { return *m_title; }
    Orvex::Label& subtitle() { return *m_subtitle; }
    bool subTitleHidden() const;
    void setSubTitleHidden(bool);
    // Between title and subtitle: 11.5 with the subtitle hidden, else 4.
    double verticalSpace() const { return m_verticalSpace; }

    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPActionIconView> m_icon;
    Orvex::RefPtr<Orvex::Label> m_title;
    Orvex::RefPtr<Orvex::Label> m_subtitle;
    double m_verticalSpace { 4 };
};

// The band above the list that previews what the pasteboard will pass on: its picture, its text (with a
// compass for links), or the thumbnail of the first type the chooser asks for.
class KPDataPreview final : public Orvex::View {
    ORVEX_OBJECT(KPDataPreview, Orvex::View)
public:
    KPDataPreview();
    ~KPDataPreview() override;
    void setFavoritesChooser(KPFavoritesChooserScreen*);
    Orvex::ImageView& imageView() { return *m_imageView; }
    Orvex::Label& label() { return *m_label; }
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<Orvex::Label> m_label;
};

// The favorites chooser ("favoritesChooser" of the "Utility" storyboard): up to three sections (the
// favorites, every other action, the catalogue's ready-made actions), each offering only what accepts the
// chooser's type identifiers and what its delegate accepts, narrowed by the search text. A choice or the
// Cancel is reported exactly once.
class KPFavoritesChooserScreen final : public Orvex::TableViewController,
                                       public Orvex::TableViewDataSource,
                                       public Orvex::TableViewDelegate,
                                       public Orvex::SearchResultsUpdating,
                                       public KPActionPerformerHints {
    ORVEX_OBJECT(KPFavoritesChooserScreen, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "favoritesChooser";
    enum SectionType : int { Favorites = 0, Actions = 1, DirectoryActions = 2 };

    static Orvex::RefPtr<KPFavoritesChooserScreen> newInstance();
    // A chooser for the types inside a navigation controller of its own.
    static Orvex::RefPtr<Orvex::NavigationController> newInstance(std::optional<std::vector<Orvex::String>> utis);
    static KPFavoritesChooserScreen* chooserIn(Orvex::NavigationController&);

    KPFavoritesChooserScreen();
    ~KPFavoritesChooserScreen() override;

    const std::optional<std::vector<Orvex::String>>& utis() const { return m_utis; }
    void setUtis(std::optional<std::vector<Orvex::String>> utis) { m_utis = std::move(utis); }
    void setFavoritesChooserDelegate(std::shared_ptr<KPFavoritesChooserDelegate> delegate) { m_delegate = std::move(delegate); }
    const Orvex::RefPtr<Orvex::Object>& userInfo() const { return m_userInfo; }
    void setUserInfo(Orvex::RefPtr<Orvex::Object>);
    bool previewAvailable() const { return m_previewAvailable; }
    void setPreviewAvailable(bool available) { m_previewAvailable = available; }
    void setAllowActionPerformerPerformAction(bool allow) { m_allowPerform = allow; }
    bool allowActionPerformerPerformAction() const override { return m_allowPerform; }
    void setInExtension(bool inExtension) { m_inExtension = inExtension; }
    bool previewVisible() const { return static_cast<bool>(m_preview); }
    void setPreviewVisible(bool);
    KPDataPreview* preview() const { return m_preview.get(); }

    void done(const Orvex::RefPtr<KPAction>&, bool isDirectoryAction);
    void doCancel() { done(nullptr, false); }
    bool refreshFavorites(const Orvex::String& searchText);
    // Whether the action's name, display name, description, short identifier or tags hold the terms of
    // the lowercased text: "a,b" any of them, "a+b" all of them (also "a,b+c", a "+" after the first ",").
    static bool actionContains(const KPAction&, const Orvex::String& lowercasedText);

    size_t sectionCount() const { return m_sectionTypes.size(); }
    int sectionTypeForSection(size_t) const;
    const std::vector<Orvex::RefPtr<KPAction>>& actionsForSectionType(int) const;
    Orvex::RefPtr<KPAction> actionForIndexPath(Orvex::IndexPath) const;

    // TableViewDataSource, TableViewDelegate
    size_t numberOfSections(Orvex::TableView&) override { return sectionCount(); }
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    // Dragging the list hides the preview.
    void scrollViewWillBeginDragging(Orvex::ScrollView&) override;
    // SearchResultsUpdating
    void updateSearchResultsForSearchController(Orvex::SearchController&) override;

protected:
    void viewDidLoad() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle previous) override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    std::vector<Orvex::RefPtr<KPAction>> filterAllActions(const std::vector<Orvex::RefPtr<KPAction>>&, bool isDirectoryAction);
    static std::vector<Orvex::RefPtr<KPAction>> filterActions(const std::vector<Orvex::RefPtr<KPAction>>&, const Orvex::String& text);
    void updatePreviewButton();
    void applyInterfaceStyle();

    std::optional<std::vector<Orvex::String>> m_utis;
    std::shared_ptr<KPFavoritesChooserDelegate> m_delegate;
    Orvex::RefPtr<Orvex::Object> m_userInfo;
    bool m_previewAvailable { true };
    bool m_allowPerform { false };
    bool m_inExtension { false };
    bool m_reported { false };
    bool m_loaded { false };
    std::array<std::vector<Orvex::RefPtr<KPAction>>, 3> m_all;
    std::array<std::vector<Orvex::RefPtr<KPAction>>, 3> m_shown;
    std::vector<int> m_sectionTypes;
    Orvex::RefPtr<KPDataPreview> m_preview;
    Orvex::RefPtr<Orvex::SearchController> m_searchController;
};
