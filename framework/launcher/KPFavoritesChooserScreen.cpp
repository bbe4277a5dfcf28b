/*
 * Shows favorites, other actions and directory actions in one searchable table and reports a
 * single choice to a delegate. The first refresh loads the three lists into m_all, filtered by
 * type identifiers and by the delegate, so both must be set before the screen appears. Each search
 * then narrows m_all into m_shown and rebuilds m_sectionTypes, from which the table callbacks
 * answer. A tapped row ends in done, which reports at once or after dismissal. When the caller's
 * object is a pasteboard, a band with a preview of its content can be toggled over the list.
 */
#include "launcher/KPFavoritesChooserScreen.h"

#include "engine/KPUtilityStoryboard.h"
#include "launcher/KPActionIconView.h"
#include "launcher/KPFavoritesDataSource.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include "services/KPBundleImage.h"
#include "services/KPFileViewController.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/SearchBar.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/Toolbar.h"
#include "ui/ViewAnimation.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFavoritesChooserTableCell)
ORVEX_DEFINE_CLASS(KPDataPreview)
ORVEX_DEFINE_CLASS(KPFavoritesChooserScreen)

namespace {

constexpr const char* urlTypeIdentifier = "public.url";
constexpr double previewHeight = 88;

// Lives as long as the program, so actionsForSectionType can return a reference even for a section
// that does not exist.
const std::vector<RefPtr<KPAction>>& noActions()
{
    static const std::vector<RefPtr<KPAction>> none;
    return none;
}

} // namespace

// MARK: Row

KPFavoritesChooserTableCell::KPFavoritesChooserTableCell()
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_icon(make<KPActionIconView>())
    , m_title(make<Label>())
    , m_subtitle(make<Label>())
{
    m_title->setFont(Font::named("System", 17));
    m_subtitle->setFont(Font::named("System", 12));
    contentView().addSubview(m_icon);
    contentView().addSubview(m_title);
    contentView().addSubview(m_subtitle);
}

KPFavoritesChooserTableCell::~KPFavoritesChooserTableCell() = default;

bool KPFavoritesChooserTableCell::subTitleHidden() const
{
    return m_subtitle->isHidden();
}

void KPFavoritesChooserTableCell::setSubTitleHidden(bool hidden)
{
    if (hidden == subTitleHidden())
        return;
    m_subtitle->setHidden(hidden);
    // Without a subtitle the title moves down from 4 to 11.5. The offset is used only in
    // layoutSubviews, so a new layout has to be requested.
    m_verticalSpace = hidden ? 11.5 : 4;
    setNeedsLayout();
}

void KPFavoritesChooserTableCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect bounds = contentView().bounds();
    double side = 36;
    // Centres the icon vertically: in a content view 56 high its top is at (56 - 36) / 2 = 10.
    m_icon->setFrame({ { 12, (bounds.size.height - side) / 2 }, { side, side } });
    double left = 12 + side + 12;
    // Text starts at 60 and keeps 12 free on the right, so a width of 320 leaves 248. Below 72 the
    // width is held at 0 instead of going negative.
    double width = std::max(0.0, bounds.size.width - left - 12);
    m_title->setFrame({ { left, m_verticalSpace }, { width, 21 } });
    m_subtitle->setFrame({ { left, m_verticalSpace + 21 + 2 }, { width, 16 } });
}

// MARK: Preview band

KPDataPreview::KPDataPreview()
    : m_imageView(make<ImageView>())
    , m_label(make<Label>())
{
    setBackgroundColor(Color::create(0.95, 0.95, 0.95, 1));
    setShadow({ Color::create(0.5, 0.5, 0.5, 1), 0.5, { 0, 4 }, 3 });
    m_imageView->setContentMode(ContentMode::Center);
    m_imageView->setClipsToBounds(true);
    m_imageView->setImage(KPBundleImage::named("document"));
    m_label->setNumberOfLines(20);
    m_label->setFont(Font::named("System", 15));
    addSubview(m_imageView);
    addSubview(m_label);
}

