#pragma once

#include "calendar/EventStore.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "support/FlowTestSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace PersonalTest {

// A data root of its own in a fixed zone, with the calendar store of that root.
class PersonalTaskTest : public OrvexTest::FlowTest {
public:
    PersonalTaskTest()
        : m_zone("TZ", "UTC")
    {
        ::tzset();
    }

    // An action the person let reach the location, calendars, reminders and contacts.
    static Orvex::RefPtr<KPAction> grantedAction(const std::vector<Orvex::RefPtr<KPTask>>& tasks)
    {
        auto action = makeAction(tasks);
        action->setAccessGranted(Orvex::Array::create({ Orvex::Value(0), Orvex::Value(2), Orvex::Value(3), Orvex::Value(4) }));
        return action;
    }
    static std::unique_ptr<OrvexTest::RunResult> runTasks(const std::vector<Orvex::RefPtr<KPTask>>& tasks)
    {
        return run(grantedAction(tasks));
    }
    static Orvex::RefPtr<Orvex::EventStore> store() { return Orvex::EventStore::shared(); }
    // Stores a contact of these names and answers its identifier.
    static Orvex::String addContact(const char* given, const char* family)
    {
        auto contact = Orvex::Contact::create();
        contact->setGivenName(given);
        contact->setFamilyName(family);
        EXPECT_TRUE(Orvex::ContactStore::shared()->save(*contact));
        return contact->identifier();
    }

    // A task that sets the run's variables before the task under test.
    static Orvex::RefPtr<FlowProbe> setVariables(std::vector<std::pair<const char*, Orvex::Value>> variables)
    {
        return FlowProbe::create("set", [variables](KPRuntimeActionContext& context, FlowProbe&) {
            for (const auto& [name, value] : variables)
                context.setValueForVariable(Orvex::String(name), value);
            return 0;
        });
    }

    // The item's file as python3-icalendar reads it, one "name<TAB>value" a line.
    static std::vector<std::string> readBack(const Orvex::CalendarItem& item)
    {
        auto file = std::filesystem::path(Orvex::Paths::dataRoot().utf8()) / "Calendars"
            / item.calendar()->calendarIdentifier().utf8() / (item.calendarItemIdentifier().utf8() + ".ics");
        return readIndependently("ical_fields.py", file.string());
    }
    // The file as one of tests/support's readers prints it, a line an entry.
    static std::vector<std::string> readIndependently(const char* script, const std::string& file)
    {
        std::vector<std::string> fields;
        std::string text = OrvexTest::commandOutput(
            std::string("/usr/bin/python3 " ORVEX_SOURCE_DIR "/tests/support/") + script + " '" + file + "' 2>&1");
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            fields.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return fields;
    }

private:
    OrvexTest::ScopedEnvironment m_zone;
};

} // namespace PersonalTest
