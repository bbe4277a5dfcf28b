/*
 * Exercises the favorites chooser: how it filters and groups actions, when it tells its delegate
 * of a choice, and how it previews a pasteboard and lays itself out. Most tests load the screen
 * directly and fill its lists with refreshFavorites or an appearance transition. The tests about
 * reporting present it through KPFavoritesChooser instead and wait for it to appear. A scripted
 * presenter and a hand-driven main run loop replace real screen time, so a test decides when
 * queued work runs. The recording delegate both answers what may be offered and counts what comes
 * back.
 */
#include "LauncherTestSupport.h"

#include "launcher/KPFavoritesChooser.h"
#include "launcher/KPFavoritesChooserScreen.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Clock.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/SearchBar.h"
#include "ui/SearchController.h"
#include "ui/SystemColors.h"
#include "ui/TableView.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

// Records what the chooser reports; catalogue actions only when asked to.
class RecordingDelegate final : public KPFavoritesChooserDelegate {
public:
    void favoriteChosen(const RefPtr<KPAction>& action, bool isDirectoryAction) override
    {
        // Counted apart from the chosen action because cancelling also reports, with a null
        // action: chosen alone can't tell a cancel from no report yet.
        ++reports;
        chosen = action;
        directory = isDirectoryAction;
    }
    void noFavorites() override { ++empty; }
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return offerCatalogue || !isDirectoryAction; }

    // May be changed between choosers; set it before refreshFavorites, which builds the lists.
    bool offerCatalogue { false };
    int reports { 0 };
    int empty { 0 };
    RefPtr<KPAction> chosen;
    bool directory { false };
};

class FavoritesChooser : public FavoritesTest {
protected:
    FavoritesChooser()
        : m_presenter(ScriptedPresenter::create())
    {
        Presenter::setCurrent(m_presenter);
    }
    // Drains the main loop while the presenter, navigation and delegate members still exist, so
    // work a test left queued doesn't run after they are gone.
    ~FavoritesChooser() override
    {
        Presenter::setCurrent(nullptr);
        runLoopUntilIdle();
    }

    // Gives a chooser whose view is loaded but which hasn't appeared, so its lists stay empty
    // until refreshFavorites or an appearance transition. Without types nothing is filtered by
    // type.
    RefPtr<KPFavoritesChooserScreen> loadedChooser(std::optional<std::vector<String>> utis = std::nullopt)
    {
        auto navigation = KPFavoritesChooserScreen::newInstance(std::move(utis));
        RefPtr<KPFavoritesChooserScreen> chooser(KPFavoritesChooserScreen::chooserIn(*navigation));
        chooser->setFavoritesChooserDelegate(m_delegate);
        // Holds the navigation controller past this call. A second call replaces it, so
        // m_navigation belongs to the chooser loaded last.
        m_navigation = navigation;
        chooser->view();
        return chooser;
    }
    // Flattens the lists to one string a section, going from section index to section type to
    // actions. Names are joined by single spaces, so "Actions: Alpha Mail Zeta mail" is two
    // actions, not four.
    std::vector<std::string> sections(KPFavoritesChooserScreen& chooser)
    {
        std::vector<std::string> listed;
        for (size_t section = 0; section < chooser.sectionCount(); ++section) {
            std::string line = chooser.titleForHeaderInSection(chooser.tableView(), section).utf8() + ":";
            for (const auto& action : chooser.actionsForSectionType(chooser.sectionTypeForSection(section)))
                line += " " + action->name().utf8();
            listed.push_back(line);
        }
        return listed;
    }

    // Takes turns until runOnce returns false. It leaves the clock alone, unlike waitFor, so it
    // suits queued work rather than animations.
    static void runLoopUntilIdle()
    {
        while (RunLoop::main().runOnce()) { }
    }
    // Animations end on the process clock, which these tests move along while they wait.
    static bool waitFor(const std::function<bool()>& condition)
    {
        // The clock moves before the condition is tested: an animation of 300 ms begun just before
        // the wait is due by the third test of the condition.
        return OrvexTest::runLoopUntil(RunLoop::main(), [&] {
            Clock::advance(std::chrono::milliseconds(100));
            return condition();
        });
    }