KPDataPreview::~KPDataPreview() = default;

// Picks what to show in a fixed order: the pasteboard's image, else its text, else the names of
// the accepted types. Which of the two views ends up hidden also selects the arrangement in
// layoutSubviews. Without a pasteboard the band keeps its initial look.
void KPDataPreview::setFavoritesChooser(KPFavoritesChooserScreen* chooser)
{
    auto* pasteboard = chooser ? dynamic_cast<Pasteboard*>(chooser->userInfo().get()) : nullptr;
    if (!pasteboard)
        return;
    if (auto image = pasteboard->image()) {
        m_imageView->setImage(image);
        m_imageView->setContentMode(ContentMode::ScaleAspectFill);
        m_label->setHidden(true);
    } else if (String text = pasteboard->string(); !text.isNull()) {
        const auto& utis = chooser->utis();
        // Text counts as a link only when the chooser's types include the URL identifier; other
        // text is shown without an icon and gets the full width.
        if (utis && std::find(utis->begin(), utis->end(), urlTypeIdentifier) != utis->end()) {
            m_imageView->setImage(KPBundleImage::named("compass"));
            m_imageView->setTintColor(chooser->view()->tintColor());
        } else {
            m_imageView->setHidden(true);
        }
        m_label->setText(text);
    } else {
        String joined;
        const auto utis = chooser->utis().value_or(std::vector<String> {});
        // The first type with a known file extension decides the icon, and the loop ends there
        // even if no thumbnail comes back; the document image from the constructor then stays. The
        // file name is made up only to carry the extension.
        for (const auto& uti : utis) {
            String extension = NSStringExtended::extensionForUti(uti);
            if (extension.isEmpty())
                continue;
            if (auto thumbnail = KPFileViewController::thumbnail("test." + extension))
                m_imageView->setImage(thumbnail);
            break;
        }
        // All types are listed, including those without an extension: "a" and "b" become "a, b".
        // The result is empty when the chooser has no types, which leads to the message below.
        for (const auto& uti : utis)
            joined = joined.isEmpty() ? uti : joined + ", " + uti;
        if (joined.isEmpty()) {
            m_imageView->setHidden(true);
            m_label->setText("Clipboard has no content");
        } else {
            m_label->setText(joined);
        }
    }
    setNeedsLayout();
}

void KPDataPreview::layoutSubviews()
{
    View::layoutSubviews();
    Size size = bounds().size;
    // Leaves a margin of 8 on each side and clamps at 0, so a band smaller than its margins gets
    // no negative size.
    Rect whole { { 8, 8 }, { std::max(0.0, size.width - 16), std::max(0.0, size.height - 16) } };
    if (m_label->isHidden()) {
        m_imageView->setFrame(whole);
    } else if (m_imageView->isHidden()) {
        m_label->setFrame(whole);
    } else {
        // With both views shown, the icon is centred vertically (at 28 in a band 88 high). The
        // label starts at 48, which is 8 + 32 + 8, and its width loses 56 to keep 8 free on the
        // right.
        m_imageView->setFrame({ { 8, (size.height - 32) / 2 }, { 32, 32 } });
        m_label->setFrame({ { 48, 8 }, { std::max(0.0, size.width - 56), std::max(0.0, size.height - 16) } });
    }
}

// MARK: Chooser

RefPtr<KPFavoritesChooserScreen> KPFavoritesChooserScreen::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPFavoritesChooserScreen>();
}

RefPtr<NavigationController> KPFavoritesChooserScreen::newInstance(std::optional<std::vector<String>> utis)
{
    auto chooser = newInstance();
    chooser->setUtis(std::move(utis));
    return NavigationController::create(chooser);
}

