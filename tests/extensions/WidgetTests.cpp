#include "ExtensionProcess.h"
#include "common/HostApplicationLink.h"
#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "launcher/KPFavoritesViewController.h"
#include "launcher/KPSharedFavorites.h"
#include "location/LocationManager.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "notify/MemoryWarningMonitor.h"
#include "runtime/Data.h"
#include "runtime/WeakPtr.h"
#include "services/KPAppDirectory.h"
#include "support/GoldenImage.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "utilities/KPLocation.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetOrvexSupport.h"
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <unistd.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

RefPtr<Image> pngImage(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return ImageCodec::decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Size pngSize(const fs::path& file)
{
    RefPtr<Image> image = pngImage(file);
    return image ? Size { double(image->pixelWidth()), double(image->pixelHeight()) } : Size {};
}

// Processes this process started, by name, finished or not.
size_t childrenNamed(const std::string& name)
{
    size_t count = 0;
    std::error_code error;
    // Processes come and go while the list is read: a failed step ends it instead of raising.
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        std::string process = entry->path().filename().string();
        if (process.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Read with plain calls: a stream's read of a process that has just ended raises.
        std::string stat;
        int descriptor = ::open((entry->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        char buffer[512];
        ssize_t length = ::read(descriptor, buffer, sizeof buffer);
        ::close(descriptor);
        if (length <= 0)
            continue;
        stat.assign(buffer, static_cast<size_t>(length));
        // "pid (comm) state ppid …"; the name may hold blanks, so it is read up to the last ')'.
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && stat.substr(open + 1, close - open - 1) == name)
            ++count;
    }
    return count;
}

} // namespace

// Links go to the host application, `orvex open` beside the widget, which cannot open them itself; each
// one's process is collected when it ends, so that a widget that stays up keeps none behind.
TEST(Widget, LinksGoToTheHostApplicationAndLeaveNoProcessBehind)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto support = make<WidgetOrvexSupport>();
    auto link = URL::create("orvex://$orvexNotification$?chatMessage.textCopyUID=5E1A0B3C-7D2E-4F40-9A51-6B7C8D9E0F12");
    ASSERT_TRUE(link);
    EXPECT_FALSE(support->canOpenURL(link.get()));
    EXPECT_TRUE(support->openURL(link.get()));
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(openInHostApplication(*link)) << "the host application beside the program could not be started";
    EXPECT_TRUE(OrvexTest::waitUntil([] { return childrenNamed("orvex") == 0; }, std::chrono::seconds(20)))
        << childrenNamed("orvex") << " host processes were left behind";
}

// Expanded, the widget is as tall as its grid plus 16 points and never under 184; compact, it takes the
// height the host offers.
TEST(Widget, DrawsTheFavoritesAtTheHeightOfItsMode)
{
    OrvexTest::TemporaryDirectory home;
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
        Size pixels;
    };
    const std::vector<Case> cases = {
        { { "--scale", "2" }, "{\"width\":360,\"height\":184}", { 720, 368 } },
        { { "--compact", "110", "--width", "320", "--scale", "1" }, "{\"width\":320,\"height\":110}", { 320, 110 } },
        { { "--dark", "--scale", "1" }, "{\"width\":360,\"height\":184}", { 360, 184 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arguments.front());
        fs::path png = home.path() / "widget.png";
        fs::remove(png);
        auto arguments = testCase.arguments;
        arguments.insert(arguments.end(), { "--png", png.string() });
        std::string output = OrvexTest::runProgram(home.path(), ORVEX_WIDGET_PROGRAM, arguments);
        EXPECT_NE(output.find(testCase.printed), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        EXPECT_EQ(pngSize(png), testCase.pixels) << output;
    }

    // Pinned favorites fill a narrow widget beyond its least height.
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "messages.actions";
    ASSERT_NE(OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() }).find("exit=0"), std::string::npos);
    {
        OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
        for (const char* uid : { "E7E00000-0000-4000-8000-000000003001", "E7E00000-0000-4000-8000-000000003011",
                 "E7E00000-0000-4000-8000-000000003021", "E7E00000-0000-4000-8000-000000003031", "E7E00000-0000-4000-8000-000000003041",
                 "E7E00000-0000-4000-8000-000000003051" })
            KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(uid);
    }
    fs::path png = home.path() / "favorites.png";
    std::string output = OrvexTest::runProgram(home.path(), ORVEX_WIDGET_PROGRAM, { "--width", "160", "--scale", "1", "--png", png.string() });
    auto lines = OrvexTest::jsonLines(output);
    ASSERT_FALSE(lines.empty()) << output;
    EXPECT_GT(lines.back()->get("height").doubleValue(), 184) << output;
    EXPECT_EQ(pngSize(png).height, lines.back()->get("height").doubleValue()) << output;

}

