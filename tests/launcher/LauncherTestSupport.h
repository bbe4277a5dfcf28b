#pragma once

#include "core/RefPtr.h"
#include "engine/KPActionPerformerDelegate.h"
#include "launcher/KPFavoritesDataSource.h"
#include "runtime/Color.h"
#include "runtime/Date.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class KPAction;
class KPActionDataSource;
class KPLocation;

namespace LauncherTest {

// A data root of the test's own with an empty store and a favorites ranking over it, installed as the
// process's provider; the clock is virtual from a fixed local moment, and the position is settable.
class FavoritesTest : public ::testing::Test {
public:
    FavoritesTest();
    ~FavoritesTest() override;

protected:
    // An action of that name, added to the store at the next free slot.
    Orvex::RefPtr<KPAction> addAction(const Orvex::String& name, bool includeInFavorites = true);
    // A run of the action at the given moment, from the given place (none when null).
    void recordRun(const KPAction&, Orvex::Date, Orvex::RefPtr<KPLocation> = nullptr);
    void moveTo(Orvex::RefPtr<KPLocation>);
    std::vector<Orvex::String> favoriteNames(const Orvex::String& domain = {});

    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    std::optional<OrvexTest::VirtualClock> m_clock;
    Orvex::RefPtr<KPActionDataSource> m_store;
    Orvex::RefPtr<KPFavoritesDataSource> m_favorites;
    Orvex::RefPtr<KPLocation> m_here;
    Orvex::Date m_now;
};

// A local moment (the test's zone is fixed to UTC).
Orvex::Date at(int year, int month, int day, int hour, int minute, double second = 0);
Orvex::RefPtr<KPLocation> place(double latitude, double longitude);
// "x,y wxh", for tables of frames.
std::string frameText(const Orvex::Rect&);
// An action without tasks, imported into the data root as `orvex import` does and answered as the person
// who imported it would: it runs without asking. Answers whether the import worked.
bool importEmptyAction(const std::filesystem::path& root, const std::string& uid, const std::string& name);
// The calls recorded so far, joined by ", ", and forgotten.
std::string takeJoined(std::vector<std::string>&);

// Every run the performer ends, as "<uid> <result>"; told on any thread.
class RunEndings final : public Orvex::Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext*, int64_t result) override;
    std::vector<std::string> endings();

private:
    std::mutex m_lock;
    std::vector<std::string> m_endings;
};

} // namespace LauncherTest
