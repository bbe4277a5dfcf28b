// The chat's message table. Opening a conversation of 10,000 messages (styled text, code blocks with
// their Copy links) and showing its last screen, laid out and rendered at scale 2, must take under
// 100 ms: rows out of sight stand at an estimate and only the last screen is measured and drawn.
// Appending a reply to that conversation and drawing the screen again must take under 16 ms, a frame.

#include "chat/KPChatConversation.h"
#include "chat/KPChatMessageCell.h"
#include "chat/KPChatMessageCell_Text.h"
#include "chat/KPChatMessagesViewController.h"
#include "image/GraphicsContext.h"
#include "text/AttributedString.h"
#include "support/BenchSupport.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include <benchmark/benchmark.h>
#include <string>

using namespace Orvex;

namespace {

RefPtr<KPChatConversation> longConversation()
{
    std::vector<RefPtr<KPChatMessage>> messages;
    messages.reserve(10000);
    for (int index = 0; index < 10000; ++index) {
        std::string text;
        if (index % 2 == 0)
            text = "Question " + std::to_string(index) + ": how do I **rename** a file without *losing* its history?";
        else if (index % 5 == 1)
            text = "Use `git mv` like this:\n```sh\ngit mv old_name_" + std::to_string(index) + ".txt new_name.txt\ngit commit -m rename\n```\nThe history follows the file.";
        else
            text = "Answer " + std::to_string(index) + ": __yes__, and *quickly*. Links such as https://example.org stay plain.";
        messages.push_back(KPChatMessage::messageWithMessage(String::fromUTF8(text), index % 2 ? String("Assistant") : String()));
    }
    return KPChatConversation::conversationWithMessages(std::move(messages));
}

// The table shown in a phone's window, at the end of the conversation.
struct ShownTable {
    RefPtr<Window> window;
    RefPtr<KPChatMessagesViewController> table;

    explicit ShownTable(const RefPtr<KPChatConversation>& conversation)
        : window(make<Window>(Rect { {}, { 375, 667 } }))
        , table(KPChatMessagesViewController::newInstance())
    {
        window->setBackgroundColor(Color::create(1, 1, 1));
        table->view()->setFrame(window->bounds());
        window->addSubview(table->view());
        table->setChatConversation(conversation);
        showEnd();
    }
    ~ShownTable()
    {
        table->setChatConversation(nullptr);
        table->view()->removeFromSuperview();
    }
    void showEnd()
    {
        TableView& rows = table->tableView();
        rows.layoutIfNeeded();
        rows.scrollToRowAtIndexPath({ 0, table->chatConversation()->count() - 1 }, TableView::ScrollPosition::Bottom, false);
        rows.layoutIfNeeded();
    }
    // The last row is on screen and its cell shows the last message, rendered: the styled text holds
    // the words of the message without its markers.
    bool lastRowShown(const char* expected) const
    {
        auto visible = table->tableView().indexPathsForVisibleRows();
        if (visible.empty() || visible.back().row + 1 != table->chatConversation()->count())
            return false;
        auto* cell = dynamic_cast<KPChatMessageCell*>(table->tableView().cellForRowAtIndexPath(visible.back()).get());
        if (!cell || cell->message() != table->chatConversation()->messageAtIndex(visible.back().row))
            return false;
        RefPtr<AttributedString> shown = cell->messageView().attributedText();
        return shown && shown->string().contains(expected);
    }
};

bool s_openShowedEnd = true;
bool s_appendShowedEnd = true;

void openConversation(benchmark::State& state)
{
    RefPtr<KPChatConversation> conversation = longConversation();
    GraphicsContext frame({ 375, 667 }, 2);
    for (auto _ : state) {
        ShownTable shown(conversation);
        shown.window->drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
        s_openShowedEnd = s_openShowedEnd && shown.lastRowShown("Answer 9999: yes, and quickly.");
    }
}
BENCHMARK(openConversation)->Unit(benchmark::kMillisecond);

void appendReply(benchmark::State& state)
{
    RefPtr<KPChatConversation> conversation = longConversation();
    ShownTable shown(conversation);
    GraphicsContext frame({ 375, 667 }, 2);
    shown.window->drawHierarchy(frame);
    int reply = 0;
    for (auto _ : state) {
        conversation->addMessage(KPChatMessage::messageWithMessage(
            String::fromUTF8("Reply " + std::to_string(reply++) + ": **done**, see `make test`."), "Assistant"));
        shown.showEnd();
        shown.window->drawHierarchy(frame);
        benchmark::DoNotOptimize(frame.pixels());
    }
    s_appendShowedEnd = shown.lastRowShown(("Reply " + std::to_string(reply - 1) + ": done, see make test.").c_str());
}
BENCHMARK(appendReply)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    OrvexBench::RatioTable table;
    table.compareLimit("open a conversation of 10,000 messages and show its last screen", "openConversation", 100e-3);
    table.compareLimit("append a reply to it and draw the screen again", "appendReply", 16e-3);
    int status = table.run(argc, argv);
    OrvexBench::expectSame("the last message is on screen after opening", s_openShowedEnd);
    OrvexBench::expectSame("the last message is on screen after a reply", s_appendShowedEnd);
    return status;
}