// The engine runs only while the widget is on screen, and the size follows the host's display mode only
// then: compact takes the offered size, expanded asks for the grid's.
TEST(Widget, TheEngineAndTheSizeFollowTheWidgetOnScreen)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    auto widget = make<TodayViewController>();
    widget->view();
    EXPECT_EQ(widget->largestAvailableDisplayMode(), TodayViewController::Expanded) << "the widget asks to be expanded";
    Size expanded = widget->calcPreferredContentSize();
    EXPECT_EQ(expanded, (Size { 0, 184 })) << "an empty grid still asks for 184 points";

    widget->widgetActiveDisplayModeDidChange(TodayViewController::Compact, { 300, 110 });
    EXPECT_NE(widget->preferredContentSize(), (Size { 300, 110 })) << "not on screen yet";

    ASSERT_TRUE(presenter->rootViewController()->presentViewController(widget, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return widget->appeared(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(KPActionPerformer::actionPerformer()->active());
    EXPECT_EQ(TodayViewController::todayViewController(), widget.get());
    widget->widgetActiveDisplayModeDidChange(TodayViewController::Compact, { 300, 110 });
    EXPECT_EQ(widget->preferredContentSize(), (Size { 300, 110 }));
    widget->widgetActiveDisplayModeDidChange(TodayViewController::Expanded, { 300, 600 });
    EXPECT_EQ(widget->preferredContentSize(), expanded);
    EXPECT_TRUE(widget->widgetPerformUpdate());

    presenter->rootViewController()->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !widget->appeared(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(KPActionPerformer::actionPerformer()->active()) << "the engine stops with the widget";

    // Shown again in the compact mode, the widget keeps the host's size rather than ask for the grid's.
    widget->widgetActiveDisplayModeDidChange(TodayViewController::Compact, { 300, 110 });
    EXPECT_EQ(widget->preferredContentSize(), expanded) << "not on screen";
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(widget, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return widget->appeared(); }, std::chrono::seconds(5)));
    widget->widgetActiveDisplayModeDidChange(TodayViewController::Compact, { 300, 110 });
    presenter->rootViewController()->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !widget->appeared(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(widget, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return widget->appeared(); }, std::chrono::seconds(5)));
    EXPECT_EQ(widget->preferredContentSize(), (Size { 300, 110 }));
    presenter->rootViewController()->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !widget->appeared(); }, std::chrono::seconds(5)));

    // A host without display modes gets the grid's height as the view loads and whenever it is shown,
    // and is not asked for the expanded mode.
    auto fixed = make<TodayViewController>();
    fixed->setExtensionSupportsDisplayModes(false);
    fixed->view();
    EXPECT_EQ(fixed->largestAvailableDisplayMode(), TodayViewController::Compact);
    EXPECT_EQ(fixed->preferredContentSize(), expanded);
    fixed->setPreferredContentSize({ 300, 110 });
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(fixed, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fixed->appeared(); }, std::chrono::seconds(5)));
    EXPECT_EQ(fixed->preferredContentSize(), expanded);
    presenter->rootViewController()->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fixed->appeared(); }, std::chrono::seconds(5)));
    Presenter::setCurrent(nullptr);
}

// The grid asks the scheduler which background runs may start (only its favorites' runs) from its
// embedding on and while the widget is shown; once the widget has left the screen it asks no more.
TEST(Widget, TheGridIsASchedulerDelegateOnlyWhileTheWidgetIsShown)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    auto other = make<KPAction>();
    other->initWithUid(UUID::createString(), "Not a Favorite", nullptr);
    auto& scheduler = KPActionPerformer::actionPerformer()->scheduler();
    ASSERT_TRUE(scheduler.delegatesAllowAction(*other));

    auto widget = make<TodayViewController>();
    widget->view();
    EXPECT_FALSE(scheduler.delegatesAllowAction(*other)) << "embedded, the grid asks already";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(presenter->rootViewController()->presentViewController(widget, false));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return widget->appeared(); }, std::chrono::seconds(5)));
        EXPECT_FALSE(scheduler.delegatesAllowAction(*other));
        presenter->rootViewController()->dismissViewController(false);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !widget->appeared(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(scheduler.delegatesAllowAction(*other)) << "the grid left the scheduler's delegates";
    }

    // The grid goes with the view; a new view embeds a new grid, which asks again.
    WeakPtr<KPFavoritesViewController> grid { RefPtr<KPFavoritesViewController>(widget->favoritesViewController()) };
    widget->setView(nullptr);
    EXPECT_FALSE(widget->favoritesViewController());
    EXPECT_FALSE(grid.strongRef()) << "the grid was released";
    widget->view();
    ASSERT_TRUE(widget->favoritesViewController());
    EXPECT_FALSE(scheduler.delegatesAllowAction(*other));
    Presenter::setCurrent(nullptr);
}

// A memory warning lets the app directory go; the next use makes a fresh one.
TEST(Widget, AMemoryWarningReleasesTheAppDirectory)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto widget = make<TodayViewController>();
    widget->view();
    RefPtr<KPAppDirectory> before = KPAppDirectory::appDirectory();
    ASSERT_EQ(KPAppDirectory::appDirectory(), before);
    MemoryWarningMonitor::postWarning();
    EXPECT_TRUE(
        RunLoop::main().runUntil([&] { return KPAppDirectory::appDirectory() != before; }, std::chrono::seconds(5)));
}

