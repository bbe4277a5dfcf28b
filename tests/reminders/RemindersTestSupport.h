#pragma once

#include "calendar/EventStore.h"
#include "image/Image.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPReminder.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace RemindersTest {

// A data root of its own (UTC, American English), a reminders data source over its calendar store,
// installed as the process's, and helpers that make lists and reminders through it.
class RemindersTest : public ::testing::Test {
protected:
    RemindersTest();
    ~RemindersTest() override;

    const Orvex::RefPtr<KPRemindersDataSourceImpl>& dataSource() const { return m_dataSource; }
    static Orvex::RefPtr<Orvex::EventStore> store() { return Orvex::EventStore::shared(); }
    std::filesystem::path calendarsFolder() const;
    std::filesystem::path fileOf(const KPReminder&) const;
    std::string fileText(const KPReminder&) const;

    // A saved list or template of that title.
    Orvex::RefPtr<KPCalendar> makeList(const char* title, bool isTemplate = false);
    // A saved reminder of the list, set up by the function first.
    Orvex::RefPtr<KPReminder> addReminder(const Orvex::RefPtr<KPCalendar>&, const char* title,
        const std::function<void(KPReminder&)>& setUp = {});
    // What the list's listing answers, waited for.
    KPReminders list(const Orvex::RefPtr<KPCalendar>&, bool includeCompleted = false, bool includeHidden = false);
    static std::vector<std::string> titles(const KPReminders&);
    // A wrapper read afresh from the store.
    Orvex::RefPtr<KPReminder> reread(const KPReminder&);
    // Runs the main loop (and its timers, on the virtual clock) until the condition holds.
    static bool runUntil(const std::function<bool()>& condition);
    static void drainMainLoop();

    // The device's position from now on: a replayed track of one point, taken by the process's
    // location service (the main loop is served until it knows the place).
    static void placeDeviceAt(double latitude, double longitude);

    // The file as python3-icalendar reads it, one "name<TAB>value" a line.
    static std::vector<std::string> readWithICalendar(const std::filesystem::path&);
    // A VTODO file of the list's folder written as another program would, answered by its UID.
    std::string writeForeignFile(const KPCalendar&, const std::string& uid, const std::string& body);

private:
    OrvexTest::TemporaryDirectory m_home;
    OrvexTest::ScopedEnvironment m_environment;
    Orvex::RefPtr<KPRemindersDataSourceImpl> m_dataSource;
};

// Compares the image with "tests/reminders/golden/<name>.png"; ORVEX_UPDATE_GOLDEN=1 writes it instead.
void expectMatchesGolden(const Orvex::Image&, const std::string& name);

} // namespace RemindersTest
