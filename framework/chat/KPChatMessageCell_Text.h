#pragma once

#include "text/AttributedString.h"
#include "ui/View.h"
#include <functional>
#include <vector>

class KPChatMessagesViewController;
namespace Orvex {
class Label;
}

// The text area of a message bubble. A message's text becomes styled text in these steps:
//
// 1. Fenced code blocks ("```" … "```") and inline code ("`" … "`") are taken out first, so that
//    nothing inside code is rewritten and the text a code block's Copy link copies is the code as it
//    was written.
// 2. The rest is escaped ("&", "<"), so that tags a reply contains show as text and cannot restyle or
//    break the bubble.
// 3. Emphasis is rewritten into the tag markup: "***x***" or "___x___" bold italic, "**x**" or "__x__"
//    bold, "*x*" or "_x_" italic, each within one line.
// 4. The code goes back in: a block as a label chip of its first line, its Copy link and the rest of its
//    lines in Courier; inline code in Courier.
// 5. The markup is drawn with the chat's style book. The Copy links this rendering made show as an
//    underlined "Copy"; any other "orvex:" link stays as written, an underlined link showing its target.
// 6. Web links, phone numbers and addresses become links when data detection is on.
// 7. A text longer than the limit is cut to that many rendered characters followed by "...".
//
// A tap on a Copy link copies its code to the general pasteboard through the host (the message table);
// a tap on any other link opens it through the host support. Main thread only.
class KPChatMessageCell_Text final : public Orvex::View {
    ORVEX_OBJECT(KPChatMessageCell_Text, Orvex::View)
public:
    static constexpr const char* copyLinkHost = "$orvexNotification$";
    static constexpr const char* copyUIDKey = "chatMessage.textCopyUID";
    static constexpr const char* copyNameKey = "chatMessage.name";

    // The code text of each Copy link made by one rendering, by the link's uid.
    struct CopyText {
        Orvex::String uid;
        Orvex::String text;
    };
    struct Rendering {
        Orvex::RefPtr<Orvex::AttributedString> text;
        std::vector<CopyText> copies;
    };

    KPChatMessageCell_Text();
    ~KPChatMessageCell_Text() override;

    // The emphasis and code rewrites of steps 1 to 4, as tag markup; the Copy texts are gathered.
    static Orvex::String convertMarkdownToHTMLTags(const Orvex::String&, std::vector<CopyText>* copies = nullptr);
    // Replaces every match of the pattern by the template ("$2" is the second group); the text unchanged
    // when the pattern does not compile.
    static Orvex::String convertMarkdownToHTMLTags(const Orvex::String&, const char* pattern, const char* templateText);
    // The whole styled form (steps 1 to 6, without the cut); null for a null text.
    static Rendering render(const Orvex::String&, uint64_t dataDetectorTypes = 0);
    // Step 7.
    static Orvex::RefPtr<Orvex::AttributedString> limited(Orvex::RefPtr<Orvex::AttributedString>, int32_t maxLength);
    // A link that a rendering made for a Copy, and the uid it names; null for any other link.
    static Orvex::String copyUIDForLink(const Orvex::String& link);

    const Orvex::String& text() const { return m_text; }
    void setText(const Orvex::String& text) { setText(text, -1); }
    void setText(const Orvex::String&, int32_t maxLength);
    // Shows nothing, leaving the host's Copy texts as they are (a cell made ready for another row: the
    // message it showed may still be shown by another cell).
    void clear();
    Orvex::RefPtr<Orvex::AttributedString> attributedText() const;
    Orvex::RefPtr<Orvex::Color> textColor() const;
    // The colour of the text and of its links.
    void setTextColor(Orvex::RefPtr<Orvex::Color>);
    uint64_t dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(uint64_t types) { m_dataDetectorTypes = types; }
    KPChatMessagesViewController* host() const;
    void setHost(KPChatMessagesViewController*);
    // Whose Copy texts a rendering registers with the host (the message's uid): a new rendering replaces
    // the owner's earlier ones.
    const Orvex::String& copyOwner() const { return m_copyOwner; }
    void setCopyOwner(const Orvex::String& owner) { m_copyOwner = owner; }
    Orvex::Label& textView() { return *m_textView; }

    // The height the text takes at a width (0 without text).
    double heightForWidth(double) const;
    // The link under a point of the view; null for none.
    Orvex::String linkAtPoint(Orvex::Point) const;
    // What a tap on the link does.
    void openLink(const Orvex::String&);

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::Size intrinsicContentSize() const override;
    void touchesEnded(const Orvex::Touch&) override;

    static constexpr Orvex::EdgeInsets textMargins { 4, 8, 4, 8 };

protected:
    void layoutSubviews() override;

private:
    Orvex::String m_text;
    Orvex::RefPtr<Orvex::Label> m_textView;
    Orvex::RefPtr<Orvex::Color> m_textColor;
    uint64_t m_dataDetectorTypes { 0 };
    Orvex::WeakPtr<Orvex::Object> m_host;
    Orvex::String m_copyOwner;
};
