/*
 * Builds an activity by moving both blocks and the name into it; with no setters, they stay the
 * same for its whole life.
 */
#include "chat/KPActivity.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActivity)

KPActivity::KPActivity(Block perform, Block finish, String uid)
    : m_performBlock(std::move(perform))
    , m_finishBlock(std::move(finish))
    , m_uid(std::move(uid))
{
}

RefPtr<KPActivity> KPActivity::activityWithPerformBlock(Block perform, Block finish, String uid)
{
    return make<KPActivity>(std::move(perform), std::move(finish), std::move(uid));
}
