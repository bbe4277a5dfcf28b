// Cost of a store call on an unchanged folder (the stamp check of every file) and of a first read,
// for 1,000 contacts and 1,000 events. No target is set: the table shows what a call on an unchanged
// folder costs beside reading the folder afresh.

#include "calendar/EventStore.h"
#include "contacts/ContactStore.h"
#include "support/BenchSupport.h"
#include "support/TemporaryFolder.h"
#include <benchmark/benchmark.h>

using namespace Orvex;

namespace {

// Fills one temporary folder with contacts and another with hourly events, then times store reads
// over both. The unchanged-folder benchmarks keep one store for the whole loop, while the
// first-read ones create a store in each iteration. main reads both folders before the table runs,
// so the filling is done and the results are checked before any timing.
constexpr int records = 1000;

const Date weekStart(7e8);
const Date weekEnd(7e8 + 7 * 86400);
// One event starts each hour, so the week holds 168 of the 1,000. Event 167 starts in the last
// hour; event 168 starts exactly at weekEnd and is expected to be left out.
constexpr size_t eventsInTheWeek = 7 * 24;

String contactsFolder()
{
    static OrvexBench::TemporaryFolder folder("contacts");
    // The initialiser runs on the first call only, after the folder above it exists, so later
    // calls cost no more than returning the path.
    static bool filled = [] {
        auto store = ContactStore::create(String(folder.path().string()), false);
        for (int i = 0; i < records; ++i) {
            auto contact = Contact::create();
            contact->setGivenName(String("Person ") + String::number(int64_t(i)));
            contact->setFamilyName("Example");
            contact->setPhoneNumbers({ { "_$!<Mobile>!$_", "+1 555 0100" }, { "_$!<Work>!$_", "+1 555 0101" } });
            contact->setEmailAddresses({ { "_$!<Home>!$_", "person@example.com" } });
            store->save(*contact);
        }
        return true;
    }();
    (void)filled;
    return String(folder.path().string());
}

String calendarFolder()
{
    static OrvexBench::TemporaryFolder folder("calendars");
    static bool filled = [] {
        auto store = EventStore::create(String(folder.path().string()), false);
        auto calendar = store->newCalendar(CalendarEntityType::Event);
        calendar->setTitle("Bench");
        store->saveCalendar(*calendar);
        for (int i = 0; i < records; ++i) {
            auto event = store->newEvent();
            event->setCalendar(calendar);
            event->setTitle("Event");
            // Event 2 starts 7,200 seconds after weekStart and lasts 1,800, so events never
            // overlap or cross the end of the week.
            event->setStartDate(Date(7e8 + i * 3600.0));
            event->setEndDate(Date(7e8 + i * 3600.0 + 1800));
            store->save(*event);
        }
        return true;
    }();
    (void)filled;
    return String(folder.path().string());
}

void contactByIdentifierUnchangedFolder(benchmark::State& state)
{
    auto store = ContactStore::create(contactsFolder(), state.range(0));
    // This read happens before the timed loop, so the loop measures calls on a store that has
    // already listed its contacts. Record 500 stands in the middle of the list.
    String identifier = store->contacts(ContactKeys::Partial).at(records / 2)->identifier();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->unifiedContact(identifier, ContactKeys::Full));
}
// Without and with the folder watcher.
BENCHMARK(contactByIdentifierUnchangedFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void contactsFirstRead(benchmark::State& state)
{
    // Creating the store is part of the time, as a store kept from the last iteration would no
    // longer be making its first read.
    for (auto _ : state) {
        auto store = ContactStore::create(contactsFolder(), false);
        benchmark::DoNotOptimize(store->contacts(ContactKeys::Partial));
    }
}
BENCHMARK(contactsFirstRead)->Unit(benchmark::kMillisecond);

void eventsInAWeekUnchangedFolder(benchmark::State& state)
{
    // The argument, 0 or 1, turns the folder watcher off or on, and the same store serves every
    // iteration.
    auto store = EventStore::create(calendarFolder(), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(store->events(weekStart, weekEnd));
}
BENCHMARK(eventsInAWeekUnchangedFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void eventsFirstRead(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = EventStore::create(calendarFolder(), false);
        benchmark::DoNotOptimize(store->events(weekStart, weekEnd));
    }
}
BENCHMARK(eventsFirstRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    auto contacts = ContactStore::create(contactsFolder(), false);
    auto all = contacts->contacts(ContactKeys::Partial);
    OrvexBench::expectSame("contacts read", all.size() == records);
    auto found = contacts->unifiedContact(all.at(records / 2)->identifier(), ContactKeys::Full);
    // Each contact was saved with two phone numbers, so this also shows that the full record came
    // back. The test of found keeps a failed lookup from being dereferenced.
    OrvexBench::expectSame("contact by identifier", found && found->phoneNumbers().size() == 2);
    auto events = EventStore::create(calendarFolder(), false)->events(weekStart, weekEnd);
    OrvexBench::expectSame("events in a week", events.size() == eventsInTheWeek);

    OrvexBench::RatioTable table;
    // The suffixes /0 and /1 are what Google Benchmark appends for Arg(0) and Arg(1), so these
    // names must follow the registrations above.
    table.reportPeer("contact by identifier, unchanged / first read", "contactByIdentifierUnchangedFolder/0",
        "contactsFirstRead");
    table.reportPeer("contact by identifier, watched / first read", "contactByIdentifierUnchangedFolder/1",
        "contactsFirstRead");
    table.reportPeer("events in a week, unchanged / first read", "eventsInAWeekUnchangedFolder/0", "eventsFirstRead");
    table.reportPeer("events in a week, watched / first read", "eventsInAWeekUnchangedFolder/1", "eventsFirstRead");
    return table.run(argc, argv);
}
