#include "ui/TerminalPresenter.h"

#include "loop/RunLoop.h"
#include "ui/AlertController.h"
#include "ui/TextField.h"
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Orvex {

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
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

RefPtr<AlertAction> fallbackAction(const AlertController& alert)
{
    if (RefPtr<AlertAction> cancel = alert.cancelAction())
        return cancel;
    auto& actions = alert.actions();
    auto found = std::find_if(actions.rbegin(), actions.rend(),
        [](auto& action) { return action->style() != AlertAction::Style::Destructive && action->isEnabled(); });
    return found == actions.rend() ? nullptr : *found;
}

RefPtr<AlertAction> actionForAnswer(const AlertController& alert, const std::string& answer)
{
    auto& actions = alert.actions();
    if (answer.empty())
        return actions.size() == 1 ? actions.front() : alert.preferredAction();
    if (std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; }) && answer.size() < 6) {
        size_t number = std::stoul(answer);
        return number >= 1 && number <= actions.size() ? actions[number - 1] : nullptr;
    }
    String title = String::fromUTF8(answer);
    auto found = std::find_if(
        actions.begin(), actions.end(), [&](auto& action) { return action->title().equalsIgnoringCase(title); });
    return found == actions.end() ? nullptr : *found;
}

} // namespace

TerminalPresenter::TerminalPresenter(int inputFd, int outputFd) : m_input(inputFd), m_output(outputFd)
{
    makeRootViewController();
}

bool TerminalPresenter::canPresent(const ViewController& controller) const
{
    return controller.isKindOf(AlertController::staticClass());
}

void TerminalPresenter::didPresent(ViewController& controller)
{
    if (!controller.isKindOf(AlertController::staticClass()))
        return;
    m_waiting.push_back(static_cast<AlertController*>(&controller));
    RunLoop::main().post([self = RefPtr<TerminalPresenter>(this)] { self->converse(); });
}

void TerminalPresenter::write(const std::string& text) const
{
    size_t written = 0;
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
    m_isConversing = true;
    while (!m_waiting.empty()) {
        RefPtr<AlertController> alert = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (alert->presentingViewController())
            converse(*alert);
    }
    m_isConversing = false;
}

TerminalPresenter::LineStatus TerminalPresenter::readLine(const AlertController& alert, bool secure, std::string& line)
{
    EchoOff echoOff(m_input, secure);
    while (true) {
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
            line = std::exchange(m_buffer, {});
            return LineStatus::Read;
        }
        if (!alert.presentingViewController())
            return LineStatus::Closed;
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

void TerminalPresenter::converse(AlertController& alert)
{
    std::string text = "\n";
    if (!alert.title().isEmpty())
        text += alert.title().utf8() + "\n";
    if (!alert.message().isEmpty())
        text += alert.message().utf8() + "\n";
    write(text);

    auto& fields = alert.textFields();
    for (size_t index = 0; index < fields.size(); ++index) {
        TextField& field = *fields[index];
        std::string label = field.placeholder().isEmpty() ? std::string("Text") : field.placeholder().utf8();
        if (fields.size() > 1 && field.placeholder().isEmpty())
            label += " " + std::to_string(index + 1);
        if (!field.text().isEmpty() && !field.isSecureTextEntry())
            label += " [" + field.text().utf8() + "]";
        write(label + ": ");
        std::string line;
        LineStatus status = readLine(alert, field.isSecureTextEntry(), line);
        if (status == LineStatus::Closed)
            return;
        if (status == LineStatus::Read && !line.empty())
            field.setText(String::fromUTF8(line));
    }

    auto& actions = alert.actions();
    if (actions.empty())
        return;
    if (actions.size() > 1) {
        std::string list;
        for (size_t index = 0; index < actions.size(); ++index)
            list += "  " + std::to_string(index + 1) + ") " + actions[index]->title().utf8() + "\n";
        write(list);
    }
    while (true) {
        if (actions.size() == 1)
            write("[" + actions.front()->title().utf8() + "] ");
        else
            write("Choose 1-" + std::to_string(actions.size()) + ": ");
        std::string line;
        LineStatus status = readLine(alert, false, line);
        if (status == LineStatus::Closed)
            return;
        RefPtr<AlertAction> action
            = status == LineStatus::EndOfInput ? fallbackAction(alert) : actionForAnswer(alert, trimmed(line));
        if (status == LineStatus::EndOfInput) {
            write("\n");
            if (action)
                alert.selectAction(*action);
            return;
        }
        if (action && alert.selectAction(*action))
            return;
        write(action ? "That button cannot be chosen now.\n" : "Please answer with a number or a button title.\n");
    }
}

} // namespace Orvex