// Looks only at the bottom of the stack and returns null if that is another kind of screen or the
// stack is empty. The pointer is not owning: it is good only while something keeps the chooser
// alive.
KPFavoritesChooserScreen* KPFavoritesChooserScreen::chooserIn(NavigationController& navigation)
{
    const auto& screens = navigation.viewControllers();
    return screens.empty() ? nullptr : dynamic_cast<KPFavoritesChooserScreen*>(screens.front().get());
}

KPFavoritesChooserScreen::KPFavoritesChooserScreen()
{
    setTitle("Choose Action");
}

KPFavoritesChooserScreen::~KPFavoritesChooserScreen()
{
    // The updater was set to this screen, so it is cleared here; a search controller that outlives
    // the screen would otherwise have a destroyed object as its updater.
    if (m_searchController)
        m_searchController->setSearchResultsUpdater(nullptr);
}

void KPFavoritesChooserScreen::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().registerCell(KPFavoritesChooserTableCell::reuseIdentifier, [] { return make<KPFavoritesChooserTableCell>(); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
    tableView().setRowHeight(56);
    auto navigation = navigationController();
    // Cancel is added only when this screen is the first on its stack. The handler holds the
    // screen weakly, since the screen owns the item that holds the handler and a strong reference
    // would form a cycle.
    if (navigation && navigation->viewControllers().size() && navigation->viewControllers().front().get() == this) {
        WeakPtr<KPFavoritesChooserScreen> weakSelf(this);
        navigationItem().setLeftBarButtonItem(BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.strongRef())
                self->doCancel();
        }));
    }
    // Needed here because setUserInfo leaves the button alone until the view is loaded.
    updatePreviewButton();
    m_searchController = make<SearchController>();
    m_searchController->setSearchResultsUpdater(this);
    // Results appear in this same table, so it must not be dimmed while searching.
    m_searchController->setObscuresBackgroundDuringPresentation(false);
    navigationItem().setSearchController(m_searchController);
    setDefinesPresentationContext(true);
    applyInterfaceStyle();
}

void KPFavoritesChooserScreen::traitCollectionDidChange(InterfaceStyle previous)
{
    TableViewController::traitCollectionDidChange(previous);
    // Before the view is loaded there is nothing to colour; viewDidLoad applies the style itself.
    if (isViewLoaded())
        applyInterfaceStyle();
}

// The list, its search field and the bars above them cover the screen they are shown over.
void KPFavoritesChooserScreen::applyInterfaceStyle()
{
    RefPtr<Color> ground = SystemColors::systemBackground(Appearance::currentInterfaceStyle());
    tableView().setBackgroundColor(ground);
    if (m_searchController)
        m_searchController->searchBar().setBackgroundColor(ground);
    if (RefPtr<NavigationController> navigation = navigationController())
        navigation->view()->setBackgroundColor(ground);
}

void KPFavoritesChooserScreen::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // Loads the lists on the first appearance; on later ones it only drops the search filter from
    // the shown lists.
    refreshFavorites({});
    // The table shows the lists once the screen has come up, on the next turn of the main loop.
    WeakPtr<KPFavoritesChooserScreen> weakSelf(this);
    RunLoop::main().post([weakSelf] {
        auto self = weakSelf.strongRef();
        // The screen may be gone by the time this runs, hence the weak reference. When all three
        // full lists are empty there is nothing to reload.
        if (!self || !(self->m_all[0].size() + self->m_all[1].size() + self->m_all[2].size()))
            return;
        self->tableView().reloadData();
        // Scrolling needs an existing row, so both the section and its row are checked first.
        if (self->sectionCount() && self->numberOfRowsInSection(self->tableView(), 0))
            self->tableView().scrollToRowAtIndexPath({ 0, 0 }, TableView::ScrollPosition::Top, false);
    });
}

void KPFavoritesChooserScreen::viewDidAppear(bool animated)
{
    TableViewController::viewDidAppear(animated);
    // viewWillAppear has just rebuilt the sections without a search text, so no section here means
    // that nothing at all is on offer, not that a search failed.
    if (!sectionCount() && m_delegate)
        m_delegate->noFavorites();
}