    RefPtr<ScriptedPresenter> m_presenter;
    RefPtr<NavigationController> m_navigation;
    std::shared_ptr<RecordingDelegate> m_delegate { std::make_shared<RecordingDelegate>() };
};

TEST_F(FavoritesChooser, SearchTermsMatchAnyOrAll)
{
    auto action = KPAction::actionWithUid("uid", "Mail Photo", nullptr, 0);
    // The description, short UID and tags hold words that the name lacks, so a match on
    // "pictures", "MP1" or "Social" proves that very field is searched.
    action->setDescription("Share pictures");
    action->setShortUID("MP1");
    action->setTags("Social");
    // A comma means any, a plus means all, and the comma splits first: "video+audio,mail" reads as
    // (video and audio) or mail, which matches through mail. Read the other way, video and (audio
    // or mail), it would fail. Terms joined by a plus may match in different fields, as
    // "pictures+social" does. Outer blanks are trimmed but an inner space counts, and text with
    // separators and no terms matches nothing.
    struct Case {
        const char* text;
        bool matches;
    } cases[] = {
        { "mail", true }, { "mail+photo", true }, { "mail+video", false }, { "mail,video", true },
        { "video,audio", false }, { "video,audio+mail", false }, { "mail,photo+share", true },
        { "video+audio,mail", true }, { "+", false }, { ",", false }, { " + , ", false }, { " \tmail\t ", true },
        { "mail photo", true }, { "mailphoto", false }, { "social", true }, { "mp1", true }, { "pictures+social", true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(KPFavoritesChooserScreen::actionContains(*action, entry.text), entry.matches);
    }
}

TEST_F(FavoritesChooser, SectionsListFavoritesOnceThenTheOtherActions)
{
    auto often = addAction("Often");
    // Added before Alpha but expected after it: the order in the list comes from the names, not
    // from adding.
    auto zeta = addAction("Zeta mail");
    auto alpha = addAction("Alpha Mail");
    // A single recorded run, a minute old, is enough to make this a favorite; the other two have
    // none and stay under Actions.
    recordRun(*often, m_now.addingTimeInterval(-60));
    auto chooser = loadedChooser();
    chooser->refreshFavorites({});
    EXPECT_EQ(sections(*chooser), (std::vector<std::string> { "Favorites: Often", "Actions: Alpha Mail Zeta mail" }))
        << "catalogue actions left out by the delegate";
    // The upper-case term finds both "mail" and "Mail". Often doesn't match, and its section
    // vanishes rather than staying as an empty header, so Actions moves up to section 0.
    chooser->refreshFavorites("MAIL");
    EXPECT_EQ(sections(*chooser), (std::vector<std::string> { "Actions: Alpha Mail Zeta mail" }));
    chooser->refreshFavorites("often,zeta");
    EXPECT_EQ(sections(*chooser), (std::vector<std::string> { "Favorites: Often", "Actions: Zeta mail" }));
    chooser->refreshFavorites("");

    // Section 1, row 0 is Alpha Mail, since Favorites takes section 0 again.
    EXPECT_FALSE(chooser->willSelectRowAtIndexPath(chooser->tableView(), { 1, 0 })) << "no row stays selected";
    EXPECT_EQ(m_delegate->reports, 1);
    EXPECT_EQ(m_delegate->chosen, alpha);
    EXPECT_FALSE(m_delegate->directory);
    // This picks Often after a choice was already reported; the chooser ignores it, so a quick
    // second tap can't report twice.
    chooser->willSelectRowAtIndexPath(chooser->tableView(), { 0, 0 });
    EXPECT_EQ(m_delegate->reports, 1) << "one report a choice";
}

TEST_F(FavoritesChooser, OffersOnlyWhatAcceptsTheTypes)
{
    auto files = addAction("Files");
    files->setAcceptFileExtensions("public.url");
    // Stores the changed type list, so the chooser finds it when it reads its actions.
    m_store->updateAction(files, nullptr);
    addAction("Plain");
    m_delegate->offerCatalogue = true;
    auto chooser = loadedChooser(std::vector<String> { "public.url" });
    chooser->refreshFavorites({});
    auto listed = sections(*chooser);
    ASSERT_FALSE(listed.empty());
    // Only the first section is compared by text, because with the catalogue offered other
    // sections may follow; the loop below checks those by type instead.
    EXPECT_EQ(listed.front(), "Actions: Files");
    for (size_t section = 0; section < chooser->sectionCount(); ++section) {
        for (const auto& action : chooser->actionsForSectionType(chooser->sectionTypeForSection(section)))
            EXPECT_TRUE(action->isAvailableForUTIs({ "public.url" })) << action->name().utf8();
    }

    auto none = loadedChooser(std::vector<String> { "org.example.nothing" });
    // With the catalogue refused as well, nothing can accept this type, so no section is left at
    // all.
    m_delegate->offerCatalogue = false;
    none->refreshFavorites({});
    EXPECT_EQ(none->sectionCount(), 0u);
}

TEST_F(FavoritesChooser, ReportsAfterDismissingOrAtOnceInAnExtension)
{
    auto action = addAction("Only");
    auto delegate = std::make_shared<RecordingDelegate>();
    auto shown = KPFavoritesChooser::chooser()->present(m_presenter->rootViewController(), delegate, {});
    ASSERT_TRUE(shown);
    // The presented controller is the navigation controller around the chooser, hence the cast.
    auto* chooser = KPFavoritesChooserScreen::chooserIn(*static_cast<NavigationController*>(shown.get()));
    ASSERT_TRUE(chooser);
    // One section, because there is one action and this delegate refuses the catalogue.
    EXPECT_TRUE(waitFor([&] { return chooser->sectionCount() == 1; })) << "loaded as it appears";
    chooser->doCancel();
    // Must be checked before the loop runs again: the report waits for the dismissal, so that the
    // delegate is free to present something of its own.
    EXPECT_EQ(delegate->reports, 0) << "reported once dismissed";
    ASSERT_TRUE(waitFor([&] { return delegate->reports == 1; }));
    EXPECT_FALSE(delegate->chosen);
    EXPECT_FALSE(shown->presentingViewController());

    auto inExtension = std::make_shared<RecordingDelegate>();
    KPFavoritesChooserOptions options;
    options.inExtension = true;
    auto kept = KPFavoritesChooser::chooser()->present(m_presenter->rootViewController(), inExtension, options);
    ASSERT_TRUE(kept);
    auto* keptChooser = KPFavoritesChooserScreen::chooserIn(*static_cast<NavigationController*>(kept.get()));
    ASSERT_TRUE(keptChooser);
    // Row 0 exists only once appearing has loaded the lists, so the choice has to wait for that.
    ASSERT_TRUE(waitFor([&] { return keptChooser->sectionCount() == 1; }));
    keptChooser->willSelectRowAtIndexPath(keptChooser->tableView(), { 0, 0 });
    // No waiting here: the report has to arrive within the selection call itself.
    EXPECT_EQ(inExtension->reports, 1) << "at once";
    EXPECT_EQ(inExtension->chosen, action);
    EXPECT_TRUE(kept->presentingViewController()) << "the extension's own screen takes it away";
}

TEST_F(FavoritesChooser, NothingToOfferIsToldOnAppearing)
{
    // No action was added and the delegate refuses the catalogue, so loading on appearance finds
    // nothing and calls noFavorites.
    auto empty = std::make_shared<RecordingDelegate>();
    auto shown = KPFavoritesChooser::chooser()->present(m_presenter->rootViewController(), empty, {});
    ASSERT_TRUE(shown);
    ASSERT_TRUE(waitFor([&] { return empty->empty == 1; }));
}

TEST_F(FavoritesChooser, PreviewsThePasteboard)
{
    auto pasteboard = Pasteboard::create();
    pasteboard->setString("https://example.com");
    auto chooser = loadedChooser(std::vector<String> { "public.url" });
    EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem()) << "no pasteboard, no preview button";
    chooser->setUserInfo(pasteboard);
    ASSERT_TRUE(chooser->navigationItem().rightBarButtonItem());
    chooser->setPreviewVisible(true);
    ASSERT_TRUE(chooser->preview());
    EXPECT_EQ(chooser->preview()->label().text(), "https://example.com");
    EXPECT_FALSE(chooser->preview()->imageView().isHidden()) << "a link shows the compass";
    // Moves the list as a finger would, which is what has to close the preview.
    chooser->tableView().dragBy({ 0, -40 });
    EXPECT_FALSE(chooser->preview()) << "dragging the list hides it";
    chooser->setPreviewVisible(true);
    chooser->setPreviewVisible(false);
    EXPECT_FALSE(chooser->preview());

    // An empty pasteboard still gets a preview, with a message in place of the content and no
    // image.
    auto empty = Pasteboard::create();
    auto plain = loadedChooser(std::vector<String> {});
    plain->setUserInfo(empty);
    plain->setPreviewVisible(true);
    ASSERT_TRUE(plain->preview());
    EXPECT_EQ(plain->preview()->label().text(), "Clipboard has no content");
    EXPECT_TRUE(plain->preview()->imageView().isHidden());

    // Availability wins over the pasteboard: handing the pasteboard over again doesn't bring the
    // button back.
    chooser->setPreviewAvailable(false);
    chooser->setUserInfo(pasteboard);
    EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem());
}

