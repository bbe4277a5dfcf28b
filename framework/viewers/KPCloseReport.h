#pragma once

#include <functional>

namespace Orvex {
class ViewController;
}

// The one report an editor screen gives its owner per close. Done, Save and Cancel close the screen and
// report when it has gone; Back reports from the disappearance; a screen pushed over the editor (a
// sub-editor, a chooser) leaves it on its navigation stack and ends nothing.
class KPCloseReport {
public:
    // The screen appears again: a new edit.
    void reset()
    {
        m_closing = false;
        m_reported = false;
    }
    bool closing() const { return m_closing; }
    // The screen closes itself in a way of its own; its report still comes once.
    void closing(bool flag) { m_closing = flag; }
    // Whether a disappearance ends the edit by Back: no button closed the screen and it is off its stack.
    bool leftByBack(const Orvex::ViewController&) const;
    // Runs the report the first time only.
    void report(const std::function<void()>&);
    // A button closes the screen (popped in a 0.5 s animation, or dismissed at the root); then the call,
    // which reports through `report`.
    void closeThen(Orvex::ViewController&, std::function<void()> report);

private:
    bool m_closing { false };
    bool m_reported { false };
};
