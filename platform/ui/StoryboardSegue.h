#pragma once

#include "ui/ViewController.h"

namespace Orvex {

// A transition from one screen to another by identifier ("UIStoryboardSegue"): the source is told
// with `prepareForSegue` before the destination is shown, pushed on the source's navigation controller
// (presented when there is none), presented, or embedded as a child.
class StoryboardSegue final : public Object {
    ORVEX_OBJECT(StoryboardSegue, Object)
public:
    enum class Kind : uint8_t { Show, Present, Embed };

    StoryboardSegue() = default;
    StoryboardSegue(const String& identifier, Kind, ViewController& source, RefPtr<ViewController> destination);

    const String& identifier() const { return m_identifier; }
    Kind kind() const { return m_kind; }
    RefPtr<ViewController> sourceViewController() const { return m_source.strongRef(); }
    RefPtr<ViewController> destinationViewController() const { return m_destination; }
    void perform();

private:
    String m_identifier;
    Kind m_kind { Kind::Show };
    WeakPtr<ViewController> m_source;
    RefPtr<ViewController> m_destination;
};

} // namespace Orvex