void KPFavoritesChooserScreen::setUserInfo(RefPtr<Object> userInfo)
{
    m_userInfo = std::move(userInfo);
    if (isViewLoaded())
        updatePreviewButton();
}

void KPFavoritesChooserScreen::updatePreviewButton()
{
    // The button exists only for a pasteboard with previews allowed. Otherwise any earlier button
    // is removed, so replacing the caller's object also updates the bar.
    if (!dynamic_cast<Pasteboard*>(m_userInfo.get()) || !m_previewAvailable) {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    auto image = KPBundleImage::named(previewVisible() ? "eye-selected" : "eye");
    WeakPtr<KPFavoritesChooserScreen> weakSelf(this);
    navigationItem().setRightBarButtonItem(BarButtonItem::withImage(image, BarButtonItem::Style::Plain, [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.strongRef())
            self->setPreviewVisible(!self->previewVisible());
    }));
}

void KPFavoritesChooserScreen::setPreviewVisible(bool visible)
{
    if (visible == previewVisible())
        return;
    if (visible) {
        RefPtr<View> shown = view();
        // The superview is preferred as host, so the band lies over the list instead of among its
        // subviews; a view without one hosts the band itself.
        RefPtr<View> host = shown->superview() ? shown->superview() : shown;
        auto preview = make<KPDataPreview>();
        preview->setFavoritesChooser(this);
        double toolbar = navigationController() ? navigationController()->toolbar().frame().size.height : 0;
        double search = m_searchController ? m_searchController->searchBar().frame().size.height : 0;
        // The band starts below the safe area, toolbar and search bar, less 8: with heights 64, 44
        // and 56 its top is at 156. A missing navigation or search controller counts as 0.
        preview->setFrame({ { 0, host->safeAreaInsets().top + toolbar + search - 8 }, { shown->bounds().size.width, previewHeight } });
        preview->setAlpha(0);
        host->addSubview(preview);
        m_preview = preview;
        ViewAnimation::animate(0.5, [preview] { preview->setAlpha(1); });
    } else {
        m_preview->removeFromSuperview();
        m_preview = nullptr;
    }
    // Comes after the change, because the button's image is chosen from previewVisible().
    updatePreviewButton();
}

void KPFavoritesChooserScreen::done(const RefPtr<KPAction>& action, bool isDirectoryAction)
{
    if (m_reported)
        return;
    // Set before anything is reported, so a second tap or a Cancel during the dismissal cannot
    // report again.
    m_reported = true;
    auto delegate = m_delegate;
    // Inside an extension, or when nothing presented this screen, there is no dismissal to wait
    // for and the delegate hears at once.
    if (m_inExtension || !(navigationController() ? navigationController()->presentingViewController() : presentingViewController())) {
        if (delegate)
            delegate->favoriteChosen(action, isDirectoryAction);
        return;
    }
    RefPtr<ViewController> shown = navigationController() ? RefPtr<ViewController>(navigationController()) : RefPtr<ViewController>(this);
    // The handler captures the delegate and the action by value and not the screen, so it can
    // still report if the screen is destroyed along with the dismissal. The navigation controller,
    // if there is one, is dismissed as a whole.
    shown->dismissViewController(true, [delegate, action, isDirectoryAction] {
        if (delegate)
            delegate->favoriteChosen(action, isDirectoryAction);
    });
}

// MARK: Sections

