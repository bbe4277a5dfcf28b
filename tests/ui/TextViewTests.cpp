#include "UITestSupport.h"
#include "notify/NotificationCenter.h"
#include "ui/ScreenDriver.h"
#include "ui/TextView.h"
#include "ui/TextViewDelegate.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class Editor final : public TextViewDelegate {
public:
    bool textViewShouldBeginEditing(TextView&) override { return mayBegin; }
    void textViewDidBeginEditing(TextView&) override { events.push_back("begin"); }
    void textViewDidEndEditing(TextView&) override { events.push_back("end"); }
    bool shouldChangeTextInRange(TextView&, TextRange range, const String& text) override
    {
        events.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " " + text.utf8());
        return text != String("!");
    }
    void textViewDidChange(TextView& view) override { events.push_back("now " + view.text().utf8()); }

    bool mayBegin { false };
    std::vector<std::string> events;
};

class TextViewTest : public ScriptedUITest {
protected:
    void SetUp() override
    {
        ScriptedUITest::SetUp();
        textView->setDelegate(&editor);
        window->addSubview(textView);
    }

    Editor editor;
    RefPtr<Window> window = make<Window>(Rect { {}, { 320, 480 } });
    RefPtr<TextView> textView = make<TextView>(Rect { { 0, 0 }, { 320, 200 } });
    ScreenDriver driver { window };
};

} // namespace

TEST_F(TextViewTest, TypingAsksTheDelegateAndCountsUTF16Units)
{
    int keyboards = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "UIKeyboardWillShowNotification", [&](const Notification&) { ++keyboards; });
    ASSERT_TRUE(driver.tap(*textView));
    EXPECT_FALSE(textView->isFirstResponder()) << "the delegate refused";
    editor.mayBegin = true;
    ASSERT_TRUE(driver.tap(*textView));
    EXPECT_TRUE(textView->isFirstResponder());
    EXPECT_EQ(keyboards, 1);

    ASSERT_TRUE(driver.type(String::fromUTF8("a\xF0\x9F\x98\x80")));
    EXPECT_TRUE(driver.type("!"));
    EXPECT_EQ(textView->text(), String::fromUTF8("a\xF0\x9F\x98\x80")) << "the delegate kept the text";
    EXPECT_EQ(textView->selectedRange(), (TextRange { 3, 0 }));
    textView->setSelectedRange({ 2, 0 });
    EXPECT_EQ(textView->selectedRange(), (TextRange { 1, 2 })) << "widened to the whole pair";
    textView->setSelectedRange({ 3, 0 });
    textView->deleteBackward();
    EXPECT_EQ(textView->text(), String("a"));
    EXPECT_EQ(editor.events,
        (std::vector<std::string> { "begin", "change 0+0 a\xF0\x9F\x98\x80", "now a\xF0\x9F\x98\x80", "change 3+0 !",
            "change 1+2 ", "now a" }));

    window->makeFirstResponder(nullptr);
    EXPECT_EQ(editor.events.back(), "end");
    textView->setEditable(false);
    textView->insertText("x");
    EXPECT_EQ(textView->text(), String("a")) << "read-only";
}

TEST_F(TextViewTest, LongTextWrapsAndScrolls)
{
    String paragraph = "Each line of this text is long enough to wrap several times over in a narrow view. ";
    String text;
    for (int i = 0; i < 10; ++i)
        text = text + paragraph;
    textView->setText(text);
    textView->layoutIfNeeded();
    EXPECT_GT(textView->contentSize().height, 400);
    EXPECT_EQ(textView->contentSize().width, 320);
    EXPECT_EQ(textView->sizeThatFits({ 320, 0 }).height, textView->contentSize().height);
    textView->setContentOffset({ 0, 100 });
    EXPECT_EQ(textView->contentOffset().y, 100);
}
