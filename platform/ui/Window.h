#pragma once

#include "notify/NotificationObserver.h"
#include "ui/DropInteraction.h"
#include "ui/Touch.h"
#include "ui/View.h"
#include <map>
#include <memory>

namespace Orvex {

// The view that a screen stack is shown in ("UIWindow"): the root controller's view fills it and
// every controller presented from the root is laid over it, top last. It turns touches into
// `touchesBegan` … on the view hit and its gesture recognizers first, and keeps the first responder,
// announcing the keyboard ("UIKeyboardWillShowNotification" … with the end frame under
// "UIKeyboardFrameEndUserInfoKey") when a text input takes or leaves it. When the appearance changes,
// its views and the screens it shows (children and presented ones too) hear of it. Main thread only.
class Window final : public View {
    ORVEX_OBJECT(Window, View)
public:
    Window();
    explicit Window(Rect frame);
    ~Window() override;

    RefPtr<ViewController> rootViewController() const;
    void setRootViewController(RefPtr<ViewController>);
    // Brings the views in line with the presented chain and lays them out.
    void update();

    RefPtr<View> firstResponder() const { return m_firstResponder.strongRef(); }
    // Null resigns the current one.
    bool makeFirstResponder(View*);
    // The keyboard's frame while a text input is first responder; empty otherwise.
    Rect keyboardFrame() const;

    // One finger's event at a point of the window, pressing with the force; the identifier ties the
    // phases of a touch together.
    void sendTouch(uint64_t identifier, TouchPhase, Point, double force = Touch::defaultForce);
    // A tap: a touch that begins and ends at the point.
    void tap(Point);
    // Items dragged from another program and let go at the point: the innermost view there whose drop
    // interaction can handle them decides; answers what it did (Cancel when nobody took them).
    DropOperation drop(const std::vector<RefPtr<ItemProvider>>&, Point);

protected:
    void layoutSubviews() override;

private:
    struct Tracked;
    void postKeyboard(const char* will, const char* did, Rect frame);
    void appearanceDidChange(InterfaceStyle previous);

    RefPtr<ViewController> m_rootViewController;
    std::vector<RefPtr<View>> m_controllerViews;
    // The controllers of those views, root first.
    std::vector<RefPtr<ViewController>> m_controllers;
    WeakPtr<View> m_firstResponder;
    std::map<uint64_t, std::shared_ptr<Tracked>> m_touches;
    Point m_lastTapLocation;
    double m_lastTapTime { -1 };
    int m_tapCount { 0 };
    NotificationObserver m_appearanceObserver;
};

} // namespace Orvex
