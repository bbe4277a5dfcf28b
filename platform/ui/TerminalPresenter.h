#pragma once

#include "ui/Presenter.h"
#include <deque>
#include <optional>
#include <string>

namespace Orvex {

class AlertController;
struct TerminalQuestion;

// The presenter of the command-line host on a terminal: it shows alerts and prompt screens
// (PromptScreen.h) as text and reads the answer (the values of the fields, then the number or title of
// a button); it cannot show other screens.
//
// The conversation runs on the main loop, one alert at a time, after the alert was presented; while it
// waits for a line the main loop goes on serving other work, and an alert dismissed meanwhile ends it.
// At the end of the input, the alert takes its cancel-style button, else its last button that is not
// destructive, so that nothing waits for an answer that cannot come. Secure fields are read without
// echo. Main thread only.
class TerminalPresenter final : public Presenter {
public:
    static RefPtr<TerminalPresenter> create(int inputFd = 0, int outputFd = 1)
    {
        return make<TerminalPresenter>(inputFd, outputFd);
    }
    TerminalPresenter(int inputFd, int outputFd);

    bool canPresent() const override { return true; }
    bool canPresent(const ViewController&) const override;
    void didPresent(ViewController&) override;

private:
    enum class LineStatus : uint8_t { Read, EndOfInput, Closed };
    void converse();
    void converse(const ViewController&, const TerminalQuestion&);
    LineStatus readLine(const ViewController&, bool secure, std::string& line);
    void write(const std::string&) const;

    int m_input;
    int m_output;
    std::deque<RefPtr<ViewController>> m_waiting;
    bool m_isConversing { false };
    std::string m_buffer;
    bool m_atEnd { false };
};

} // namespace Orvex
