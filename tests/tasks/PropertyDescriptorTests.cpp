// Property descriptors and their groups: the notifying setters and the group list operations.

#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyDescriptorListener.h"
#include "forms/KPPropertyEditor_Text.h"
#include "model/KPClassHolder.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Drives descriptors through their setters and factories, and groups through their list
// operations. The listener records notifications in order of arrival, so the setter test can make
// all its calls first and check them by index afterwards. The group test reads the list back as a
// string of one-letter names after its operations.
class RecordingListener final : public Object, public KPPropertyDescriptorListener {
public:
    struct Change {
        String key;
        Value oldValue;
        Value newValue;
    };
    void propertyDescriptorPropertyChanged(KPPropertyDescriptor&, const String& key, const Value& oldValue, const Value& newValue) override
    {
        changes.push_back({ key, oldValue, newValue });
    }
    std::vector<Change> changes;
};

// Only the name varies. The optional flags are left out, so tests start from a descriptor that is
// neither mandatory nor advanced.
RefPtr<KPPropertyDescriptor> makeDescriptor(const char* name)
{
    return KPPropertyDescriptor::descriptorWithName(
        name, "Title", &Classes::NSString(), KPPropertyEditor_Text::editorWithPrompt("text", 2));
}

} // namespace

TEST(PropertyDescriptor, NotifyingSettersTellOnlyChanges)
{
    auto descriptor = makeDescriptor("title");
    auto listener = make<RecordingListener>();
    // The descriptor does not keep its listener alive; the local reference does, and the end of
    // this test depends on that.
    descriptor->setListener(listener.get());

    // These four calls repeat what the descriptor already holds, including a default value that
    // starts out null, so none may be reported.
    descriptor->setDisplayName(String::fromUTF8("Title"));
    descriptor->setHidden(false);
    descriptor->setDefaultValue(Value());
    descriptor->setPropertyClass(&Classes::NSString());
    // The platform's equality: YES equals 1, so a number of another kind is no change either.
    descriptor->setDefaultValue(true);
    descriptor->setDefaultValue(int32_t(1));
    descriptor->setHidden(true);
    descriptor->setDisplayName({});
    descriptor->setPropertyClass(&Classes::NSNumber());

    // Of the nine calls above, the first four and the int32_t 1 after true change nothing, which
    // leaves four. The assertion guards the indexing below.
    ASSERT_EQ(listener->changes.size(), 4u);
    EXPECT_EQ(listener->changes[0].key, "defaultValue");
    EXPECT_FALSE(listener->changes[0].oldValue);
    EXPECT_EQ(listener->changes[0].newValue, Value(true));
    EXPECT_EQ(listener->changes[1].key, "hidden");
    // The kind is checked as well because the old value must arrive as the number 0, not as a
    // null.
    EXPECT_TRUE(listener->changes[1].oldValue.isNumber() && listener->changes[1].oldValue.intValue() == 0);
    EXPECT_EQ(listener->changes[1].newValue, Value(1));
    EXPECT_EQ(listener->changes[2].key, "displayName");
    EXPECT_EQ(listener->changes[2].oldValue, Value("Title"));
    EXPECT_FALSE(listener->changes[2].newValue);
    EXPECT_EQ(listener->changes[3].key, "propertyClass");
    // A class travels inside a Value as a KPClassHolder, whose string is the class name.
    EXPECT_EQ(listener->changes[3].newValue.as<KPClassHolder>()->string(), "NSNumber");
    EXPECT_TRUE(descriptor->hidden());
    EXPECT_EQ(descriptor->propertyClass(), &Classes::NSNumber());

    // A listener that went away is no longer told; the setters still store.
    listener = nullptr;
    descriptor->setMandatory(true);
    EXPECT_TRUE(descriptor->mandatory());
    EXPECT_FALSE(descriptor->listener());
}

TEST(PropertyDescriptor, FactoriesAndDefaults)
{
    auto plain = makeDescriptor("title");
    EXPECT_EQ(plain->name(), "title");
    EXPECT_FALSE(plain->mandatory());
    EXPECT_FALSE(plain->hidden());
    EXPECT_FALSE(plain->advanced());
    EXPECT_TRUE(plain->propertyEditor()->isKindOf(KPPropertyEditor_Text::staticClass()));

    auto editor = KPPropertyEditor_Text::editorWithPrompt("text", 2);
    // The last two arguments ask for mandatory and advanced. When both are true, mandatory wins
    // and advanced stays off.
    auto mandatory = KPPropertyDescriptor::descriptorWithName("x", "X", nullptr, editor, true, true);
    EXPECT_TRUE(mandatory->mandatory());
    EXPECT_FALSE(mandatory->advanced());
    auto advanced = KPPropertyDescriptor::descriptorWithName("x", "X", nullptr, editor, false, true);
    EXPECT_TRUE(advanced->advanced());
}

TEST(PropertyDescriptorGroup, ListOperationsReplaceTheList)
{
    auto a = makeDescriptor("a");
    auto b = makeDescriptor("b");
    auto c = makeDescriptor("c");
    // The descriptor a is listed twice on purpose, to show that removal takes out every
    // occurrence.
    auto group = KPPropertyDescriptorGroup::groupWithDisplayName("Group", Array::create({ a, b, a, c }));
    EXPECT_TRUE(group->alwaysShowDisplayName());
    EXPECT_FALSE(group->hidden());
    EXPECT_FALSE(group->advanced());

    auto names = [&] {
        std::string text;
        for (const auto& element : *group->propertyDescriptors())
            text += element.as<KPPropertyDescriptor>()->name().utf8();
        return text;
    };
    // Keeps the old list to show that removal installs a new array: this one still counts 4
    // afterwards, so code holding an earlier list does not see it change.
    RefPtr<Array> before = group->propertyDescriptors();
    group->removePropertyDescriptor(*a);
    EXPECT_EQ(names(), "bc");
    EXPECT_EQ(before->count(), 4u);

    // Moving a descriptor that is not in the group must not insert it.
    group->movePropertyDescriptor(*a, 0);
    EXPECT_EQ(names(), "bc");
    group->movePropertyDescriptor(*c, 1);
    EXPECT_EQ(names(), "bc");
    group->addPropertyDescriptor(a);
    // The index applies to the list without the moved element: bca becomes ca, and b at position 2
    // gives cab.
    group->movePropertyDescriptor(*b, 2);
    EXPECT_EQ(names(), "cab");
    group->movePropertyDescriptor(*b, 0);
    EXPECT_EQ(names(), "bca");
}
