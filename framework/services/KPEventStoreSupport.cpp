/*
 * Gives the process one object for the calendar store and runs work behind the user's consent.
 * `accessEvents` asks for the entity type's privacy grant, then either runs the completion or
 * hands the refusal to the contacts' message code with a text of its own. The single object and
 * the preview support it holds are each guarded by a mutex, while the store is fetched anew on
 * each call.
 */
#include "services/KPEventStoreSupport.h"

#include "calendar/EventStore.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPContactsSupport.h"
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPEventUISupport)
ORVEX_DEFINE_CLASS(KPEventStoreSupport)

namespace {

String eventEntityName(int32_t entityType)
{
    return entityType == KPEventStoreSupport::entityTypeReminder ? "Reminders" : "Calendar";
}

} // namespace

RefPtr<KPEventStoreSupport> KPEventStoreSupport::eventStoreSupport()
{
    static std::mutex lock;
    static RefPtr<KPEventStoreSupport> support;
    std::lock_guard guard(lock);
    if (!support)
        support = make<KPEventStoreSupport>();
    return support;
}

RefPtr<EventStore> KPEventStoreSupport::eventStore() const
{
    // The store follows the data root, so a changed root (tests, a restored backup) is seen at once.
    return EventStore::shared();
}

RefPtr<KPEventUISupport> KPEventStoreSupport::eventUISupport() const
{
    std::lock_guard lock(m_lock);
    // The reference is copied under the lock, so the caller's object stays alive even when another
    // one is installed right after.
    return m_eventUISupport;
}

void KPEventStoreSupport::setEventUISupport(RefPtr<KPEventUISupport> support)
{
    std::lock_guard lock(m_lock);
    m_eventUISupport = std::move(support);
}

void KPEventStoreSupport::accessEvents(
    const Object* subject, int32_t entityType, const Block& completion, const Block& failCompletion)
{
    // Every type other than 1 counts as events, the same split that `eventEntityName` makes, so
    // the grant asked for and the name in the message agree.
    auto kind = entityType == entityTypeReminder ? PrivacyAccess::Kind::Reminders : PrivacyAccess::Kind::Events;
    RefPtr<const Object> protectedSubject(subject);
    PrivacyAccess::requestAccess(kind, [&](bool granted) {
        if (!granted)
            showNoEventsAccessMessage(protectedSubject.get(), entityType, failCompletion);
        else if (completion)
            completion();
    });
}

String KPEventStoreSupport::noEventStoreAccessMessage(int32_t entityType)
{
    return format(MSG_NO_ACCESS_TO_EVENT_STORE, { eventEntityName(entityType) });
}

void KPEventStoreSupport::showNoEventsAccessMessage(
    const Object* subject, int32_t entityType, const Block& failCompletion)
{
    String title = KPContactsSupport::subjectTitle(subject);
    KPContactsSupport::showNoAccessMessage(
        title.isEmpty() ? eventEntityName(entityType) : title, noEventStoreAccessMessage(entityType), failCompletion);
}
