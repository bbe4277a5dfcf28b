/*
 * Checks bar codes, NFC payloads and photo classification results, plus a factory that hands out
 * chat objects by key. Bar codes compare by their code alone, whatever their type. A payload turns
 * its text into a URL, a map or plain text according to its type on the first successful read and
 * then keeps that value. NFCProbe counts its own constructions, which shows whether reading JSON
 * from a payload creates objects.
 */
#include "ValueTestSupport.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "support/TestSupport.h"
#include "utilities/KPBarCode.h"
#include "utilities/KPNFCPayload.h"
#include "utilities/KPObjectFactory.h"
#include "utilities/KPPhotoClassificationResult.h"
#include <gtest/gtest.h>

using namespace Orvex;
using ValueTest::keysOf;
using ValueTest::roundTrip;

TEST(BarCode, EqualityIgnoresTheKindAndStoredFormRoundTrips)
{
    auto qr = KPBarCode::codeWithCode("4006381333931", "org.iso.QRCode");
    auto ean = KPBarCode::codeWithCode("4006381333931", "org.gs1.EAN-13");
    auto other = KPBarCode::codeWithCode("123", "org.gs1.EAN-13");
    EXPECT_TRUE(Value(qr).isEqual(ean));
    EXPECT_EQ(qr->hash(), ean->hash());
    EXPECT_FALSE(Value(qr).isEqual(other));
    EXPECT_FALSE(Value(qr).isEqual(Value("4006381333931")));
    // qr and ean are equal and share a hash, so the set keeps one of them beside other: three
    // values in, two held.
    auto scanned = Set::create({ Value(qr), Value(ean), Value(other) });
    EXPECT_EQ(scanned->count(), 2u);
    EXPECT_EQ(qr->description(), "4006381333931");
    // A copy of a collection keeps the same code object.
    EXPECT_EQ(qr->clone().get(), qr.get());

    auto record = qr->store({});
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "type", "code" }));
    // A bar code with neither type nor code set stores neither key, only the class entry.
    EXPECT_EQ(keysOf(*make<KPBarCode>()->store({})), (std::vector<std::string> { "$class$" }));
    auto back = roundTrip(qr).asRef<KPBarCode>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code(), "4006381333931");
    EXPECT_EQ(back->type(), "org.iso.QRCode");
    EXPECT_EQ(Value(back).valueForKey("type"), Value("org.iso.QRCode"));
}

TEST(NFCPayload, ValueFollowsTheType)
{
    // Type 2 gives a URL and type 4 a map parsed from JSON; asURL and asMap come back null when
    // the value is of the other kind.
    auto link = KPNFCPayload::payloadWithPayloadText("https://example.com/tag", 2);
    ASSERT_TRUE(link->asURL());
    EXPECT_EQ(link->asURL()->absoluteString(), "https://example.com/tag");
    EXPECT_FALSE(link->asMap());

    auto json = KPNFCPayload::payloadWithPayloadText(R"json({"room": "kitchen", "level": 2})json", 4);
    ASSERT_TRUE(json->asMap());
    EXPECT_EQ(json->asMap()->get("room"), Value("kitchen"));
    EXPECT_FALSE(json->asURL());

    auto text = KPNFCPayload::payloadWithPayloadText("hello", 3);
    // This read makes and keeps the value, so it must come before setType for the last check on
    // text to hold.
    EXPECT_EQ(text->value(), Value("hello"));
    // The value is made once: a later change of type does not change it.
    text->setType(1);
    EXPECT_EQ(text->value(), Value("hello"));
    EXPECT_EQ(Value(json).valueForKeyPath("asMap.room"), Value("kitchen"));
}

namespace {

// Raised by each default construction of NFCProbe and reset by the test that reads it.
int s_madeProbes = 0;

// A serializable class that a "$class$" entry of outside JSON would name.
class NFCProbe final : public Object, public KPSerializable {
    ORVEX_OBJECT(NFCProbe, Object)
public:
    NFCProbe() { ++s_madeProbes; }
    String name() const { return m_name; }
    void setName(String name) { m_name = std::move(name); }
    RefPtr<Dictionary> store(const Value&) const override { return Dictionary::create(); }
    RefPtr<Object> clone() const override { return make<NFCProbe>(); }

private:
    String m_name;
};

} // namespace

