// Every registered task class, filled in every field, survives a clone and a trip through its stored form.

#include "engine/KPTask.h"
#include "model/KPFieldTable.h"
#include "model/KPJSONSerializer.h"
#include "model/KPSerializable.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Keeps only classes that descend from KPTask and can be made, because the test below calls make()
// on each one. A new task class joins the test as soon as it is registered.
std::vector<const ClassInfo*> taskClasses()
{
    std::vector<const ClassInfo*> classes;
    for (const ClassInfo* info : ClassInfo::allClasses()) {
        if (info->isSubclassOf(KPTask::staticClass()) && info->canMake())
            classes.push_back(info);
    }
    return classes;
}

// Gives every field of the object a value that differs from what a new object holds; answers the keys
// filled, or records a failure for a field type this walker has no sample for.
std::vector<String> fill(const Value& object, int depth = 0)
{
    std::vector<String> filled;
    const KPFieldTable* table = KPFieldTable::of(*object.classInfo());
    // A class without a field table yields no keys, so the caller then has nothing to look for in
    // its record.
    if (!table)
        return filled;
    for (const auto& field : table->fields()) {
        // Fields without a property or with a read-only one cannot be set here. They stay out of
        // the answer, so the store check does not ask for them.
        if (!field.property || field.property->isReadOnly())
            continue;
        const std::string& type = field.property->typeEncoding;
        Value current = object.valueForKey(field.key);
        Value sample;
        if (type == "@\"NSString\"" || type == "@")
            sample = "sample " + field.key;
        else if (type == "B")
            sample = !current.boolValue();
        else if (type == "i" || type == "q" || type == "I" || type == "Q")
            sample = current.longLongValue() + 3;
        else if (type == "f" || type == "d")
            sample = current.doubleValue() + 1.5;
        else if (type == "@\"NSArray\"" || type == "@\"NSMutableArray\"")
            sample = Array::create({ "one", "two" });
        else if (type == "@\"NSDictionary\"" || type == "@\"NSMutableDictionary\"")
            sample = Dictionary::create({ { "key", "value" } });
        else if (type == "@\"UIColor\"")
            sample = Color::create(0.25, 0.5, 0.75);
        else if (type.starts_with("@\"") && depth < 2) {
            // Cuts the class name out of the encoding: @"KPTask" has 9 characters, so 6 are taken
            // from index 2. The depth limit ends the recursion for classes that hold each other;
            // an object field at depth 2 gets no sample and is reported below.
            const ClassInfo* valueClass = ClassInfo::named(String(type.substr(2, type.size() - 3).c_str()));
            if (valueClass && valueClass->canMake() && valueClass->conformsTo(KPSerializableProtocols::serializable)) {
                sample = valueClass->make();
                // The nested keys are dropped. Nested values are checked only through the
                // serialized text, while the record check covers the outer object's own keys.
                fill(sample, depth + 1);
            }
        }
        // The failure is not fatal, so one run reports all unsupported fields instead of stopping
        // at the first.
        if (!sample) {
            ADD_FAILURE() << "no sample value for the field " << field.key.utf8() << " of type " << type << " in "
                          << object.className().utf8();
            continue;
        }
        object.setValueForKey(sample, field.key);
        filled.push_back(field.key);
    }
    return filled;
}

} // namespace

TEST(TaskClasses, EveryFilledClassSurvivesCloneAndStoredForm)
{
    auto classes = taskClasses();
    // Without a lower bound, an empty registry would let the loop below pass without testing
    // anything.
    ASSERT_GE(classes.size(), 3u);
    KPJSONSerializer serializer;
    for (const ClassInfo* info : classes) {
        SCOPED_TRACE(info->name().utf8());
        Value task = info->make();
        auto filled = fill(task);
        auto* serializable = dynamic_cast<KPSerializable*>(task.object());
        ASSERT_TRUE(serializable);

        // The keys are checked in the record before any texts are compared. A field that store()
        // leaves out would be missing from each text alike, and the comparisons alone would still
        // pass.
        auto record = serializable->store({});
        EXPECT_EQ(record->get("$class$"), Value(info->name()));
        for (const auto& key : filled)
            EXPECT_TRUE(record->contains(key)) << "not stored: " << key.utf8();

        String text = serializer.serializeToString(task, false);
        EXPECT_EQ(serializer.serializeToString(serializable->clone(), false), text);
        Value loaded = serializer.deSerializeFromString(text);
        // Loading must give back the task's own class, not merely an object that prints the same.
        // A failure here ends the whole test, so the remaining classes are not tried.
        ASSERT_TRUE(loaded.isKindOf(*info));
        EXPECT_EQ(serializer.serializeToString(loaded, false), text);
    }
}
