/*
 * Builds the surroundings of the launcher tests: a temporary data root, a virtual clock, and a
 * store with a favorites source over it that is installed for the whole process. A test adds
 * actions, records runs at chosen moments and places, and reads the ranking back as names. Timers
 * are served by moving the virtual clock first and draining the main loop after it. For tests of
 * the whole command, the launcher runs on the calling thread while the test's person acts on a
 * second one.
 */
#include "LauncherTestSupport.h"

#include "HostCommands.h"
#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPActionUsage.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Clock.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/ScreenDriver.h"
#include "runtime/Dictionary.h"
#include "utilities/KPLocation.h"
#include <SDL.h>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace Orvex;

namespace LauncherTest {

Date at(int year, int month, int day, int hour, int minute, double second)
{
    return OrvexTest::utc(year, month, day, hour, minute, second);
}

RefPtr<KPLocation> place(double latitude, double longitude)
{
    return KPLocation::locationWithLatitude(latitude, longitude, Value(), 0);
}

std::string frameText(const Rect& rect)
{
    char text[96];
    snprintf(text, sizeof text, "%g,%g %gx%g", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    return text;
}

bool importEmptyAction(const std::filesystem::path& root, const std::string& uid, const std::string& name)
{
    // The name goes unescaped into both the file name and the JSON, so it must hold no slash,
    // quote or backslash.
    auto file = root / (name + ".action");
    std::ofstream(file) << R"({ "$class$" : "KPAction", "uid" : ")" << uid << R"(", "name" : ")" << name
                        << R"(", "runtimeTasks" : { "$class$" : "KPTasks", "tasks" : [ ] } })";
    if (importCommand({ file.string() }) != 0)
        return false;
    HostStore::open()->updateActionWithUID(String::fromUTF8(uid), [](KPAction& stored) { stored.setPromptToLaunch(false); });
    return true;
}

std::string takeJoined(std::vector<std::string>& calls)
{
    std::string joined;
    for (const auto& call : calls)
        joined += (joined.empty() ? "" : ", ") + call;
    calls.clear();
    return joined;
}

void RunEndings::performEnded(KPRuntimeActionContext* context, int64_t result)
{
    auto* action = context ? dynamic_cast<KPAction*>(context->action().get()) : nullptr;
    std::lock_guard lock(m_lock);
    // A run without a context, or whose action is no KPAction, is still counted, under "?".
    m_endings.push_back((action ? action->uid().utf8() : std::string("?")) + " " + std::to_string(result));
}

std::vector<std::string> RunEndings::endings()
{
    std::lock_guard lock(m_lock);
    return m_endings;
}

namespace {

class OrientedSupport final : public KPOrvexSupport {
public:
    explicit OrientedSupport(int64_t orientation) : m_orientation(orientation) { }
    int64_t interfaceOrientation() const override { return m_orientation; }

private:
    int64_t m_orientation;
};

} // namespace

DeviceScope::DeviceScope(const char* device, bool landscape)
{
    EXPECT_TRUE(DeviceProfile::setCurrent(device));
    KPOrvexSupport::setOrvexSupport(make<OrientedSupport>(landscape ? 3 : 1));
}

DeviceScope::~DeviceScope()
{
    // The scope goes back to fixed values, not to those it found, so an inner scope that ends also
    // undoes an outer one.
    KPOrvexSupport::setOrvexSupport(nullptr);
    DeviceProfile::setCurrent("phone-375");
}

void pass(double seconds)
{
    Clock::advance(std::chrono::duration<double>(seconds));
    ScreenDriver::drainMainLoop();
}

FavoritesTest::FavoritesTest()
    : m_environment({ { "ORVEX_HOME", m_root.path().c_str() }, { "TZ", "UTC" } })
    , m_now(at(2026, 3, 11, 9, 0))
{
    m_clock.emplace(m_now);
    m_store = make<KPActionDataSource>();
    m_store->load();
    m_favorites = make<KPFavoritesDataSource>(m_store);
    // The reader captures the fixture, so m_here is read at each call. The destructor takes the
    // source out of the provider before the fixture goes.
    m_favorites->setPositionReader([this] { return KPFavoritesDataSource::Position { m_here, 0 }; });
    KPFavoritesProvider::setFavorites(m_favorites);
}

FavoritesTest::~FavoritesTest()
{
    KPFavoritesProvider::setFavorites(nullptr);
    m_favorites = nullptr;
    m_clock.reset();
}

RefPtr<KPAction> FavoritesTest::addAction(const String& name, bool includeInFavorites)
{
    // The uid comes from the name, so names within a test must differ: "Timer" gives "Timer-uid".
    auto action = KPAction::actionWithUid(name + "-uid", name, nullptr, m_store->freeSlotFromIndex(0, nullptr));
    action->setIncludeInFavorites(includeInFavorites);
    m_store->addAction(action, nullptr);
    return action;
}

void FavoritesTest::recordRun(const KPAction& action, Date when, RefPtr<KPLocation> where)
{
    // The run is registered as if now were that moment and here that place. Afterwards the clock
    // returns to m_now, not to where it stood, so time let pass before is lost.
    Clock::useVirtualTime(when);
    RefPtr<KPLocation> saved = m_here;
    m_here = std::move(where);
    m_favorites->registerActionUsage(action);
    m_here = saved;
    Clock::useVirtualTime(m_now);
}

void FavoritesTest::moveTo(RefPtr<KPLocation> location)
{
    m_here = std::move(location);
}

std::vector<String> FavoritesTest::favoriteNames(const String& domain)
{
    std::vector<String> names;
    for (const auto& action : m_favorites->getFavorites(true, domain)->favorites())
        names.push_back(action->name());
    return names;
}

int runLauncher(const std::function<void()>& person)
{
    std::thread acting([&] {
        person();
        // The quit event ends the main loop, so the person must return even after a failed step,
        // or hostMain would go on waiting.
        SDL_Event quit {};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const char* command[] = { "orvex", "launcher" };
    int status = hostMain(2, const_cast<char**>(command));
    acting.join();
    return status;
}

} // namespace LauncherTest