bool KPFavoritesChooserScreen::refreshFavorites(const String& searchText)
{
    // Lowercased once here, because actionContains compares against lowercased fields and does not
    // convert the text itself.
    String text = searchText.isNull() ? String() : searchText.lowercased();
    // Runs once per screen. Types or a delegate set after this no longer affect what is offered;
    // later calls only filter m_all.
    if (!m_loaded) {
        m_loaded = true;
        std::vector<RefPtr<KPAction>> actions;
        // One call fills two lists: the favorites are returned and the other actions come back
        // through the pointer.
        auto favorites = KPFavoritesDataSource::favoritesDataSource()->favoritesForUTIs(m_utis, &actions);
        std::vector<RefPtr<KPAction>> directory;
        // Stays null when no types were set, which keeps "no restriction" distinct from an empty
        // list of types.
        RefPtr<Array> identifiers;
        if (m_utis) {
            identifiers = Array::create();
            for (const auto& uti : *m_utis)
                identifiers->append(uti);
        }
        if (auto directoryActions = KPActionDirectory::actionDirectory()->actionsForUTIs(identifiers.get())) {
            for (const auto& element : *directoryActions) {
                if (auto action = element.asRef<KPAction>())
                    directory.push_back(std::move(action));
            }
        }
        m_all[Favorites] = filterAllActions(favorites, false);
        m_all[Actions] = filterAllActions(actions, false);
        m_all[DirectoryActions] = filterAllActions(directory, true);
    }
    m_sectionTypes.clear();
    // Only non-empty lists get a section, so a section number is not a list type. With no
    // favorites, 3 actions and 2 directory actions, section 0 is Actions and section 1 is
    // DirectoryActions.
    for (int type = Favorites; type <= DirectoryActions; ++type) {
        m_shown[size_t(type)] = filterActions(m_all[size_t(type)], text);
        if (!m_shown[size_t(type)].empty())
            m_sectionTypes.push_back(type);
    }
    return true;
}

std::vector<RefPtr<KPAction>> KPFavoritesChooserScreen::filterAllActions(const std::vector<RefPtr<KPAction>>& actions, bool isDirectoryAction)
{
    std::vector<RefPtr<KPAction>> kept;
    for (const auto& action : actions) {
        if (!action->includeInSearch())
            continue;
        // Without a delegate nothing is rejected here. Since this runs only during the one load, a
        // delegate that changes its mind later is not asked again.
        if (m_delegate && !m_delegate->acceptFavorite(*action, isDirectoryAction))
            continue;
        kept.push_back(action);
    }
    return kept;
}

std::vector<RefPtr<KPAction>> KPFavoritesChooserScreen::filterActions(const std::vector<RefPtr<KPAction>>& actions, const String& text)
{
    if (text.isEmpty())
        return actions;
    std::vector<RefPtr<KPAction>> kept;
    std::copy_if(actions.begin(), actions.end(), std::back_inserter(kept), [&](const auto& action) { return actionContains(*action, text); });
    return kept;
}

bool KPFavoritesChooserScreen::actionContains(const KPAction& action, const String& text)
{
    int32_t firstComma = text.find(u',');
    int32_t firstPlus = text.find(u'+');
    // The separator that comes first does not simply win: "a+b" needs both terms, "a+b,c" needs
    // any one, but "a,b+c" needs all three, because its first plus lies after its first comma. A
    // missing comma is below any plus position.
    bool allTerms = firstPlus >= 0 && firstPlus > firstComma;
    std::vector<String> terms;
    size_t start = 0;
    auto view = text.view();
    // Runs one step past the end so that the last term is closed as well; the size check comes
    // first to keep that step from reading beyond the text. For "mail, note" the terms close at 4
    // and 10 and give "mail" and "note" after trimming.
    for (size_t index = 0; index <= view.size(); ++index) {
        if (index < view.size() && view[index] != u',' && view[index] != u'+')
            continue;
        String term = NSStringExtended::trimSpacesAndTabs(text.substring(start, index - start));
        if (!term.isEmpty())
            terms.push_back(term);
        start = index + 1;
    }
    // Text made only of separators or blanks matches nothing. Without this check a lone "+" would
    // match every action, since all_of is true for an empty range.
    if (terms.empty())
        return false;
    String name = action.name().lowercased();
    String displayName = action.displayName().lowercased();
    String description = action.description().lowercased();
    String shortUID = action.shortUID().lowercased();
    String tags = action.tags().lowercased();
    // A term may be found in any of the five fields, so in the all-terms case each term can match
    // in a different one.
    auto matches = [&](const String& term) {
        return name.contains(term) || (!displayName.isEmpty() && displayName.contains(term))
            || (!description.isEmpty() && description.contains(term)) || (!shortUID.isEmpty() && shortUID.contains(term))
            || (!tags.isEmpty() && tags.contains(term));
    };
    if (allTerms)
        return std::all_of(terms.begin(), terms.end(), matches);
    return std::any_of(terms.begin(), terms.end(), matches);
}

