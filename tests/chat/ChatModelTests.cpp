/*
 * Exercises the chat message and conversation models directly, with no screen: variants of a text,
 * draft flags, cloning and equality, pictures set by key, best question and answer, and change
 * notices. A small delegate turns the notices into lines of text that pile up in one list, so a
 * single comparison covers the kind, order, texts and row numbers of a whole series of edits.
 * Messages come from the helper said(), which takes a text and, for replies, a sender such as
 * "Bot".
 */
#include "ChatTestSupport.h"
#include "chat/KPChatConversation.h"
#include "image/Image.h"
#include "model/KPSerializer.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "support/TestSupport.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPObjectFactory.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Every notification a conversation sends, as text: "added A", "removed B@3 C@5".
class ConversationLog final : public Object, public KPChatConversationDelegate {
public:
    // Joins the texts with spaces. When indices is given it runs parallel to messages and must be
    // at least as long, since operator[] does not check; the additions pass none because their
    // notice carries no rows. Rows 0 and 3 holding A come out as "A@0 A@3".
    static std::string names(const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>* indices = nullptr)
    {
        std::string text;
        for (size_t at = 0; at < messages.size(); ++at) {
            if (!text.empty())
                text += " ";
            text += messages[at]->message().utf8();
            if (indices)
                text += "@" + std::to_string((*indices)[at]);
        }
        return text;
    }
    void chatConversationMessageAdded(KPChatConversation&, KPChatMessage& message) override { lines.push_back("added " + message.message().utf8()); }
    void chatConversationMessagesAdded(KPChatConversation&, const std::vector<RefPtr<KPChatMessage>>& messages) override
    {
        lines.push_back("added " + names(messages));
    }
    void chatConversationMessageUpdated(KPChatConversation&, KPChatMessage& message, size_t index) override
    {
        lines.push_back("updated " + message.message().utf8() + "@" + std::to_string(index));
    }
    void chatConversationMessagesUpdated(KPChatConversation&, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices) override
    {
        lines.push_back("updated " + names(messages, &indices));
    }
    void chatConversationMessageRemoved(KPChatConversation&, KPChatMessage& message, size_t index) override
    {
        lines.push_back("removed " + message.message().utf8() + "@" + std::to_string(index));
    }
    void chatConversationMessagesRemoved(KPChatConversation&, const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices) override
    {
        lines.push_back("removed " + names(messages, &indices));
    }
    // Nothing here empties the list, so a test that compares it at its end checks the full run of
    // notices, including the absence of extra ones.
    std::vector<std::string> lines;
};

} // namespace

TEST(ChatMessage, VariantsStartFromThePlainTextAndShowTheNewest)
{
    auto message = said("A");
    // The plain text "A" becomes variant 0 when the first variant arrives, so "B" lands at index 1
    // and is shown at once.
    message->addMessage("B");
    EXPECT_EQ(message->message(), String("B"));
    EXPECT_EQ(message->messageIndex(), 1);
    // An equal variant changes nothing, not even the shown one.
    message->setMessageIndex(0);
    // The shown index was moved to 0 first: had the repeated "B" been selected or appended, the
    // index would now read 1 or 2.
    message->addMessage("B");
    EXPECT_EQ(message->messageIndex(), 0);
    EXPECT_EQ(message->variantCount(), 2u);
    auto record = message->store(Value());
    EXPECT_FALSE(record->contains(Value("message")));
    EXPECT_EQ(record->get(Value("messageIndex")), Value(0));
    EXPECT_EQ(record->get(Value("messages")).asArray()->count(), 2u);

    for (int32_t index : { -1, 2 }) {
        try {
            message->setMessageIndex(index);
            ADD_FAILURE() << "index " << index << " was taken";
        } catch (const Exception& exception) {
            EXPECT_EQ(exception.name(), String("MessageIndexOutOfBounds"));
            EXPECT_EQ(exception.reason(), format("Message index: %@ out of bounds: [0, 1]", { Value(index) }));
        }
    }
    // A message without text or variants stays without text.
    auto empty = make<KPChatMessage>();
    EXPECT_TRUE(empty->message().isEmpty());
}

