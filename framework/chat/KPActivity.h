#pragma once

#include "runtime/Object.h"
#include <functional>

// One unit of work of an activity queue: what starts it, what runs when it is declared finished, and
// a name the creator gives it (the queue does not read it). Either block may be missing.
class KPActivity final : public Orvex::Object {
    ORVEX_OBJECT(KPActivity, Orvex::Object)
public:
    // Each block gets the queue's target (null once the target has gone).
    using Block = std::function<void(const Orvex::RefPtr<Orvex::Object>& target)>;

    KPActivity() = default;
    KPActivity(Block perform, Block finish, Orvex::String uid);
    static Orvex::RefPtr<KPActivity> activityWithPerformBlock(Block perform, Block finish, Orvex::String uid);

    const Block& performBlock() const { return m_performBlock; }
    const Block& finishBlock() const { return m_finishBlock; }
    const Orvex::String& uid() const { return m_uid; }

private:
    Block m_performBlock;
    Block m_finishBlock;
    Orvex::String m_uid;
};
