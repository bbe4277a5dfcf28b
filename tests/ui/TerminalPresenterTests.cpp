/*
 * Runs alerts through a terminal presenter whose input and output are pipes, so a test can play
 * the user and then read the screen. A test types its answers first, since the pipe keeps them
 * until the presenter reads; presenting the alert then serves the main loop until it is idle and
 * gives back the title of the chosen button. The output is collected afterwards and searched for
 * expected pieces. The cases cover reading answers, asking again, the end of the input, dismissal
 * from outside and control characters in the texts.
 */
#include "UITestSupport.h"
#include "ui/AlertController.h"
#include "ui/TerminalPresenter.h"
#include "ui/TextField.h"
#include <fcntl.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// A terminal presenter reading from and writing to pipes, installed while it lives.
class PipeTerminal {
public:
    PipeTerminal()
    {
        // Only the output pipe is non-blocking: its write end stays open in this process, so
        // draining it with blocking reads would hang once it is empty.
        if (pipe(m_input) != 0 || pipe2(m_output, O_NONBLOCK) != 0)
            ADD_FAILURE() << "no pipes";
        presenter = TerminalPresenter::create(m_input[0], m_output[1]);
        Presenter::setCurrent(presenter);
    }
    ~PipeTerminal()
    {
        // Descriptors still at -1 were never opened or were already closed by endInput(), so they
        // are skipped.
        for (int fd : { m_input[0], m_input[1], m_output[0], m_output[1] }) {
            if (fd >= 0)
                close(fd);
        }
    }
    // A copy would hold the same descriptors, and both destructors would close them.
    PipeTerminal(const PipeTerminal&) = delete;
    PipeTerminal& operator=(const PipeTerminal&) = delete;

