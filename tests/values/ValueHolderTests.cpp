/*
 * Exercises holders, which pair an identity with a value that may be loaded on demand: binding to
 * a context, equality, key access, storing, cloning and rebuilding from a record. The small
 * classes defined first are registered so that the serializer can create them by name, and each
 * differs in one trait the tests need. LazyHolder counts its loads and resets, and the tests read
 * those counters to tell a cached answer from a new load and a real rebinding from a repeated one.
 * Contexts find holders inside lists, maps and container objects, and bind them when a variable is
 * set or when asked to.
 */
#include "engine/KPActionContext.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// A lazy kind: loads a record on first use, counts loads and resets.
class LazyHolder : public KPValueHolder {
    ORVEX_OBJECT(LazyHolder, KPValueHolder)
public:
    Value value() const override
    {
        // The qualified call reads the value kept by the base class; an unqualified value() would
        // call this override again without end.
        Value cached = KPValueHolder::value();
        if (cached)
            return cached;
        ++loads;
        auto loaded = Dictionary::create({ { "firstName", "Ann" }, { "id", valueID() } });
        // value() is const but has to keep what it loaded, or each read would count another load
        // and hand out a different record.
        const_cast<LazyHolder*>(this)->setValue(loaded);
        return loaded;
    }
    void reset() override
    {
        ++resets;
        // Emptying the kept value makes the next value() load again.
        setValue({});
    }
    // Mutable because the const value() increments it.
    mutable int loads { 0 };
    int resets { 0 };
};

// Unrelated to LazyHolder except through the base class, so two holders with the identity "X" can
// differ by kind alone.
class OtherHolder final : public KPValueHolder {
    ORVEX_OBJECT(OtherHolder, KPValueHolder)
};

// Adds nothing to its parent, so comparing the two under one identity tests the exact class and
// nothing else.
class LazySubclass final : public LazyHolder {
    ORVEX_OBJECT(LazySubclass, LazyHolder)
};

// A kind whose identity names its file.
class FileHolder final : public KPValueHolder {
    ORVEX_OBJECT(FileHolder, KPValueHolder)
protected:
    // With true, an identity that is not a UUID is replaced when a record is read; LazyHolder does
    // not override this and keeps even "a/b".
    bool valueIDNamesFiles() const override { return true; }
};

// A composite value owning holders.
class Message final : public Object, public KPValueHolderContainer {
    ORVEX_OBJECT(Message, Object)
public:
    // Hands out the list itself, so a holder appended to m_holders later shows up in the result
    // too.
    RefPtr<Array> valueHolders() const override { return m_holders; }
    RefPtr<Array> m_holders { Array::create() };
};

} // namespace

ORVEX_DEFINE_CLASS(LazyHolder, b.conforms(KPSerializableProtocols::serializable))
ORVEX_DEFINE_CLASS(OtherHolder, b.conforms(KPSerializableProtocols::serializable))
ORVEX_DEFINE_CLASS(LazySubclass)
ORVEX_DEFINE_CLASS(FileHolder, b.conforms(KPSerializableProtocols::serializable))
ORVEX_DEFINE_CLASS(Message, b.conforms(KPValueHolderContainer::protocolName))

TEST(ValueHolder, BindingAndRebinding)
{
    auto holder = KPValueHolder::holderWithId<LazyHolder>("C1");
    auto first = make<KPActionContext>();
    auto second = make<KPActionContext>();

    // A reset belongs to leaving a context, not to entering one. The count goes 0 for the first
    // binding, 0 for the same context again, 1 for the change to second, 2 for the unbinding, and
    // stays 2 when there is nothing left to unbind.
    holder->setContext(first.get());
    EXPECT_EQ(holder->resets, 0);
    EXPECT_EQ(holder->context().get(), first.get());
    holder->setContext(first.get());
    EXPECT_EQ(holder->resets, 0);
    holder->setContext(second.get());
    EXPECT_EQ(holder->resets, 1);
    holder->setContext(nullptr);
    EXPECT_EQ(holder->resets, 2);
    EXPECT_FALSE(holder->context());
    holder->setContext(nullptr);
    EXPECT_EQ(holder->resets, 2);

    // The reference is weak: the holder does not keep its context alive.
    holder->setContext(second.get());
    // This variable owns the context, so clearing it destroys the context and the holder then
    // answers null.
    second = nullptr;
    EXPECT_FALSE(holder->context());
}

