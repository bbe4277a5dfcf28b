// The actions shipped with the framework: the sample actions a new user sees first and the system actions
// the backup, restore and location features load by file name. They are data, so these tests hold them to
// what the code reads and writes.

#include "crypto/UUID.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/ClassInfo.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

using OrvexTest::readFile;

fs::path appData()
{
    return fs::path(Paths::resourcesFolder().utf8()) / "App Data";
}

// The record as it stands in the file, written compactly: the reference a loaded action must reproduce.
std::string compactRecordText(const std::string& json)
{
    KPJSONSerializer serializer;
    Value raw = serializer.deSerializeFromUTF8(json, true);
    auto text = serializer.serializeToUTF8(raw, false, {});
    return text ? *text : std::string();
}

std::vector<fs::path> actionFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".action")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Task classes the bundled workflows use. A class this build cannot make yet is kept as read; a typo in a
// class name would be kept just the same, so the names are checked against this list.
const std::set<std::string> taskClassesInUse
    = { "KPTask_EnterText", "KPTask_Message", "KPTask_WebSearch", "KPTask_HTTPRequest", "KPTask_Evaluate",
          "KPTask_ConvertText", "KPTask_Comment", "KPTask_Wait", "KPTask_InitVariables", "KPTask_Compress",
          "KPTask_Upload", "KPTask_LoadAction", "KPTask_ChooseLocation", "KPTask_UpdateAction" };

class BundledActions : public ::testing::Test {
protected:
    void SetUp() override { m_environment.set("ORVEX_HOME", m_root.path().c_str()); }

    // Loads a record file as the store does and checks it is written back unchanged.
    RefPtr<KPAction> loadAndCheck(const fs::path& path)
    {
        SCOPED_TRACE(path.filename().string());
        std::string json = readFile(path);
        KPJSONSerializer serializer;
        RefPtr<KPAction> action = serializer.deSerializeFromUTF8(json).asRef<KPAction>();
        if (!action) {
            ADD_FAILURE() << "not an action record";
            return nullptr;
        }
        action->actionDidLoad();
        auto written = serializer.serializeToUTF8(Value(action), false, {});
        EXPECT_TRUE(written);
        if (written) {
            EXPECT_EQ(*written, compactRecordText(json));
        }

        // The built-in actions carry fixed identifiers, their file names.
        EXPECT_TRUE(UUID::isUUIDShaped(action->uid()) || action->uid() == String(path.stem().string())) << action->uid().utf8();
        EXPECT_FALSE(action->name().isEmpty());
        EXPECT_FALSE(action->initialized());

        auto workflows = action->allWorkflows();
        if (!workflows || !workflows->count()) {
            ADD_FAILURE() << "no workflow";
            return action;
        }
        size_t tasks = 0;
        for (const auto& element : *workflows) {
            auto* workflow = element.as<KPTasks>();
            if (!workflow) {
                ADD_FAILURE() << "a workflow that is no task list";
                continue;
            }
            for (const auto& item : *workflow->tasks()) {
                ++tasks;
                if (auto* opaque = item.as<KPOpaqueRecord>()) {
                    std::string name = opaque->recordClassName().utf8();
                    EXPECT_TRUE(taskClassesInUse.count(name)) << "unknown task class " << name;
                    EXPECT_TRUE(UUID::isUUIDShaped(opaque->record().get("uid").string()));
                } else {
                    auto* task = item.as<KPTask>();
                    EXPECT_TRUE(task) << "a workflow element that is no task";
                    if (task) {
                        EXPECT_TRUE(UUID::isUUIDShaped(task->uid()));
                    }
                }
            }
        }
        EXPECT_GT(tasks, 0u);

        // A glyph icon names one of the bundled glyphs.
        if (auto icon = action->actionIcon(); icon && icon->type() == 1) {
            EXPECT_TRUE(fs::exists(appData() / "Glyphs" / icon->fileName().utf8())) << icon->fileName().utf8();
        }
        return action;
    }

private:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

} // namespace

TEST_F(BundledActions, SampleRecordsRoundTripAndTheIndexListsEachOnce)
{
    fs::path folder = appData() / "Sample Actions" / "Actions";
    auto files = actionFiles(folder);
    ASSERT_GE(files.size(), 5u);

    std::map<std::string, RefPtr<KPAction>> byUID;
    std::set<std::string> shortUIDs;
    for (const auto& file : files) {
        auto action = loadAndCheck(file);
        if (!action)
            continue;
        EXPECT_EQ(file.stem().string(), action->uid().utf8()) << "a record file is named after its uid";
        EXPECT_FALSE(action->shortUID().isEmpty());
        EXPECT_TRUE(shortUIDs.insert(action->shortUID().utf8()).second) << "short uid used twice";
        byUID[action->uid().utf8()] = action;
    }

    // The index names every record once, at distinct slots, with the records' own identifiers.
    KPJSONSerializer serializer;
    auto index = serializer.deSerializeFromUTF8(readFile(folder / "index.actions")).asRef<Array>();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->count(), byUID.size());
    std::set<int32_t> slots;
    std::set<std::string> listed;
    for (const auto& element : *index) {
        auto* entry = element.as<KPActionEntry>();
        ASSERT_TRUE(entry);
        EXPECT_TRUE(slots.insert(entry->actionSlot()).second) << "slot used twice";
        auto found = byUID.find(entry->actionUID().utf8());
        ASSERT_NE(found, byUID.end()) << "index entry without a record";
        EXPECT_TRUE(listed.insert(entry->actionUID().utf8()).second);
        EXPECT_EQ(entry->actionShortUID(), found->second->shortUID());
        EXPECT_EQ(entry->tags(), found->second->tags());
    }
}

TEST_F(BundledActions, SystemActionsLoadedByNameExistAndRoundTrip)
{
    fs::path folder = appData() / "System Actions";
    for (const char* name : { "orvexBackup.action", "orvexRestore.action", "actionSetLocation.action", "openWithAction.action", "pasteWithAction.action" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(folder / name));
        loadAndCheck(folder / name);
    }
    EXPECT_EQ(actionFiles(folder).size(), 5u) << "a system action nothing loads";
}

TEST_F(BundledActions, TheStoreLoadsSystemActionsByFileNameWithFullAccess)
{
    auto store = make<KPActionDataSource>();
    for (const char* name : { "orvexBackup.action", "orvexRestore.action", "actionSetLocation.action", "openWithAction.action", "pasteWithAction.action" }) {
        SCOPED_TRACE(name);
        RefPtr<KPAction> action = store->loadSystemAction(name);
        ASSERT_TRUE(action);
        EXPECT_FALSE(action->promptToLaunch());
        ASSERT_TRUE(action->accessGranted());
        EXPECT_TRUE(action->accessGranted()->isEqual(*KPAction::accessAll()));
        EXPECT_FALSE(store->isSystemAction(action.get())) << "loading does not register";
    }
    EXPECT_FALSE(store->loadSystemAction("missing.action"));
    EXPECT_FALSE(store->loadSystemAction("../System Actions/orvexBackup.action"));
}
