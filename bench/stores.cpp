// Cost of a store call on an unchanged folder (the stamp check of every file) and of a first read,
// for 1,000 contacts and 1,000 events.

#include "calendar/EventStore.h"
#include "contacts/ContactStore.h"
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Orvex;

namespace {

constexpr int records = 1000;

struct Folder {
    Folder(const char* name)
        : path(std::filesystem::temp_directory_path()
            / ("orvex-bench-" + std::string(name) + "-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

Folder& contactsFolder()
{
    static Folder folder("contacts");
    static bool filled = [] {
        auto store = ContactStore::create(String(folder.path.string()), false);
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
    return folder;
}

Folder& calendarFolder()
{
    static Folder folder("calendars");
    static bool filled = [] {
        auto store = EventStore::create(String(folder.path.string()), false);
        auto calendar = store->newCalendar(CalendarEntityType::Event);
        calendar->setTitle("Bench");
        store->saveCalendar(*calendar);
        for (int i = 0; i < records; ++i) {
            auto event = store->newEvent();
            event->setCalendar(calendar);
            event->setTitle("Event");
            event->setStartDate(Date(7e8 + i * 3600.0));
            event->setEndDate(Date(7e8 + i * 3600.0 + 1800));
            store->save(*event);
        }
        return true;
    }();
    (void)filled;
    return folder;
}

void contactByIdentifierUnchangedFolder(benchmark::State& state)
{
    auto store = ContactStore::create(String(contactsFolder().path.string()), state.range(0));
    String identifier = store->contacts(ContactKeys::Partial).at(records / 2)->identifier();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->unifiedContact(identifier, ContactKeys::Full));
}
// Without and with the folder watcher.
BENCHMARK(contactByIdentifierUnchangedFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void contactsFirstRead(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = ContactStore::create(String(contactsFolder().path.string()), false);
        benchmark::DoNotOptimize(store->contacts(ContactKeys::Partial));
    }
}
BENCHMARK(contactsFirstRead)->Unit(benchmark::kMillisecond);

void eventsInAWeekUnchangedFolder(benchmark::State& state)
{
    auto store = EventStore::create(String(calendarFolder().path.string()), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(store->events(Date(7e8), Date(7e8 + 7 * 86400)));
}
BENCHMARK(eventsInAWeekUnchangedFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void eventsFirstRead(benchmark::State& state)
{
    for (auto _ : state) {
        auto store = EventStore::create(String(calendarFolder().path.string()), false);
        benchmark::DoNotOptimize(store->events(Date(7e8), Date(7e8 + 7 * 86400)));
    }
}
BENCHMARK(eventsFirstRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
