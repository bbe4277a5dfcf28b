#include "tasks/flow/KPTask_TogglePinnedFavorite.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_TogglePinnedFavorite,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_TogglePinnedFavorite::m_toggleON>("toggleON").setter<&KPTask_TogglePinnedFavorite::setToggleON>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.inGroup(1);
    table.describe(KPPropertyRecipe("toggleON", "Toggle ON", KPEditors::boolean()).ofClass("NSNumber")))

void KPTask_TogglePinnedFavorite::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_toggleON = true;
}

void KPTask_TogglePinnedFavorite::setToggleON(bool value)
{
    m_toggleON = value;
    fieldDidChange(0);
}

int32_t KPTask_TogglePinnedFavorite::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    String uid = run ? KPRunActionSupport::runActionUID(*run) : String();
    if (uid.isEmpty())
        return 0;
    auto favorites = KPFavoritesProvider::favorites();
    RefPtr<Array> pinned = favorites->pinnedFavorites();
    auto list = pinned ? pinned->mutableCopy() : Array::create();
    bool present = list->contains(Value(uid));
    if (m_toggleON && !present)
        list->append(Value(uid));
    else if (!m_toggleON && present)
        list->removeValue(Value(uid));
    else
        return 0;
    favorites->setPinnedFavorites(list);
    return 0;
}

RefPtr<AttributedString> KPTask_TogglePinnedFavorite::attributedDescription()
{
    return attributedDescriptionForString(format("Toggle %@ pinned favorite", { m_toggleON ? "ON" : "OFF" }));
}
