/*
 * Links three test nodes, fills their payloads with a dictionary and an array, and walks the graph
 * by dotted key paths from a Value holding the first node. The reads pin how a path crosses
 * objects, containers and nil, and which steps raise. The writes come last because they change the
 * same graph the reads depend on.
 */
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

class KeyPathNode final : public Object {
    ORVEX_OBJECT(KeyPathNode, Object)
public:
    String label() const { return m_label; }
    void setLabel(String label) { m_label = std::move(label); }
    RefPtr<KeyPathNode> next() const { return m_next; }
    void setNext(RefPtr<KeyPathNode> next) { m_next = std::move(next); }
    Value payload() const { return m_payload; }
    void setPayload(Value payload) { m_payload = std::move(payload); }

private:
    String m_label;
    RefPtr<KeyPathNode> m_next;
    Value m_payload;
};

RefPtr<KeyPathNode> node(const char* label)
{
    auto made = make<KeyPathNode>();
    made->setLabel(label);
    return made;
}

} // namespace

// The strings registered here are the step names that the paths below use.
ORVEX_DEFINE_CLASS(KeyPathNode, b.property<&KeyPathNode::label, &KeyPathNode::setLabel>("label");
                   b.property<&KeyPathNode::next, &KeyPathNode::setNext>("next");
                   b.property<&KeyPathNode::payload, &KeyPathNode::setPayload>("payload"))

TEST(KeyPath, StepsThroughObjectsContainersAndNil)
{
    auto first = node("first");
    auto second = node("second");
    first->setNext(second);
    second->setNext(node("third"));
    second->setPayload(Dictionary::create({ { "city", "Oslo" }, { "inner", Dictionary::create({ { "k", "v" } }) } }));
    first->setPayload(Array::create({ Value(node("a")), Value(node("b")) }));
    Value root(first);

    // A null Value is expected both for a missing dictionary key and for steps past the third
    // node, whose next is null: "next.next.next.label" gives nil instead of raising.
    struct Case {
        const char* path;
        Value expected;
    } cases[] = {
        { "label", "first" },
        { "next.label", "second" },
        { "next.next.label", "third" },
        { "next.payload.city", "Oslo" },
        { "next.payload.inner.k", "v" },
        { "next.payload.missing", Value() },
        { "next.next.next.label", Value() },
        { "next.next.next.next.next", Value() },
        { "next.label.asString", "second" },
        { "next.label.asNumber", Value() },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(root.valueForKeyPath(c.path).isEqual(c.expected)) << c.path;

    // The step after an array is applied to its elements, so payload.label collects "a" and "b"
    // into a new array.
    Value labels = root.valueForKeyPath("payload.label");
    ASSERT_TRUE(labels.isArray());
    EXPECT_EQ(labels.asArray()->count(), 2u);
    EXPECT_EQ(labels.asArray()->at(1), Value("b"));
    EXPECT_EQ(root.valueForKeyPath("next.payload.@asMap").object(), second->payload().object());

    // An unknown step raises wherever it sits, also an empty one.
    for (const char* path : { "nope", "next.nope", "next.next.nope", "next..label", "next." })
        EXPECT_THROW(root.valueForKeyPath(path), Exception) << path;

    root.setValueForKeyPath("renamed", "next.next.label");
    EXPECT_EQ(root.valueForKeyPath("next.next.label"), Value("renamed"));
    // The last step here is a dictionary key, so the write goes into the dictionary held by the
    // second node, not into a property.
    root.setValueForKeyPath("Bergen", "next.payload.city");
    EXPECT_EQ(root.valueForKeyPath("next.payload.city"), Value("Bergen"));
}
