/*
 * Checks how a message's text becomes what a chat bubble shows: Markdown is rewritten into a small
 * markup, the markup is rendered into styled text with links, and a limit may then cut it. The
 * plain tests call these steps directly on strings, together with the status line and the escaping
 * they rest on. The table tests put messages into a shown chat screen, follow the links of a real
 * cell and count the code texts kept for copying. Tests that set the clock or the host support set
 * them back at their end, because both are shared by the whole process.
 */
#include "ChatTestSupport.h"
#include "chat/KPChatMarkup.h"
#include "chat/KPChatMessageCell.h"
#include "chat/KPChatMessageCell_Text.h"
#include "chat/KPChatMessagesViewController.h"
#include "net/URL.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"
#include "ui/Label.h"
#include "ui/Pasteboard.h"
#include "ui/TableView.h"
#include "utilities/NSDateExtended.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// The markup with each Copy link's uid written as "UID".
std::string markupOf(const char* text, std::vector<KPChatMessageCell_Text::CopyText>* copies = nullptr)
{
    // Collects the copies when the caller wants none, because their uids are needed below in
    // either case.
    std::vector<KPChatMessageCell_Text::CopyText> own;
    auto& gathered = copies ? *copies : own;
    String markup = KPChatMessageCell_Text::convertMarkdownToHTMLTags(String(text), &gathered);
    // The uids are not known beforehand, so each is replaced by a fixed word to let the expected
    // markup be written as a constant.
    for (const auto& copy : gathered)
        markup = markup.replaceAll(copy.uid, "UID");
    return markup.utf8();
}

// The links of a styled text as "shown text -> link".
std::vector<std::string> linksOf(const AttributedString& styled)
{
    std::vector<std::string> links;
    for (const auto& run : styled.runs()) {
        // Only a null link marks a run without one; a link that was set but empty would still be
        // listed.
        if (run.attributes.link.isNull())
            continue;
        links.push_back(styled.string().substring(run.location, run.length).utf8() + " -> " + run.attributes.link.utf8());
    }
    return links;
}

// The host support of a desktop: records what it was asked to open.
class RecordingSupport final : public KPOrvexSupport {
public:
    bool openURL(const URL* url) override
    {
        // A null URL leaves an empty entry, so such a call still shows up when a test compares the
        // list.
        opened.push_back(url ? url->absoluteString().utf8() : std::string());
        return true;
    }
    std::vector<std::string> opened;
};

} // namespace

