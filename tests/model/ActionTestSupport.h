#pragma once

#include "variables/ContextTestSupport.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "model/KPAction.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <cstdlib>
#include <gtest/gtest.h>

namespace ActionTest {

// The type as its two runtime names, "-" for none: "NSArray/KPContact", "-/NSNumber".
inline std::string typeName(const KPVariableClass* type)
{
    if (!type)
        return "none";
    auto name = [](const Orvex::ClassInfo* info) { return info ? info->name().utf8() : std::string("-"); };
    return name(type->collectionClass()) + "/" + name(type->elementClass());
}

inline std::string typeName(const Orvex::RefPtr<KPVariableClass>& type)
{
    return typeName(type.get());
}

// Points the data root at a fresh folder, so that contexts and defaults start empty.
using ActionTestBase = ContextTest::DataRootTest;

// A task that opens an app, so that it decorates its action's icon.
class TestAppTask final : public KPTask {
    ORVEX_OBJECT(TestAppTask, KPTask)
public:
    TestAppTask() = default;
    static Orvex::RefPtr<TestAppTask> opening(const char* appUID);
    Orvex::RefPtr<Orvex::Array> decorationAppUIDs() const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

    Orvex::String appUID;
};

// An app directory whose entries are the apps' uids.
class TestAppDirectory final : public KPAppDirectoryProvider {
public:
    explicit TestAppDirectory(std::vector<Orvex::String> uids) : m_uids(std::move(uids)) { }
    Orvex::Value entryByUID(const Orvex::String&) const override;
    Orvex::String uid(const Orvex::Value& entry) const override { return entry.string(); }
    Orvex::String name(const Orvex::Value& entry) const override { return entry.string(); }

private:
    std::vector<Orvex::String> m_uids;
};

inline constexpr const char* actionUID = "6F9619FF-8B86-4011-B42D-00CF4FC964FF";

// An action with every stored key set, nested workflows with tasks included.
Orvex::RefPtr<KPAction> makeFullAction();

// The compact JSON text of a graph.
inline Orvex::String jsonText(const Orvex::Value& graph, bool pretty = false)
{
    return KPJSONSerializer().serializeToString(graph, pretty);
}

inline Orvex::RefPtr<KPAction> actionFromJSON(const Orvex::String& text)
{
    return KPJSONSerializer().deSerializeFromString(text).asRef<KPAction>();
}

// A stored record of a class this build does not have.
Orvex::RefPtr<Orvex::Object> opaqueRecord(const char* json);

// The keys of a record, in order.
std::vector<Orvex::String> keysOf(const Orvex::Dictionary&);

} // namespace ActionTest
