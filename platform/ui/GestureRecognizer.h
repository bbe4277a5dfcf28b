#pragma once

#include "ui/Touch.h"
#include <functional>
#include <vector>

namespace Orvex {

// Turns touches on a view and its subviews into a gesture ("UIGestureRecognizer"). The window hands
// each touch to the recognizers of the touched view and its ancestors before the view itself; once
// one recognizes its gesture, the views get `touchesCancelled` and the other recognizers fail. A
// recognizer that must wait for another to fail recognizes only after that one failed.
class GestureRecognizer : public Object {
    ORVEX_OBJECT(GestureRecognizer, Object)
public:
    enum class State : uint8_t { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action = {});
    ~GestureRecognizer() override;

    State state() const { return m_state; }
    bool isEnabled() const { return m_isEnabled; }
    // Disabling cancels a gesture under way and returns to Possible, so that what the recognizer
    // recognized before no longer makes those that wait for it to fail fail.
    void setEnabled(bool);
    RefPtr<View> view() const;
    void addTarget(Action);
    // This recognizer ends only once the other has failed, and fails when the other recognizes.
    void requireGestureRecognizerToFail(const RefPtr<GestureRecognizer>&);
    // Asked when the gesture would begin; answering false makes it fail.
    std::function<bool(GestureRecognizer&)> shouldBegin;

    // The last touch's location in the view (the window's for none), and the first touch's.
    Point locationInView(const View*) const;
    Point firstTouchLocationInView(const View*) const;

    // What the window calls with each touch of the gesture.
    void handleTouch(const Touch&);
    virtual void touchesBegan(const Touch&) { }
    virtual void touchesMoved(const Touch&) { }
    virtual void touchesEnded(const Touch&) { }
    virtual void touchesCancelled(const Touch&);
    // Back to Possible for the next gesture, unless an end waits for another recognizer to fail.
    void reset();
    bool hasRecognized() const
    {
        return m_state == State::Began || m_state == State::Changed || m_state == State::Ended;
    }
    bool isPending() const { return m_pendingEnd; }

protected:
    // Moves to the state and tells the targets of every state but Possible and Failed.
    void setState(State);
    Point lastLocationInWindow() const { return m_last; }
    Point firstLocationInWindow() const { return m_first; }

private:
    friend class View;
    void fire();
    void otherFailed();
    void otherRecognized();

    State m_state { State::Possible };
    bool m_isEnabled { true };
    bool m_pendingEnd { false };
    WeakPtr<View> m_view;
    std::vector<Action> m_actions;
    std::vector<RefPtr<GestureRecognizer>> m_mustFail;
    std::vector<WeakPtr<GestureRecognizer>> m_waitingForMe;
    Point m_first;
    Point m_last;
};

} // namespace Orvex