TEST(ChatMessage, ClonesAreEqualCopiesThatKeepBothDraftFlags)
{
    auto message = said("hi", "Bot");
    message->setDrafts(true);
    message->setDraft(true);
    EXPECT_FALSE(message->drafts()) << "setting draft clears drafts";
    // The order matters: setDraft() clears drafts, so having both flags on takes setDraft() first
    // and setDrafts() after it.
    message->setDrafts(true);
    message->customData()->set(Value("k"), Value(1));
    auto copy = RefPtr<KPChatMessage>(static_cast<KPChatMessage*>(message->clone().get()));
    EXPECT_TRUE(copy->draft());
    EXPECT_TRUE(copy->drafts());
    EXPECT_TRUE(copy->isEqual(*message));
    EXPECT_EQ(copy->hash(), message->hash());
    EXPECT_NE(copy.get(), message.get());
    copy->customData()->set(Value("k"), Value(2));
    EXPECT_EQ(message->customData()->get(Value("k")), Value(1)) << "the clone's data is its own";
    // Same text and sender, but made separately: equality follows an identity carried over by
    // cloning, not the content.
    EXPECT_FALSE(message->isEqual(*said("hi", "Bot")));
}

TEST(ChatMessage, AssigningAnImageByKeyTakesHoldersPicturesAndListsOfThem)
{
    RefPtr<Image> picture = UIImageExtended::imageWithColor(*Color::create(1, 0, 0, 1), { 4, 4 });
    auto holder = KPImageValueHolder::holderWithImage(picture);
    auto message = make<KPChatMessage>();
    Value target(message);
    target.setValueForKey(Value(holder), "image");
    EXPECT_EQ(message->image(), holder);
    // A list holding one bare picture is accepted, and the message ends up with a holder other
    // than the earlier one. The string that follows is neither picture nor holder, and it empties
    // the field instead of leaving the old value.
    target.setValueForKey(Value(Array::create({ Value(picture) })), "image");
    ASSERT_TRUE(message->image());
    EXPECT_NE(message->image(), holder);
    target.setValueForKey(Value("not a picture"), "image");
    EXPECT_FALSE(message->image());

    // The picture travels as Base64 JPEG and comes back as a new holder.
    message->setImage(holder);
    String base64 = message->imageAsBase64EncodedString();
    ASSERT_FALSE(base64.isEmpty());
    auto copy = make<KPChatMessage>();
    copy->setImageAsBase64EncodedString(base64);
    ASSERT_TRUE(copy->image());
    EXPECT_EQ(copy->image()->image()->size().width, 4);
    copy->setImageAsBase64EncodedString("not base64!");
    EXPECT_TRUE(copy->image()) << "a text that is no picture leaves the picture";
}

TEST(ChatConversation, BestQuestionAndAnswerPreferLikedMessages)
{
    // The likes go against position: "Q0" is older than the liked question and "A2" newer than the
    // liked answer. A choice by age alone would give those two, which is what happens below once
    // the likes are cleared.
    auto question = said("Q1");
    question->setLiked(true);
    auto older = said("A1", "Bot");
    older->setLiked(true);
    auto newer = said("A2", "Bot");
    auto conversation = KPChatConversation::conversationWithMessages({ said("Q0"), question, older, newer });
    EXPECT_EQ(conversation->bestQuestion(), question);
    EXPECT_EQ(conversation->bestAnswer(), older);
    question->setLiked(false);
    older->setLiked(false);
    EXPECT_EQ(conversation->bestQuestion()->message(), String("Q0")) << "the oldest of the person's messages";
    EXPECT_EQ(conversation->bestAnswer(), newer) << "the newest contact message";
    EXPECT_FALSE(make<KPChatConversation>()->bestAnswer());

    // The texts have 7, 4 and 0 characters. At four characters to a token, rounded down, that is 1
    // + 1 + 0 = 2; rounding up would give 3.
    auto tokens = KPChatConversation::conversationWithMessages({ said("abcdefg"), said("abcd"), make<KPChatMessage>() });
    EXPECT_EQ(tokens->tokenCount(), 2u);
}