TEST(ChatMessageText, RewritesIntoTheMarkupEscapeFirstAndLeaveCodeAsWritten)
{
    // Only "&" and "<" are escaped; ">" stays, as "a &lt;b>" shows. A fenced block becomes a code
    // element that opens with its language in a tag, then the Copy link, then the code. The "&"
    // within that link is escaped too, because the link is part of the markup until it is
    // rendered.
    struct Case {
        const char* text;
        const char* markup;
    } cases[] = {
        { "plain words", "plain words" },
        // A reply's own tags show as written and cannot restyle or break the bubble.
        { "a <b>bold</b> & <i", "a &lt;b>bold&lt;/b> &amp; &lt;i" },
        { "**bold**, *italic*, ***both***", "<b>bold</b>, <i>italic</i>, <b><i>both</i></b>" },
        { "__bold__ _italic_ ___both___", "<b>bold</b> <i>italic</i> <b><i>both</i></b>" },
        { "*not\nacross lines*", "*not\nacross lines*" },
        // Stars without their pair: the single-star rewrite takes the two as an empty italic.
        { "**unbalanced", "<i></i>unbalanced" },
        { "call `a_b*c*` now", "call <code>a_b*c*</code> now" },
        { "`<tag> & more`", "<code>&lt;tag> &amp; more</code>" },
        { "```py\nx_1 = *a* < 2\n```",
            "<code><tag>py</tag> orvex://$orvexNotification$?chatMessage.textCopyUID=UID&amp;chatMessage.name=Copy\nx_1 = *a* &lt; 2\n</code>" },
        { "**a** ```\nb\n``` `c` _d_", "<b>a</b> <code><tag></tag> orvex://$orvexNotification$?chatMessage.textCopyUID=UID&amp;chatMessage.name=Copy\nb\n</code> <code>c</code> <i>d</i>" },
        // The marks that stand for code while the rest is rewritten are never taken from the text.
        { "x\xEF\xBF\xB9" "0\xEF\xBF\xBBy", "x0y" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(markupOf(c.text), c.markup) << c.text;

    // The code a block's Copy copies is the code as written: underscores, stars and "<" kept.
    std::vector<KPChatMessageCell_Text::CopyText> copies;
    // Only the collected copies matter here, so the markup is dropped. The first line after the
    // fence, "cpp", is the language and not part of the copied text.
    markupOf("```cpp\nint snake_case = *p < 2;\nreturn a_b;\n``` and ```\nsecond\n```", &copies);
    // Stops the test on a wrong count, as the lines below index into the list.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].text, String("int snake_case = *p < 2;\nreturn a_b;\n"));
    EXPECT_EQ(copies[1].text, String("second\n"));
    // A Copy link carries nothing but the uid to find its text, so two blocks of one message must
    // not share one.
    EXPECT_NE(copies[0].uid, copies[1].uid);

    // The rewrite of one pattern, for other uses.
    EXPECT_EQ(KPChatMessageCell_Text::convertMarkdownToHTMLTags("a ~x~ b", "~(.*?)~", "<s>$1</s>"), String("a <s>x</s> b"));
    // "(" opens a group that is never closed, so the text has to come back untouched.
    EXPECT_EQ(KPChatMessageCell_Text::convertMarkdownToHTMLTags("a (b", "(", "x"), String("a (b")) << "a pattern that does not compile changes nothing";
}

TEST(ChatMessageText, OnlyTheLinksARenderingMadeBecomeCopyOthersShowTheirTarget)
{
    // The fence turns into the line "sh Copy", where the link shows its name instead of its
    // target. Two line breaks follow "ls -l": the last one inside the block and the one after the
    // closing fence.
    auto rendering = KPChatMessageCell_Text::render("Run this:\n```sh\nls -l\n```\nor orvex://run?name=x see");
    ASSERT_TRUE(rendering.text);
    ASSERT_EQ(rendering.copies.size(), 1u);
    String shown = rendering.text->string();
    EXPECT_EQ(shown, String("Run this:\nsh Copy\nls -l\n\nor orvex://run?name=x see"));
    auto links = linksOf(*rendering.text);
    ASSERT_EQ(links.size(), 2u);
    // In the rendered link the "&" is plain again, though the markup held it as "&amp;".
    EXPECT_EQ(links[0], "Copy -> orvex://$orvexNotification$?chatMessage.textCopyUID=" + rendering.copies[0].uid.utf8() + "&chatMessage.name=Copy");
    EXPECT_EQ(links[1], "orvex://run?name=x -> orvex://run?name=x");

    // A reply that writes a Copy link of its own, or a link whose name holds another link, gets no name:
    // its text stays, and rendering ends.
    const char* forged = "orvex://$orvexNotification$?chatMessage.textCopyUID=1&chatMessage.name=orvex://x?chatMessage.name=Copy";
    // The forged text has no code block, so nothing is collected, and the whole of it becomes one
    // link that shows its own target.
    auto own = KPChatMessageCell_Text::render(forged);
    EXPECT_EQ(own.text->string(), String(forged));
    EXPECT_TRUE(own.copies.empty());
    EXPECT_EQ(linksOf(*own.text), std::vector<std::string> { std::string(forged) + " -> " + forged });

    // Styles reach the text, the escapes are taken back.
    auto styled = KPChatMessageCell_Text::render("**B** <i>not italic</i> &amp;");
    EXPECT_EQ(styled.text->string(), String("B <i>not italic</i> &amp;"));
    EXPECT_TRUE(styled.text->attributesAt(0).font);

    // Data detection adds links where asked.
    auto detected = KPChatMessageCell_Text::render("see https://example.org today", ~uint64_t(0));
    EXPECT_EQ(linksOf(*detected.text), std::vector<std::string> { "https://example.org -> https://example.org" });
    EXPECT_TRUE(linksOf(*KPChatMessageCell_Text::render("see https://example.org today").text).empty());
    // A null string gives no styled text at all, so callers have to check `text` before they use
    // it.
    EXPECT_FALSE(KPChatMessageCell_Text::render(String()).text);
}

TEST(ChatMessageText, ALimitCutsTheRenderedTextWithoutSplittingACharacter)
{
    // The stars are gone after rendering, which leaves eight characters. Limits 0 and 8 or more
    // change nothing; 5 keeps "abcde" and adds the dots on top, so the result is longer than the
    // limit.
    auto styled = KPChatMessageCell_Text::render("**abc**defgh");
    struct Case {
        int32_t limit;
        const char* shown;
    } cases[] = { { 0, "abcdefgh" }, { 8, "abcdefgh" }, { 20, "abcdefgh" }, { 5, "abcde..." }, { 2, "ab..." } };
    for (const auto& c : cases)
        EXPECT_EQ(KPChatMessageCell_Text::limited(styled.text, c.limit)->string(), String(c.shown)) << c.limit;
    EXPECT_TRUE(KPChatMessageCell_Text::limited(styled.text, 2)->attributesAt(0).font) << "the kept part keeps its style";
    // The emoji takes two UTF-16 units, so a limit of 2 would fall between them and the cut moves
    // back to "a". The literal is split because "b" is a hex digit and would be read as part of
    // the escape before it.
    auto emoji = KPChatMessageCell_Text::render("a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(KPChatMessageCell_Text::limited(emoji.text, 2)->string(), String("a...")) << "never half a pair";
}

TEST(ChatMessageText, StatusLinesTellSenderTimeVariantsAndDrafts)
{
    OrvexTest::ScopedEnvironment environment { { { "TZ", "UTC" }, { "LANG", "en_US.UTF-8" }, { "LC_ALL", nullptr } } };
    // Now is 18:00 on 4 March, which puts `today` on the same day and `earlier` five days back.
    Clock::useVirtualTime(utc(2026, 3, 4, 18, 0));
    Date today = utc(2026, 3, 4, 9, 15);
    Date earlier = utc(2026, 2, 27, 9, 15);
    // The two dates take different formats. The check after the loop makes sure that the resulting
    // texts differ, as otherwise the cases could not tell which format was used.
    String todayTime = NSDateExtended::descriptionWithFormat(today, "%,s");
    String earlierTime = NSDateExtended::descriptionWithFormat(earlier, "%s,s");
    auto message = [](const char* text, const char* contact, Date date) {
        auto made = said(text, contact);
        made->setDate(date);
        return made;
    };
    auto draft = message("d", "", today);
    draft->setDraft(true);
    auto variants = message("v1", "Bot", today);
    variants->addMessage("v2");
    variants->addMessage("v3");
    // The index counts from zero and the chip from one: index 1 of three variants shows "2 / 3".
    variants->setMessageIndex(1);
    struct Case {
        const char* name;
        RefPtr<KPChatMessage> message;
        String markup;
    } cases[] = {
        { "mine today", message("m", "", today), todayTime },
        { "mine earlier", message("m", "", earlier), earlierTime },
        { "a draft", draft, "DRAFT, " + todayTime },
        { "a contact", message("c", "Bot", today), "Bot ・ " + todayTime },
        { "a contact with a token name", message("c", "Helper <helper>", earlier), "Helper ・ " + earlierTime },
        { "a name with markup", message("c", "R&D <team", today), "R&amp;D &lt;team ・ " + todayTime },
        { "variants", variants, "Bot ・ " + todayTime + " ・ <counter>  2 / 3  </counter>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPChatMessageCell::statusMarkup(*c.message), c.markup) << c.name;
    EXPECT_NE(todayTime, earlierTime);
    // The markup renders with the status book, the counter as a chip, the escapes taken back.
    auto shown = KPChatMessageCell::attributedStatusForString(KPChatMessageCell::statusMarkup(*cases[5].message));
    // `cases[5]` is the name with markup, so a new case belongs after it, or this index must move
    // along.
    EXPECT_TRUE(shown->string().startsWith("R&D <team ・ ")) << shown->string().utf8();
    Clock::useSystemTime();
}

using ChatMessageTable = ChatScreenTest;

TEST_F(ChatMessageTable, ACopyLinkCopiesItsCodeHereAndOtherLinksGoToTheHost)
{
    auto support = make<RecordingSupport>();
    // Set for the whole process, hence the reset to null at the end of the test.
    KPOrvexSupport::setOrvexSupport(support);
    auto code = said("Try:\n```sh\nrm -i *_old\n```\nThen orvex://import?url=x", "Bot");
    auto& chat = show();
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ code }));
    drain();
    auto table = chat.messagesViewController();
    auto cell = dynamic_cast<KPChatMessageCell*>(table->tableView().cellForRowAtIndexPath({ 0, 0 }).get());
    ASSERT_TRUE(cell);
    auto links = linksOf(*cell->messageView().attributedText());
    ASSERT_EQ(links.size(), 2u);
    // Each entry reads "text -> link"; the 4 skips the arrow with its two spaces.
    String copyLink = String(links[0].substr(links[0].find(" -> ") + 4));
    EXPECT_EQ(table->textToCopyCount(), 1u);

    cell->messageView().openLink(copyLink);
    EXPECT_EQ(Pasteboard::generalPasteboard()->string(), String("rm -i *_old\n"));
    EXPECT_TRUE(support->opened.empty()) << "a Copy never reaches the desktop's opener";

    // A forged Copy link copies nothing and opens nothing; another orvex link goes to the host.
    Pasteboard::generalPasteboard()->setString("kept");
    // The link has the right form, but its uid belongs to no text the table holds. The text put on
    // the pasteboard just before shows that nothing was written over it.
    cell->messageView().openLink("orvex://$orvexNotification$?chatMessage.textCopyUID=forged&chatMessage.name=Copy");
    EXPECT_EQ(Pasteboard::generalPasteboard()->string(), String("kept"));
    cell->messageView().openLink("orvex://import?url=x");
    // Comparing the whole list also proves that the forged link was not passed on.
    EXPECT_EQ(support->opened, std::vector<std::string> { "orvex://import?url=x" });
    KPOrvexSupport::setOrvexSupport(nullptr);
}

TEST_F(ChatMessageTable, TheCopyTextsAreThoseOfTheMessagesShownHoweverOftenTheyAreDrawn)
{
    auto first = said("```\none\n```\n```\ntwo\n```", "Bot");
    auto second = said("```\nthree\n```", "Bot");
    auto& chat = show();
    chat.setChatConversation(KPChatConversation::conversationWithMessages({ first, second, said("plain") }));
    drain();
    auto table = chat.messagesViewController();
    // Two blocks in the first message, one in the second and none in the third.
    EXPECT_EQ(table->textToCopyCount(), 3u);
    // Each reload draws the cells anew; if drawing added its texts again, the count would grow
    // with every round.
    for (int round = 0; round < 20; ++round) {
        table->tableView().reloadData();
        table->tableView().layoutIfNeeded();
    }
    EXPECT_EQ(table->textToCopyCount(), 3u);
    chat.chatConversation()->removeMessage(*first);
    drain();
    // The removed message takes its two texts with it, which leaves the one of the second message.
    EXPECT_EQ(table->textToCopyCount(), 1u);
    chat.chatConversation()->clear();
    drain();
    EXPECT_EQ(table->textToCopyCount(), 0u);
}

TEST(ChatMarkup, EscapingRoundTrips)
{
    // "&lt; already" is the telling case: it is escaped to "&amp;lt; already", and undoing "&amp;"
    // before "&lt;" would turn it into "<".
    for (const char* text : { "", "plain", "<b>&amp;</b>", "&lt; already", "a < b && c > d" })
        EXPECT_EQ(KPChatMarkup::unescape(KPChatMarkup::escape(text)), String(text)) << text;
    EXPECT_EQ(KPChatMarkup::escape("<&>"), String("&lt;&amp;>"));
}
