#pragma once

#include "runtime/Object.h"
#include <functional>
#include <mutex>

namespace Orvex {
class EventStore;
class ViewController;
} // namespace Orvex

inline constexpr const char* MSG_NO_ACCESS_TO_EVENT_STORE = "No access to %@. You should allow it in Settings.";

// What the host application installs to preview an event.
class KPEventUISupport : public Orvex::Object {
    ORVEX_OBJECT(KPEventUISupport, Orvex::Object)
public:
    virtual void previewEvent(
        const Orvex::Value& event, Orvex::ViewController* parent, std::function<void()> completion)
    {
    }
};

// The process's access to the calendar store, shared by everything that reads or writes events and
// reminders, and the check that the person lets this program read them.
class KPEventStoreSupport final : public Orvex::Object {
    ORVEX_OBJECT(KPEventStoreSupport, Orvex::Object)
public:
    using Block = std::function<void()>;
    // Entity types.
    static constexpr int32_t entityTypeEvent = 0;
    static constexpr int32_t entityTypeReminder = 1;

    KPEventStoreSupport() = default;

    // The process's one support object, made on first use.
    static Orvex::RefPtr<KPEventStoreSupport> eventStoreSupport();

    // The shared calendar store of the current data root, made on first use. May raise.
    Orvex::RefPtr<Orvex::EventStore> eventStore() const;

    Orvex::RefPtr<KPEventUISupport> eventUISupport() const;
    void setEventUISupport(Orvex::RefPtr<KPEventUISupport>);

    // Asks for access to events (0) or reminders (1): the completion when granted, else the no-access
    // message titled with the subject's "title".
    void accessEvents(
        const Orvex::Object* subject, int32_t entityType, const Block& completion, const Block& failCompletion);
    // "No access to Reminders. …" for reminders, "No access to Calendar. …" otherwise.
    static Orvex::String noEventStoreAccessMessage(int32_t entityType);
    // As the contacts' message; the title defaults to "Reminders" or "Calendar".
    static void showNoEventsAccessMessage(
        const Orvex::Object* subject, int32_t entityType, const Block& failCompletion);

private:
    mutable std::mutex m_lock;
    Orvex::RefPtr<KPEventUISupport> m_eventUISupport;
};