TEST(ValueHolder, ContextsBindHoldersAtAnyDepth)
{
    auto context = make<KPActionContext>();
    auto direct = KPValueHolder::holderWithId<LazyHolder>("1");
    auto inList = KPValueHolder::holderWithId<LazyHolder>("2");
    auto inMap = KPValueHolder::holderWithId<LazyHolder>("3");
    auto inMessage = KPValueHolder::holderWithId<LazyHolder>("4");
    auto message = make<Message>();
    // The holder goes in before the message becomes a variable, because setting the variable is
    // what binds the holders found in it.
    message->m_holders->append(inMessage);

    context->setValueForVariable("direct", direct);
    // inList sits in a list in a map in a list, inMap directly in the second map, so the search
    // has to descend through both kinds of collection.
    context->setValueForVariable("nested",
        Array::create(
            { Dictionary::create({ { "k", Array::create({ inList }) } }), Dictionary::create({ { "m", inMap } }) }));
    context->setValueForVariable("message", message);
    for (const auto& holder : { direct, inList, inMap, inMessage })
        EXPECT_EQ(holder->context().get(), context.get());

    // Replacing a value unbinds the holders it had.
    context->setValueForVariable("direct", "other");
    EXPECT_FALSE(direct->context());
    EXPECT_EQ(direct->resets, 1);
    // Only the second entry is cleared; inList lies under nested[0] and has to stay bound.
    context->setValueForVariable("nested[1]", {});
    EXPECT_FALSE(inMap->context());
    EXPECT_EQ(inList->context().get(), context.get());
    // The variable keeps its value here: passing null for one name unbinds the holders below it
    // without replacing anything.
    context->initValueHolders("message", nullptr);
    EXPECT_FALSE(inMessage->context());

    // A context loaded from its stored form binds its holders once asked to.
    auto stored = make<KPActionContext>();
    stored->setValueForVariable("h", KPValueHolder::holderWithId<LazyHolder>("5"));
    stored->setValueForVariable("list", Array::create({ KPValueHolder::holderWithId<LazyHolder>("6") }));
    KPJSONSerializer serializer;
    auto loaded
        = serializer.deSerializeFromString(serializer.serializeToString(stored, false)).asRef<KPActionContext>();
    ASSERT_TRUE(loaded);
    // The pointer is borrowed from the variable, so loaded has to outlive it.
    auto* loadedHolder = loaded->valueForVariable("h").as<LazyHolder>();
    ASSERT_TRUE(loadedHolder);
    EXPECT_FALSE(loadedHolder->context());
    loaded->initValueHolders();
    EXPECT_EQ(loadedHolder->context().get(), loaded.get());
    // The third argument asks for the raw entry. With false the holder in the list would be
    // swapped for its loaded record, and the cast to LazyHolder would give null.
    EXPECT_EQ(loaded->valueForVariable("list[0]", {}, true, nullptr).as<LazyHolder>()->context().get(), loaded.get());
}