// The band lies under the bars and the search field it overlaps by 8 points: the navigation
// controller's toolbar counts with its height, hidden or not.
TEST_F(FavoritesChooser, ThePreviewLiesUnderTheBarsAndTheSearchField)
{
    auto pasteboard = Pasteboard::create();
    pasteboard->setString("Pack the charger");
    auto chooser = loadedChooser();
    // The preview goes into the superview of the chooser's view, which this layout provides;
    // without a frame and a layout there would be no host to measure against.
    m_navigation->view()->setFrame({ {}, { 375, 667 } });
    m_navigation->view()->layoutIfNeeded();
    ASSERT_TRUE(chooser->view()->superview());
    chooser->setUserInfo(pasteboard);
    chooser->setPreviewVisible(true);
    ASSERT_TRUE(chooser->preview());
    EXPECT_TRUE(m_navigation->isToolbarHidden());
    EXPECT_DOUBLE_EQ(m_navigation->toolbar().frame().size.height, 44);
    RefPtr<View> host = chooser->view()->superview();
    double search = chooser->navigationItem().searchController()->searchBar().frame().size.height;
    // With a top inset of 20 and a search bar of 56, for example, the band starts at 20 + 44 + 56
    // - 8 = 112.
    EXPECT_DOUBLE_EQ(chooser->preview()->frame().origin.y, host->safeAreaInsets().top + 44 + search - 8);
    EXPECT_EQ(chooser->preview()->superview(), host) << "above the list, in the view that holds it";
}