TEST(ChatConversation, ChangesAreToldWithTheRowsTheyTouch)
{
    auto log = make<ConversationLog>();
    auto a = said("A");
    auto b = said("B");
    auto c = said("C");
    auto conversation = make<KPChatConversation>();
    conversation->setDelegate(log.get());
    conversation->addMessage(a);
    conversation->addMessages({ b, c, RefPtr<KPChatMessage>(static_cast<KPChatMessage*>(a->clone().get())) });
    conversation->updateMessage(said("B2"), 1);
    // There are four rows, so index 9 is out of range: its pair is skipped without an error, and
    // the notice names just X@2.
    conversation->updateMessages({ said("X"), said("Y") }, { 2, 9 });
    EXPECT_EQ(textsOf(*conversation), (std::vector<std::string> { "A", "B2", "X", "A" }));

    // A message and its clone stand in two rows: both go, each with its own position; a message that
    // was never there is not reported.
    conversation->removeMessages({ a, said("absent") });
    // Rows 0 and 3 are reported as they stood before the removal, not as 0 and 2 after the first
    // row went.
    EXPECT_EQ(textsOf(*conversation), (std::vector<std::string> { "B2", "X" }));
    // Removing a single message that is absent adds no line, while clear() reports the two
    // remaining rows in one notice.
    conversation->removeMessage(*said("absent"));
    conversation->clear();
    EXPECT_TRUE(conversation->isEmpty());
    EXPECT_EQ(log->lines, (std::vector<std::string> { "added A", "added B C A", "updated B2@1", "updated X@2", "removed A@0 A@3", "removed B2@0 X@1" }));

    // Without a delegate (or once it is gone) nothing is told and nothing breaks.
    conversation->setDelegate(nullptr);
    conversation->addMessage(said("quiet"));
    EXPECT_EQ(log->lines.size(), 6u);
}

TEST(ChatConversation, ClonesEqualityAndFactories)
{
    auto data = Dictionary::create({ { Value("limit"), Value(3) } });
    auto conversation = KPChatConversation::conversationWithMessages({ said("Q"), said("A", "Bot") }, data.get());
    conversation->customData()->set(Value("limit"), Value(4));
    EXPECT_EQ(data->get(Value("limit")), Value(3)) << "the conversation keeps its own copy";
    auto clone = RefPtr<KPChatConversation>(static_cast<KPChatConversation*>(conversation->clone().get()));
    EXPECT_TRUE(clone->isEqual(*conversation));
    EXPECT_EQ(clone->hash(), conversation->hash());
    EXPECT_NE(clone->messageAtIndex(0).get(), conversation->messageAtIndex(0).get());
    EXPECT_TRUE(clone->messageAtIndex(0)->isEqual(*conversation->messageAtIndex(0)));
    EXPECT_FALSE(clone->delegate());
    auto other = make<KPChatConversation>();
    other->setUid(String(conversation->uid().toU16()));
    EXPECT_TRUE(other->isEqual(*conversation)) << "equal uid texts, different objects";
    auto unnamed1 = make<KPChatConversation>();
    auto unnamed2 = make<KPChatConversation>();
    unnamed1->setUid(String());
    unnamed2->setUid(String());
    // Without an identifier there is nothing to match on, so two conversations with empty uids
    // count as different.
    EXPECT_FALSE(unnamed1->isEqual(*unnamed2));

    // The picture holders of every message, for the store's clean-up.
    RefPtr<Image> picture = UIImageExtended::imageWithColor(*Color::create(0, 0, 1, 1), { 2, 2 });
    conversation->addMessage(KPChatMessage::messageWithImage(KPImageValueHolder::holderWithImage(picture)));
    // Of the three messages just the last has a picture, hence one holder here and index 2 for the
    // last image message.
    EXPECT_EQ(conversation->valueHolders()->count(), 1u);
    EXPECT_EQ(conversation->lastImageMessage(), conversation->messageAtIndex(2));

    // Workflows make empty values by name.
    Value made = Value(make<KPObjectFactory>()).valueForKey("newChatConversation");
    ASSERT_TRUE(made.as<KPChatConversation>());
    EXPECT_TRUE(made.as<KPChatConversation>()->isEmpty());
    EXPECT_TRUE(Value(make<KPObjectFactory>()).valueForKey("newChatMessage").as<KPChatMessage>());
}