TEST(ValueHolder, EqualityAndHash)
{
    // The pointers have the base type so that one table can pair different kinds. The pair with 42
    // shows that an int and an int64_t make the same identity.
    struct Case {
        RefPtr<KPValueHolder> a;
        RefPtr<KPValueHolder> b;
        bool equal;
    } cases[] = {
        { KPValueHolder::holderWithId<LazyHolder>("X"), KPValueHolder::holderWithId<LazyHolder>("X"), true },
        { KPValueHolder::holderWithId<LazyHolder>("X"), KPValueHolder::holderWithId<LazyHolder>("Y"), false },
        { KPValueHolder::holderWithId<LazyHolder>("X"), KPValueHolder::holderWithId<OtherHolder>("X"), false },
        { KPValueHolder::holderWithId<LazyHolder>("X"), KPValueHolder::holderWithId<LazySubclass>("X"), false },
        { KPValueHolder::holderWithId<LazySubclass>("X"), KPValueHolder::holderWithId<LazyHolder>("X"), false },
        { make<LazyHolder>(), make<LazyHolder>(), true },
        { KPValueHolder::holderWithId<LazyHolder>(42), KPValueHolder::holderWithId<LazyHolder>(int64_t(42)), true },
        { make<LazyHolder>(), KPValueHolder::holderWithId<LazyHolder>("X"), false },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        // Compared in both directions, since a check for "is a LazyHolder" would accept the
        // subclass from one side only.
        EXPECT_EQ(Value(c.a).isEqual(Value(c.b)), c.equal);
        EXPECT_EQ(Value(c.b).isEqual(Value(c.a)), c.equal);
        // Equal holders must share a hash for sets to work; unequal ones may collide, so nothing
        // is asked of them.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
    // A holder without an identity hashes to 0.
    EXPECT_EQ(make<LazyHolder>()->hash(), 0u);
    // Equality follows the identity alone, whatever was loaded: a set keeps one of two.
    auto loaded = KPValueHolder::holderWithId<LazyHolder>("S");
    loaded->value();
    auto set = Set::create({ loaded, KPValueHolder::holderWithId<LazyHolder>("S") });
    EXPECT_EQ(set->count(), 1u);
}

TEST(ValueHolder, ValuesAndKeyForwarding)
{
    auto holder = KPValueHolder::holderWithId<LazyHolder>("C9");
    // "valueID" is answered by the holder itself, so loads stays 0; "firstName" belongs to the
    // record, and reading it causes the first load.
    EXPECT_EQ(Value(holder).valueForKey("valueID"), Value("C9"));
    EXPECT_EQ(holder->loads, 0);
    EXPECT_EQ(Value(holder).valueForKey("firstName"), Value("Ann"));
    EXPECT_EQ(holder->loads, 1);
    // The write goes through to the record already loaded, and the key path then reads it back
    // from there.
    Value(holder).setValueForKey("Bo", "firstName");
    EXPECT_EQ(Value(holder).valueForKeyPath("value.firstName"), Value("Bo"));

    // The static value() unwraps a holder and returns anything else unchanged, including nil.
    EXPECT_EQ(KPValueHolder::value(holder).valueForKey("id"), Value("C9"));
    EXPECT_EQ(KPValueHolder::value("text"), Value("text"));
    EXPECT_EQ(KPValueHolder::value(3), Value(3));
    EXPECT_TRUE(KPValueHolder::value({}).isNil());

    // Without a value there is nothing to read or write; a key the value lacks raises the value's error.
    auto empty = make<KPValueHolder>();
    EXPECT_TRUE(Value(empty).valueForKey("anything").isNil());
    Value(empty).setValueForKey(1, "anything");
    auto textHolder = make<KPValueHolder>(Value("id"));
    textHolder->setValue("plain text");
    EXPECT_THROW(Value(textHolder).valueForKey("noSuchKey"), Exception);

    // Macros reach the value's properties through the holder; raw reads keep the holder.
    auto context = make<KPActionContext>();
    context->setValueForVariable("contact", holder);
    context->setValueForVariable("list", Array::create({ KPValueHolder::holderWithId<LazyHolder>("L") }));
    // "Bo" rather than "Ann" shows that the macro used the changed record and did not load a new
    // one.
    EXPECT_EQ(context->expandMacro("$(contact.firstName)"), "Bo");
    EXPECT_TRUE(context->valueForVariable("contact").as<LazyHolder>());
    EXPECT_TRUE(context->valueForVariable("list[0]", {}, false, nullptr).asDictionary());
    EXPECT_TRUE(context->valueForVariable("list[0]", {}, true, nullptr).as<LazyHolder>());
}

TEST(ValueHolder, StoredFormCloneAndNewUUID)
{
    auto holder = KPValueHolder::holderWithId<LazyHolder>("ABC");
    // Loaded first to show that the record stays out of the stored form: the two entries are the
    // class name and the identity.
    holder->value();
    auto record = holder->store({});
    ASSERT_EQ(record->count(), 2u);
    EXPECT_EQ(record->get("$class$"), Value("LazyHolder"));
    EXPECT_EQ(record->get("valueID"), Value("ABC"));
    // Without an identity only the class name is stored.
    EXPECT_EQ(make<LazyHolder>()->store({})->count(), 1u);
    EXPECT_EQ(KPValueHolder::holderWithId<LazyHolder>(7)->store({})->get("valueID"), Value(7));

    KPJSONSerializer serializer;
    String json = serializer.serializeToString(holder, false);
    EXPECT_EQ(json, "{\"$class$\":\"LazyHolder\",\"valueID\":\"ABC\"}");
    auto back = serializer.deSerializeFromString(json).asRef<LazyHolder>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->valueID(), Value("ABC"));
    // Reading the stored form back restores the identity alone; the value waits for its first use.
    EXPECT_EQ(back->loads, 0);

    auto context = make<KPActionContext>();
    holder->setContext(context.get());
    auto copy = holder->clone();
    // Borrowed from copy, which keeps the clone alive.
    auto* clone = dynamic_cast<LazyHolder*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->valueID(), Value("ABC"));
    // The qualified call shows what the clone carries without causing a load. Object pointers are
    // compared, so both holders share one record, and a change made through either is seen by the
    // other.
    EXPECT_EQ(clone->KPValueHolder::value().object(), holder->value().object());
    EXPECT_FALSE(clone->context());

    String uuid = KPValueHolder::newUUID();
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, which makes 36.
    EXPECT_EQ(uuid.length(), 36u);
    EXPECT_EQ(uuid, uuid.uppercased());
    EXPECT_NE(uuid, KPValueHolder::newUUID());
    EXPECT_TRUE(KPValueHolder::isFileNameSafeID(uuid));
    EXPECT_EQ(KPValueHolder::holderWithId<LazyHolder>(12)->valueIDText(), "12");
}