    void type(const std::string& text)
    {
        // The texts are short enough for the pipe's buffer, so the write returns before anyone
        // reads. An empty text writes 0 bytes and passes too.
        EXPECT_EQ(write(m_input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void endInput()
    {
        // With the only write end closed, the reader first gets the bytes already typed and then
        // the end of the input, so type() has to come before this.
        close(m_input[1]);
        m_input[1] = -1;
    }
    std::string output()
    {
        std::string text;
        char chunk[4096];
        ssize_t count;
        // Stops at -1 when the pipe is empty, or at 0 at its end. What was read is gone, so a
        // second call returns only newer output.
        while ((count = read(m_output[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(count));
        return text;
    }
    // Presents the alert and serves the main loop until it is idle: the title of the button chosen.
    std::string present(const RefPtr<AlertController>& alert)
    {
        presenter->rootViewController()->presentViewController(alert, false);
        while (RunLoop::main().runOnce()) { }
        // Null when the alert ended without a button, which gives "(none)".
        RefPtr<AlertAction> action = alert->selectedAction();
        return action ? action->title().utf8() : "(none)";
    }

    RefPtr<TerminalPresenter> presenter;

private:
    int m_input[2] { -1, -1 };
    int m_output[2] { -1, -1 };
};

using TerminalPresenterTest = ScriptedUITest;

// Adds the buttons in the order given, which is the order the menu numbers them in. A null preset
// means no text field at all, while "" adds an empty one.
RefPtr<AlertController> alertWith(
    std::vector<std::pair<const char*, AlertAction::Style>> buttons, const char* preset = nullptr)
{
    auto alert = AlertController::create("Delete files?", "They cannot be restored.");
    for (auto& [title, style] : buttons)
        alert->addAction(AlertAction::create(title, style));
    if (preset) {
        alert->addTextFieldWithConfigurationHandler([&](TextField& field) {
            field.setPlaceholder("Name");
            field.setText(preset);
        });
    }
    return alert;
}

constexpr auto Default = AlertAction::Style::Default;
constexpr auto Destructive = AlertAction::Style::Destructive;
constexpr auto Cancel = AlertAction::Style::Cancel;

} // namespace

TEST_F(TerminalPresenterTest, ShowsOnlyAlerts)
{
    PipeTerminal terminal;
    EXPECT_TRUE(terminal.presenter->canPresent());
    // A plain view controller is refused through the return value, although canPresent() without
    // an argument is true. An alert is accepted even with no buttons.
    EXPECT_FALSE(terminal.presenter->rootViewController()->presentViewController(make<ViewController>(), false));
    EXPECT_TRUE(terminal.presenter->canPresent(*alertWith({})));
}

TEST_F(TerminalPresenterTest, ReadsTheFieldsThenTheButton)
{
    // A null text marks a case without a text field; preset is null in the same rows.
    struct Case {
        const char* input;
        bool endsInput;
        std::vector<std::pair<const char*, AlertAction::Style>> buttons;
        const char* preset;
        const char* chosen;
        const char* text;
    };
    // In the first row "Ann" fills the field and "2" picks the second button. In the second the
    // empty line keeps the preset "Bob", "maybe" matches no title, 7 is beyond the two buttons,
    // and "  yes " matches "Yes" despite its spaces and case. An empty line picks a lone button.
    // "Cy" counts as the field's text even without a line end.
    const Case cases[] = {
        { "Ann\n2\n", false, { { "Yes", Default }, { "No", Default }, { "Cancel", Cancel } }, "", "No", "Ann" },
        { "\nmaybe\n7\n  yes \n", false, { { "Yes", Default }, { "No", Default } }, "Bob", "Yes", "Bob" },
        { "\n", false, { { "OK", Default } }, nullptr, "OK", nullptr },
        // At the end of the input: the cancel button, else the last one that destroys nothing.
        { "", true, { { "OK", Default }, { "Cancel", Cancel }, { "Delete", Destructive } }, nullptr, "Cancel",
            nullptr },
        { "Cy", true, { { "Yes", Default }, { "No", Default }, { "Delete", Destructive } }, "", "No", "Cy" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.input);
        PipeTerminal terminal;
        auto alert = alertWith(test.buttons, test.preset);
        terminal.type(test.input);
        if (test.endsInput)
            terminal.endInput();
        EXPECT_EQ(terminal.present(alert), test.chosen);
        // Guards the index below: alerts without a preset have no first text field.
        if (test.text) {
            EXPECT_EQ(alert->textFields()[0]->text(), String(test.text));
        }
        std::string shown = terminal.output();
        EXPECT_NE(shown.find("Delete files?\nThey cannot be restored.\n"), std::string::npos) << shown;
        // The numbered list is expected only where there is a choice to make; the lone "OK" is not
        // checked for one.
        if (test.buttons.size() > 1) {
            EXPECT_NE(shown.find("  1) " + std::string(test.buttons[0].first) + "\n"), std::string::npos) << shown;
        }
    }
}

TEST_F(TerminalPresenterTest, AnInvalidAnswerIsAskedAgain)
{
    PipeTerminal terminal;
    auto alert = alertWith({ { "Yes", Default }, { "No", Default } });
    terminal.type("maybe\n3\nno\n");
    EXPECT_EQ(terminal.present(alert), "No");
    std::string shown = terminal.output();
    // Two refusals in a row, for "maybe" and for 3, which is outside 1-2. The second message
    // directly follows the prompt because the typed answers are not echoed into the output pipe.
    EXPECT_NE(
        shown.find("Please answer with a number or a button title.\nChoose 1-2: Please answer"), std::string::npos)
        << shown;
}

TEST_F(TerminalPresenterTest, AnAlertDismissedWhileWaitingEndsTheConversation)
{
    PipeTerminal terminal;
    auto alert = alertWith({ { "Yes", Default }, { "No", Default } });
    terminal.presenter->rootViewController()->presentViewController(alert, false);
    // Posted, not called, so the dismissal comes from the main loop once the alert is already up
    // and no answer has been typed.
    RunLoop::main().post([&] { alert->dismissViewController(false); });
    drain();
    EXPECT_EQ(alert->selectedAction(), nullptr);
    EXPECT_EQ(alert->presentingViewController(), nullptr);

    // The next alert is answered normally.
    auto next = alertWith({ { "OK", Default } });
    // This line has to reach the new alert; if the dismissed one were still reading, it would take
    // the answer and leave "OK" unchosen.
    terminal.type("\n");
    EXPECT_EQ(terminal.present(next), "OK");
}

TEST_F(TerminalPresenterTest, ControlCharactersOfTheTextsAreShownNotSent)
{
    // Control characters appear as a caret and the character 0x40 higher, so 0x1b becomes ^[ and
    // 0x07 becomes ^G, while 0x7f becomes ^?. Line feeds and tabs of a message pass unchanged, and
    // so does the joiner inside the emoji. Literals are split after \x9b and \xae because the next
    // characters are hex digits and would extend the escape.
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        // Clearing the screen and drawing choices of its own.
        { "Return to \"\x1b[2J\x1b[H  1) Yes\" app?", "Return to \"^[[2J^[[H  1) Yes\" app?\n" },
        { "bell\a and back\b space\x7f", "bell^G and back^H space^?\n" },
        // The eight-bit escape, and text drawn right to left.
        { "csi \xc2\x9b" "2J and \xe2\x80\xae" "desrever", "csi <U+009B>2J and <U+202E>desrever\n" },
        { "two\nlines\tand a tab\r", "two\nlines\tand a tab^M\n" },
        { "emoji \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb stays", "emoji \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb stays\n" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        PipeTerminal terminal;
        // Unlike in the message, a line feed in the title is shown as ^J, so the title stays on
        // one line.
        auto alert = AlertController::create("Caller\n\x1b]0;owned\x07", test.message);
        alert->addAction(AlertAction::create("Yes\x1b[8m", Default));
        alert->addAction(AlertAction::create("No", Default));
        terminal.type("1\n");
        // Only the output is converted; the action keeps its title with the raw escape.
        EXPECT_EQ(terminal.present(alert), "Yes\x1b[8m");
        std::string shown = terminal.output();
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_NE(shown.find("Caller^J^[]0;owned^G\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find(test.shown), std::string::npos) << shown;
        EXPECT_NE(shown.find("  1) Yes^[[8m\n"), std::string::npos) << shown;
    }
}
