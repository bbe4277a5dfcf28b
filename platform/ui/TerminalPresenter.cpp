/*
 * Turns alerts and prompt screens into one common question form and holds a text dialogue over two
 * file descriptors. A presented screen is queued, and a task posted to the main loop works the
 * queue off one screen at a time: texts first, then a line for each field, then the choice of a
 * button. Input is gathered in a buffer that outlives the single question, so lines read early
 * serve later ones. While a line is awaited the main loop is run from within, and a flag keeps a
 * second dialogue from starting meanwhile.
 */
#include "ui/TerminalPresenter.h"

#include "loop/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/PromptScreen.h"
#include "ui/TerminalText.h"
#include "ui/TextField.h"
#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Orvex {

// An alert or a prompt screen as the terminal asks it.
struct TerminalQuestion {
    struct Choice {
        std::string title;
        bool isCancel { false };
        bool isDestructive { false };
        bool isEnabled { true };
    };
    std::string title;
    std::vector<std::string> lines;
    std::vector<PromptScreen::Field> fields;
    // One for each action or button, in the same order, so that an index here is valid there too.
    std::vector<Choice> choices;
    // Taken by an empty answer when there are several choices.
    std::optional<size_t> preferred;
    std::function<bool(size_t)> choose;
};

namespace {

// Turns echo off for secure entry while it lives, when the input is a terminal.
class EchoOff {
public:
    EchoOff(int fd, bool active) : m_fd(fd)
    {
        if (!active || !isatty(fd) || tcgetattr(fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Set only when the change succeeded, so that the destructor restores only what was
        // changed. TCSAFLUSH also drops input typed but not yet read.
        m_isActive = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_isActive)
            tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int m_fd;
    termios m_saved {};
    bool m_isActive { false };
};

std::string trimmed(const std::string& text)
{
    // The carriage return goes too, so that an answer ended by CR LF still matches a number or
    // title.
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

TerminalQuestion questionForAlert(AlertController& alert)
{
    TerminalQuestion question;
    question.title = TerminalText::visible(alert.title(), TerminalText::LineBreaks::Shown);
    if (!alert.message().isEmpty())
        question.lines.push_back(TerminalText::visible(alert.message(), TerminalText::LineBreaks::Kept));
    for (auto& field : alert.textFields()) {
        question.fields.push_back({ field->placeholder(), field->text(), field->isSecureTextEntry(),
            [field](const String& value) { field->setText(value); } });
    }
    auto& actions = alert.actions();
    for (size_t index = 0; index < actions.size(); ++index) {
        auto& action = *actions[index];
        question.choices.push_back({ TerminalText::visible(action.title(), TerminalText::LineBreaks::Shown), action.style() == AlertAction::Style::Cancel,
            action.style() == AlertAction::Style::Destructive, action.isEnabled() });
        if (alert.preferredAction() == &action)
            question.preferred = index;
    }
    question.choose = [alert = RefPtr<AlertController>(&alert)](size_t index) {
        return alert->selectAction(*alert->actions()[index]);
    };
    return question;
}

TerminalQuestion questionForPrompt(ViewController& controller, PromptScreen& prompt)
{
    TerminalQuestion question;
    question.title = TerminalText::visible(prompt.promptTitle(), TerminalText::LineBreaks::Shown);
    for (auto& line : prompt.promptLines())
        question.lines.push_back(TerminalText::visible(line, TerminalText::LineBreaks::Kept));
    question.fields = prompt.promptFields();
    auto buttons = prompt.promptButtons();
    for (size_t index = 0; index < buttons.size(); ++index) {
        question.choices.push_back({ TerminalText::visible(buttons[index].title, TerminalText::LineBreaks::Shown), buttons[index].role == PromptScreen::ButtonRole::Cancel,
            false, buttons[index].isEnabled });
        if (buttons[index].role == PromptScreen::ButtonRole::Confirm)
            question.preferred = index;
    }
    // The caller passes the same object under both types; the prompt is held by plain reference,
    // and the RefPtr to the controller is what keeps it alive.
    question.choose = [screen = RefPtr<ViewController>(&controller), &prompt](size_t index) {
        return prompt.choosePromptButton(index);
    };
    return question;
}

std::optional<size_t> fallbackChoice(const TerminalQuestion& question)
{
    auto& choices = question.choices;
    auto cancel = std::find_if(choices.begin(), choices.end(), [](auto& choice) { return choice.isCancel; });
    if (cancel != choices.end())
        return static_cast<size_t>(cancel - choices.begin());
    // The index is tested before it is decreased, so the unsigned count stops at 0. Nothing is
    // chosen when each choice is destructive or disabled.
    for (size_t index = choices.size(); index-- > 0;) {
        if (!choices[index].isDestructive && choices[index].isEnabled)
            return index;
    }
    return std::nullopt;
}

// An empty answer takes the only choice or the preferred one, digits count from 1, and other text
// is compared with the titles as displayed, ignoring case; of equal titles the first wins. Without
// a result the caller asks again.
std::optional<size_t> choiceForAnswer(const TerminalQuestion& question, const std::string& answer)
{
    auto& choices = question.choices;
    if (answer.empty())
        return choices.size() == 1 ? std::optional<size_t>(0) : question.preferred;
    // Up to five digits are read as a number, which keeps std::stoul in range: of three choices,
    // "2" gives index 1, while "0" and "4" give nothing. Longer digit strings are tried as titles.
    if (std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; }) && answer.size() < 6) {
        size_t number = std::stoul(answer);
        return number >= 1 && number <= choices.size() ? std::optional<size_t>(number - 1) : std::nullopt;
    }
    String title = String::fromUTF8(answer);
    auto found = std::find_if(choices.begin(), choices.end(),
        [&](auto& choice) { return String::fromUTF8(choice.title).equalsIgnoringCase(title); });
    return found == choices.end() ? std::nullopt : std::optional<size_t>(found - choices.begin());
}

} // namespace

TerminalPresenter::TerminalPresenter(int inputFd, int outputFd) : m_input(inputFd), m_output(outputFd)
{
    makeRootViewController();
}

bool TerminalPresenter::canPresent(const ViewController& controller) const
{
    return controller.isKindOf(AlertController::staticClass()) || dynamic_cast<const PromptScreen*>(&controller);
}

void TerminalPresenter::didPresent(ViewController& controller)
{
    // Keeps other screens out of the queue: converse() casts whatever is not a PromptScreen to
    // AlertController without a check.
    if (!canPresent(controller))
        return;
    m_waiting.push_back(&controller);
    // Posted, not called, so that presenting returns before the dialogue begins; the captured
    // reference keeps the presenter alive until then.
    RunLoop::main().post([self = RefPtr<TerminalPresenter>(this)] { self->converse(); });
}

void TerminalPresenter::write(const std::string& text) const
{
    size_t written = 0;
    // One call may take only part of the text, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other failure drops the rest.
    while (written < text.size()) {
        ssize_t count = ::write(m_output, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<size_t>(count);
    }
}

void TerminalPresenter::converse()
{
    // Alerts presented while one is being answered wait for their turn.
    if (m_isConversing)
        return;
    // readLine() runs the main loop, which may run another posted converse(); that one returns
    // above, and this loop picks up what was queued meanwhile.
    m_isConversing = true;
    while (!m_waiting.empty()) {
        RefPtr<ViewController> screen = m_waiting.front();
        if (auto* prompt = dynamic_cast<PromptScreen*>(screen.get());
            prompt && !prompt->isReadyForAnswer() && screen->presentingViewController()) {
            // Asked again once the screen has filled itself in.
            RunLoop::main().post([self = RefPtr<TerminalPresenter>(this)] { self->converse(); });
            // The screen stays at the front, so those behind it wait too; leaving the loop lets
            // the main loop go on.
            break;
        }
        m_waiting.pop_front();
        if (!screen->presentingViewController())
            continue;
        if (auto* prompt = dynamic_cast<PromptScreen*>(screen.get()))
            converse(*screen, questionForPrompt(*screen, *prompt));
        else
            converse(*screen, questionForAlert(static_cast<AlertController&>(*screen)));
    }
    m_isConversing = false;
}

TerminalPresenter::LineStatus TerminalPresenter::readLine(const ViewController& screen, bool secure, std::string& line)
{
    EchoOff echoOff(m_input, secure);
    while (true) {
        // One read can bring several lines: "a\nb\n" gives "a" now and "b" at the next call,
        // without touching the input.
        size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            if (secure)
                write("\n");
            return LineStatus::Read;
        }
        if (m_atEnd) {
            if (m_buffer.empty())
                return LineStatus::EndOfInput;
            // A last line without a line break still counts; the call after it reports the end.
            line = std::exchange(m_buffer, {});
            return LineStatus::Read;
        }
        if (!screen.presentingViewController())
            return LineStatus::Closed;
        // Waits at most 50 milliseconds, so that the main loop gets its turn and a dismissal is
        // noticed soon.
        pollfd input { m_input, POLLIN, 0 };
        int ready = poll(&input, 1, 50);
        if (ready < 0 && errno != EINTR) {
            m_atEnd = true;
            continue;
        }
        if (ready <= 0) {
            // Other work of the main loop goes on while the person thinks.
            RunLoop::main().runOnce();
            continue;
        }
        char chunk[1024];
        ssize_t count = ::read(m_input, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            m_atEnd = true;
        else
            m_buffer.append(chunk, static_cast<size_t>(count));
    }
}

void TerminalPresenter::converse(const ViewController& screen, const TerminalQuestion& question)
{
    std::string text = "\n";
    if (!question.title.empty())
        text += question.title + "\n";
    for (auto& line : question.lines) {
        if (!line.empty())
            text += line + "\n";
    }
    write(text);

    auto& fields = question.fields;
    for (size_t index = 0; index < fields.size(); ++index) {
        const PromptScreen::Field& field = fields[index];
        // Fields without a label are numbered by their place among all fields: the third is "Text
        // 3" even when the first two have labels.
        std::string label = field.label.isEmpty() ? std::string("Text") : TerminalText::visible(field.label, TerminalText::LineBreaks::Shown);
        if (fields.size() > 1 && field.label.isEmpty())
            label += " " + std::to_string(index + 1);
        if (!field.value.isEmpty() && !field.isSecure)
            label += " [" + TerminalText::visible(field.value, TerminalText::LineBreaks::Shown) + "]";
        write(label + ": ");
        std::string line;
        LineStatus status = readLine(screen, field.isSecure, line);
        if (status == LineStatus::Closed)
            return;
        // An empty line keeps the value the field has. So does the end of the input, after which
        // the buttons below are still dealt with.
        if (status == LineStatus::Read && !line.empty())
            field.setValue(String::fromUTF8(line));
    }

    auto& choices = question.choices;
    if (choices.empty())
        return;
    if (choices.size() > 1) {
        std::string list;
        for (size_t index = 0; index < choices.size(); ++index)
            list += "  " + std::to_string(index + 1) + ") " + choices[index].title + "\n";
        write(list);
    }
    while (true) {
        if (choices.size() == 1)
            write("[" + choices.front().title + "] ");
        else
            write("Choose 1-" + std::to_string(choices.size()) + ": ");
        std::string line;
        LineStatus status = readLine(screen, false, line);
        if (status == LineStatus::Closed)
            return;
        if (status == LineStatus::EndOfInput) {
            write("\n");
            // The result is not looked at: no further answer can come, so the dialogue ends either
            // way.
            if (auto choice = fallbackChoice(question))
                question.choose(*choice);
            return;
        }
        std::optional<size_t> choice = choiceForAnswer(question, trimmed(line));
        // When choose() returns false the loop goes on, and the message tells a refused button
        // from an answer that was not understood.
        if (choice && question.choose(*choice))
            return;
        write(choice ? "That button cannot be chosen now.\n" : "Please answer with a number or a button title.\n");
    }
}

} // namespace Orvex