TEST(ValueHolder, IdentitiesThatNameFilesMustBeUUIDs)
{
    // Either letter case is accepted and kept as written. The last entry has the full 36
    // characters and ends in a slash, so checking the length alone would let it through.
    struct Case {
        const char* valueID;
        bool kept;
    } cases[] = {
        { "6F9619FF-8B86-4011-B42D-00C04FC964FF", true },
        { "6f9619ff-8b86-4011-b42d-00c04fc964ff", true },
        { "../../etc/passwd", false },
        { "name.png", false },
        { "", false },
        { "6F9619FF-8B86-4011-B42D-00C04FC964F/", false },
    };
    KPJSONSerializer serializer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valueID);
        // A new capture for each case, so that a message logged for one identity cannot satisfy
        // the check for the next.
        OrvexTest::LogCapture log;
        auto record = Dictionary::create({ { "$class$", "FileHolder" }, { "valueID", c.valueID } });
        auto holder = serializer.deSerialize(record).asRef<FileHolder>();
        ASSERT_TRUE(holder);
        if (c.kept) {
            EXPECT_EQ(holder->valueID(), Value(c.valueID));
        } else {
            // Reading does not fail on a rejected identity: the holder is still created, with
            // another identity that passes the file name check, and the log tells of it.
            EXPECT_NE(holder->valueID(), Value(c.valueID));
            EXPECT_TRUE(KPValueHolder::isFileNameSafeID(holder->valueID()));
            EXPECT_TRUE(log.contains("cannot name a file"));
        }
    }
    // A number is no file name either.
    auto numbered = serializer.deSerialize(Dictionary::create({ { "$class$", "FileHolder" }, { "valueID", 5 } }));
    EXPECT_TRUE(KPValueHolder::isFileNameSafeID(numbered.as<FileHolder>()->valueID()));
    // Kinds whose identity comes from a store keep whatever the store gave.
    auto contactLike
        = serializer.deSerialize(Dictionary::create({ { "$class$", "LazyHolder" }, { "valueID", "a/b" } }));
    EXPECT_EQ(contactLike.as<LazyHolder>()->valueID(), Value("a/b"));
}