// Registers the class under its name and marks it serializable, so a $class$ entry could lead to
// it. Without this the count would stay at zero for want of a class and the test would prove
// nothing, which is why it first asserts that ClassInfo::named finds the class.
ORVEX_DEFINE_CLASS(NFCProbe, b.property<&NFCProbe::name, &NFCProbe::setName>("name");
                   b.conforms(KPSerializableProtocols::serializable))

TEST(NFCPayload, JSONFromATagNeverMakesObjects)
{
    ASSERT_TRUE(ClassInfo::named("NFCProbe"));
    s_madeProbes = 0;
    // The class name appears at the top and again inside the list, so both levels of the JSON are
    // covered.
    auto payload = KPNFCPayload::payloadWithPayloadText(
        R"json({"$class$": "NFCProbe", "name": "x", "when": "NSDate(5)", "list": [{"$class$": "NFCProbe"}]})json", 4);
    auto map = payload->asMap();
    ASSERT_TRUE(map);
    EXPECT_EQ(s_madeProbes, 0);
    EXPECT_EQ(map->get("$class$"), Value("NFCProbe"));
    // Texts stay texts: the stored-record forms mean nothing in outside data.
    EXPECT_EQ(map->get("when"), Value("NSDate(5)"));
    EXPECT_TRUE(map->get("list").asArray()->first().asDictionary());

    // Invalid JSON raises at every read and is not kept.
    auto broken = KPNFCPayload::payloadWithPayloadText("{not json", 4);
    // The second read must raise as well; if the first failure left a kept value behind, this pass
    // would reach ADD_FAILURE.
    for (int read = 0; read < 2; ++read) {
        try {
            broken->value();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), "Unable to deserialize JSON.");
        }
    }
    EXPECT_THROW(broken->asMap(), Exception);
}

TEST(NFCPayload, StoredFormCloneAndLoad)
{
    // This text is not valid JSON although the type is 4, so value() would raise. Storing, loading
    // and cloning therefore have to carry the text over without parsing it.
    auto payload = KPNFCPayload::payloadWithPayloadText("NSURL(https://example.com)", 4);
    auto record = payload->store({});
    EXPECT_EQ(keysOf(*record), (std::vector<std::string> { "$class$", "text", "type" }));
    EXPECT_EQ(record->get("type").objCType(), 'i');

    // The text is read-only and comes back exactly, even when it looks like a stored scalar.
    auto back = roundTrip(payload).asRef<KPNFCPayload>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text(), "NSURL(https://example.com)");
    EXPECT_EQ(back->type(), 4);

    auto copy = payload->clone();
    auto* cloned = Value(copy).as<KPNFCPayload>();
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, payload.get());
    EXPECT_EQ(cloned->text(), payload->text());
    EXPECT_EQ(cloned->type(), 4);
}

TEST(PhotoClassification, TopLabelAndDescription)
{
    // Labels and confidences pair up by index: cat with 0.9, dog with 0.1. The description has one
    // line for each pair, with the confidence written to six decimals.
    auto result = KPPhotoClassificationResult::resultWithLabels(
        Array::create({ "cat", "dog" }), Array::create({ Value(0.9), Value(0.1) }));
    EXPECT_EQ(result->topLabel(), Value("cat"));
    EXPECT_EQ(result->topConfidence(), Value(0.9));
    EXPECT_EQ(result->description(), "(0.900000) cat\n(0.100000) dog");
    EXPECT_EQ(Value(result).valueForKey("topLabel"), Value("cat"));

    auto empty = KPPhotoClassificationResult::resultWithLabels(Array::create(), Array::create());
    EXPECT_EQ(empty->description(), String::empty());
    EXPECT_TRUE(empty->topLabel().isNil());
    EXPECT_TRUE(empty->topConfidence().isNil());
}

TEST(ObjectFactory, ChatObjectsAreFreshOrAbsent)
{
    auto factory = make<KPObjectFactory>();
    Value first = Value(factory).valueForKey("newChatMessage");
    Value second = Value(factory).valueForKey("newChatMessage");
    // What the factory returns depends on whether the class is registered in this program: a new
    // object on each read, or nil.
    if (ClassInfo::named("KPChatMessage")) {
        ASSERT_TRUE(first.object());
        EXPECT_EQ(first.className(), "KPChatMessage");
        EXPECT_NE(first.object(), second.object());
    } else {
        EXPECT_TRUE(first.isNil());
    }
    Value conversation = Value(factory).valueForKey("newChatConversation");
    if (ClassInfo::named("KPChatConversation"))
        EXPECT_EQ(conversation.className(), "KPChatConversation");
    else
        EXPECT_TRUE(conversation.isNil());
}