// The widget's drawing as a person sees it: the pinned favorites' tiles, dark names on white and light
// ones in the dark appearance. A favorite renamed by one letter no longer matches.
TEST(Widget, GoldenFavorites)
{
    OrvexTest::TemporaryDirectory home;
    fs::path actions = fs::path(ORVEX_TEST_FIXTURES) / "extensions" / "messages.actions";
    ASSERT_NE(OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "import", actions.string() }).find("exit=0"),
        std::string::npos);
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    for (const char* uid : { "E7E00000-0000-4000-8000-000000003001", "E7E00000-0000-4000-8000-000000003011",
             "E7E00000-0000-4000-8000-000000003021", "E7E00000-0000-4000-8000-000000003031" })
        KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(uid);
    auto drawn = [&](bool dark) {
        fs::path png = home.path() / "widget.png";
        fs::remove(png);
        std::vector<std::string> arguments { "--width", "320", "--scale", "2", "--png", png.string() };
        if (dark)
            arguments.push_back("--dark");
        std::string output = OrvexTest::runProgram(home.path(), ORVEX_WIDGET_PROGRAM, arguments);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return pngImage(png);
    };
    for (bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        RefPtr<Image> image = drawn(dark);
        ASSERT_TRUE(image);
        OrvexTest::expectImageMatchesGolden(
            *image, "tests/extensions/golden", dark ? "widget-favorites-dark" : "widget-favorites-light");
    }
    if (std::getenv("ORVEX_UPDATE_GOLDEN"))
        return;

    auto store = KPActionDataSource::dataSource();
    store->loadActionIndex(false);
    RefPtr<Object> copy = store->actionByUID("E7E00000-0000-4000-8000-000000003011")->clone();
    auto* renamed = dynamic_cast<KPAction*>(copy.get());
    ASSERT_TRUE(renamed);
    renamed->setName("msgnumbex");
    ASSERT_TRUE(store->updateAction(RefPtr<KPActionBase>(renamed), nullptr));
    RefPtr<Image> changed = drawn(false);
    RefPtr<Image> golden = OrvexTest::storedGolden("tests/extensions/golden", "widget-favorites-light");
    ASSERT_TRUE(changed && golden);
    ASSERT_EQ(changed->pixelWidth(), golden->pixelWidth());
    ASSERT_EQ(changed->pixelHeight(), golden->pixelHeight());
    EXPECT_FALSE(OrvexTest::compareWithGolden(*changed, *golden).matches()) << "one letter of a name changed";
}

// An action saved in the store while the widget is shown keeps the region of its trigger place current:
// a place that moved stops the old region and starts the new one, an equal place touches no region, and a
// place removed stops its region.
TEST(Widget, ActionUpdatesMoveTheRegionsOfTheirPlaces)
{
    OrvexTest::TemporaryDirectory home;
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto presenter = ScriptedPresenter::create();
    Presenter::setCurrent(presenter);
    auto widget = make<TodayViewController>();
    ASSERT_TRUE(presenter->rootViewController()->presentViewController(widget, false));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return widget->appeared(); }, std::chrono::seconds(5)));

    auto place = [](double latitude, double longitude, double radius) {
        auto location = KPLocation::locationWithLatitude(latitude, longitude, Value(), 0);
        location->setRadius(radius);
        location->setNotifyWhenArrive(true);
        return location;
    };
    auto store = KPActionDataSource::dataSource();
    auto action = make<KPAction>();
    action->initWithUid(UUID::createString(), "Arrive", nullptr);
    action->setLocation(place(52.52, 13.405, 150));
    store->addAction(action, nullptr);
    const String uid = action->uid();
    auto regions = LocationManager::create();
    auto regionOf = [&]() -> std::optional<CircularRegion> {
        for (const auto& region : regions->monitoredRegions()) {
            if (region.identifier == uid)
                return region;
        }
        return std::nullopt;
    };
    auto saved = [&](RefPtr<KPLocation> location) {
        RefPtr<Object> copy = store->actionByUID(uid)->clone();
        auto* edited = dynamic_cast<KPAction*>(copy.get());
        edited->setLocation(location);
        ASSERT_TRUE(store->updateAction(RefPtr<KPActionBase>(edited), nullptr));
    };
    EXPECT_FALSE(regionOf()) << "adding an action is not the widget's concern";

    saved(place(48.8584, 2.2945, 200));
    auto moved = regionOf();
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->center.latitude, 48.8584);
    EXPECT_DOUBLE_EQ(moved->center.longitude, 2.2945);
    EXPECT_DOUBLE_EQ(moved->radius, 200);

    // Equal places, one object or another: the region is left as it is (here: stopped by someone else).
    regions->stopMonitoringForRegion(uid);
    saved(place(48.8584, 2.2945, 200));
    EXPECT_FALSE(regionOf()) << "an equal place touched the region";

    regions->startMonitoringForRegion({ uid, { 48.8584, 2.2945 }, 200 });
    saved(nullptr);
    EXPECT_FALSE(regionOf()) << "the region of a removed place is still watched";

    presenter->rootViewController()->dismissViewController(false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !widget->appeared(); }, std::chrono::seconds(5)));
    Presenter::setCurrent(nullptr);
}