// Appearing loads the lists at once; the table shows them, scrolled to its first row, on the next turn
// of the main loop.
TEST_F(FavoritesChooser, TheTableReloadsOnTheTurnAfterAppearing)
{
    // Enough rows to make the list taller than its 600 points, so there is something to scroll.
    for (int index = 0; index < 30; ++index)
        addAction(String("Action ") + String::number(int64_t(index)));
    auto chooser = loadedChooser();
    chooser->view()->setFrame({ {}, { 375, 600 } });
    // Reloading by hand shows that the table is empty because the lists are, not because it was
    // never asked.
    chooser->tableView().reloadData();
    chooser->tableView().layoutIfNeeded();
    EXPECT_EQ(chooser->tableView().numberOfSections(), 0u) << "nothing loaded before appearing";
    chooser->beginAppearanceTransition(true, false);
    EXPECT_EQ(chooser->sectionCount(), 1u) << "the lists are loaded at once";
    EXPECT_EQ(chooser->tableView().numberOfSections(), 0u) << "the table waits for the next turn";
    runLoopUntilIdle();
    EXPECT_EQ(chooser->tableView().numberOfSections(), 1u);
    chooser->endAppearanceTransition(true, false);

    // Appearing again scrolls back to the first row, on the next turn too.
    chooser->tableView().setContentOffset({ 0, 300 }, false);
    // A full disappearance comes first, so that the next transition counts as a new appearance.
    chooser->beginAppearanceTransition(false, false);
    chooser->endAppearanceTransition(false, false);
    chooser->beginAppearanceTransition(true, false);
    EXPECT_DOUBLE_EQ(chooser->tableView().contentOffset().y, 300);
    runLoopUntilIdle();
    // Not an equality: a top inset lets the table rest above its first row, for example at -50
    // with the row at 0.
    EXPECT_LE(chooser->tableView().contentOffset().y, chooser->tableView().rectForRowAtIndexPath({ 0, 0 }).origin.y)
        << "scrolled back to the first row";
}