int KPFavoritesChooserScreen::sectionTypeForSection(size_t section) const
{
    // An unknown section becomes -1, which actionsForSectionType turns into the empty list. Such a
    // section then has no rows, no title and no actions.
    return section < m_sectionTypes.size() ? m_sectionTypes[section] : -1;
}

const std::vector<RefPtr<KPAction>>& KPFavoritesChooserScreen::actionsForSectionType(int type) const
{
    return type >= Favorites && type <= DirectoryActions ? m_shown[size_t(type)] : noActions();
}

RefPtr<KPAction> KPFavoritesChooserScreen::actionForIndexPath(IndexPath path) const
{
    const auto& actions = actionsForSectionType(sectionTypeForSection(path.section));
    return path.row < actions.size() ? actions[path.row] : nullptr;
}

size_t KPFavoritesChooserScreen::numberOfRowsInSection(TableView&, size_t section)
{
    return actionsForSectionType(sectionTypeForSection(section)).size();
}

String KPFavoritesChooserScreen::titleForHeaderInSection(TableView&, size_t section)
{
    switch (sectionTypeForSection(section)) {
    case Favorites:
        return "Favorites";
    case Actions:
        return "Actions";
    case DirectoryActions:
        return "Directory Actions";
    default:
        return {};
    }
}

RefPtr<TableViewCell> KPFavoritesChooserScreen::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier(KPFavoritesChooserTableCell::reuseIdentifier);
    auto* row = dynamic_cast<KPFavoritesChooserTableCell*>(cell.get());
    auto action = actionForIndexPath(path);
    // A path without an action returns the cell as dequeued, with whatever it showed before.
    if (!row || !action)
        return cell;
    row->icon().setActionIcon(action->decoratedActionIcon());
    auto own = action->actionIcon();
    // The picture is the decorated icon, but the scale depends on the action's own icon: 1.67 for
    // a glyph, 1 for others or none. It is set each time because a reused cell keeps the scale of
    // its last row.
    row->icon().setImageScale(own && own->type() == KPActionIconTypeGlyph ? 1.67 : 1);
    row->title().setText(action->displayName());
    String description = action->description();
    row->subtitle().setText(description);
    row->setSubTitleHidden(NSStringExtended::isEmptyText(description));
    return cell;
}

std::optional<IndexPath> KPFavoritesChooserScreen::willSelectRowAtIndexPath(TableView&, IndexPath path)
{
    done(actionForIndexPath(path), sectionTypeForSection(path.section) == DirectoryActions);
    // Returning no path keeps the table from selecting the row; the tap has already been handled
    // by done.
    return std::nullopt;
}

void KPFavoritesChooserScreen::scrollViewWillBeginDragging(ScrollView&)
{
    // Does nothing when the band is not shown, so it can run at the start of every drag.
    setPreviewVisible(false);
}

void KPFavoritesChooserScreen::updateSearchResultsForSearchController(SearchController& controller)
{
    refreshFavorites(controller.searchBar().text());
    // Must follow the refresh directly: the row and section answers already come from the new
    // lists, and the table would otherwise keep its old counts.
    tableView().reloadData();
}