// Shown over another screen, the list, its search field under the bar and the bars lie on the screen's
// ground and follow the appearance.
TEST_F(FavoritesChooser, TheListAndItsSearchFieldCoverTheScreenBelow)
{
    auto window = make<Window>(Rect { {}, { 375, 667 } });
    auto chooser = loadedChooser();
    window->setRootViewController(m_navigation);
    window->update();
    SearchBar& field = chooser->navigationItem().searchController()->searchBar();
    EXPECT_EQ(field.window(), window);
    // Light comes twice to check the way back from dark, and it leaves the shared style light for
    // later tests.
    for (InterfaceStyle style : { InterfaceStyle::Light, InterfaceStyle::Dark, InterfaceStyle::Light }) {
        SCOPED_TRACE(style == InterfaceStyle::Dark ? "dark" : "light");
        Appearance::setCurrentInterfaceStyle(style);
        RefPtr<Color> ground = SystemColors::systemBackground(style);
        ASSERT_TRUE(chooser->tableView().backgroundColor());
        EXPECT_TRUE(chooser->tableView().backgroundColor()->isEqual(*ground));
        ASSERT_TRUE(field.backgroundColor());
        EXPECT_TRUE(field.backgroundColor()->isEqual(*ground));
        ASSERT_TRUE(m_navigation->view()->backgroundColor());
        EXPECT_TRUE(m_navigation->view()->backgroundColor()->isEqual(*ground)) << "under the bars";
    }
}

TEST_F(FavoritesChooser, AHiddenSubtitleCentresTheTitle)
{
    KPFavoritesChooserTableCell cell;
    EXPECT_FALSE(cell.subTitleHidden());
    cell.setSubTitleHidden(true);
    EXPECT_DOUBLE_EQ(cell.verticalSpace(), 11.5);
    // Setting the same value again must not add the space twice: another 7.5 on top of 11.5 would
    // give 19.
    cell.setSubTitleHidden(true);
    EXPECT_DOUBLE_EQ(cell.verticalSpace(), 11.5);
    // Showing the subtitle again has to return exactly to the starting space.
    cell.setSubTitleHidden(false);
    EXPECT_DOUBLE_EQ(cell.verticalSpace(), 4);
}

} // namespace
