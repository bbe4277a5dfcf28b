/*
 * Presents a task's display choices to a form control by position and passes thumbnail news on to
 * the control's delegate. Each query fetches the list again and checks the position against it, so
 * a position kept from a longer list gives an empty answer. Thumbnails make a round trip: the
 * cache is asked with the position as its key, asks back for the icon, and later reports the
 * finished image under that key.
 */
#include "tasks/interaction/KPFormChoiceModel.h"

#include "image/Image.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "utilities/KPChoice.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFormChoiceModel)

KPFormChoiceModel::KPFormChoiceModel()
    : m_thumbnails(make<KPActionIconThumbnailCache>())
{
    m_thumbnails->setDelegate(this);
}

KPFormChoiceModel::KPFormChoiceModel(KPTask_ChoiceV2& task)
    : m_task(&task)
    , m_thumbnails(make<KPActionIconThumbnailCache>())
{
    m_thumbnails->setDelegate(this);
}

KPFormChoiceModel::~KPFormChoiceModel()
{
    // The cache is shared through thumbnailCache and may outlive the model, so its pointer back is
    // cleared.
    m_thumbnails->setDelegate(nullptr);
}

RefPtr<KPFormChoiceModel> KPFormChoiceModel::modelWithChoiceTask(KPTask_ChoiceV2& task)
{
    return make<KPFormChoiceModel>(task);
}

// Once a delegate object has died the plain pointer dangles, so null is returned instead. A
// delegate that is not an Object cannot be watched and must be unset by its owner in time.
KPPropertyEditor_ChoiceModel_Delegate* KPFormChoiceModel::delegate() const
{
    return m_delegateIsObject && m_delegateObject.isNull() ? nullptr : m_delegate;
}

void KPFormChoiceModel::setDelegate(KPPropertyEditor_ChoiceModel_Delegate* delegate)
{
    m_delegate = delegate;
    auto* object = dynamic_cast<Object*>(delegate);
    m_delegateIsObject = object;
    m_delegateObject = object;
}

uint32_t KPFormChoiceModel::choiceCount() const
{
    return m_task ? uint32_t(m_task->displayChoices()->count()) : 0;
}

namespace {

// A search result of -1 can be passed straight in and gives null.
RefPtr<KPChoice> formChoiceAt(const KPTask_ChoiceV2* task, int32_t index)
{
    if (!task || index < 0)
        return nullptr;
    auto choices = task->displayChoices();
    if (size_t(index) >= choices->count())
        return nullptr;
    return (*choices)[size_t(index)].as<KPChoice>();
}

} // namespace

String KPFormChoiceModel::choiceNameAtIndex(int32_t index) const
{
    auto choice = formChoiceAt(m_task.get(), index);
    return choice ? choice->displayTitle() : String();
}

Value KPFormChoiceModel::choiceValueAtIndex(int32_t index) const
{
    auto choice = formChoiceAt(m_task.get(), index);
    if (!choice)
        return {};
    String text = choice->value() ? choice->value().description() : String();
    // The test is on the text, so a value whose description is empty also gives way to the name.
    return text.isEmpty() ? Value(choice->name()) : choice->value();
}

int32_t KPFormChoiceModel::choiceIndexForValue(const Value& value) const
{
    if (!m_task)
        return -1;
    int32_t index = m_task->choiceIndexForValue(value);
    if (index < 0 && value)
        index = m_task->choiceIndexForName(value.description());
    return index;
}

// The display choices are fresh copies at every call, so the cache keys each thumbnail by the item's
// position and tells a changed icon at that position by its look.
RefPtr<Image> KPFormChoiceModel::choiceThumbnailAtIndex(int32_t index) const
{
    // Checked first so that the cache is not asked for positions outside the list.
    if (!formChoiceAt(m_task.get(), index))
        return nullptr;
    RefPtr<Image> thumbnail = m_thumbnails->thumbnailForData(Value(int64_t(index)));
    return thumbnail == m_thumbnails->placeholder() ? nullptr : thumbnail;
}

RefPtr<KPActionIcon> KPFormChoiceModel::actionIconForData(KPActionIconThumbnailCache&, const Value& data)
{
    auto choice = data.isNumber() ? formChoiceAt(m_task.get(), int32_t(data.longLongValue())) : nullptr;
    return choice ? choice->actionIcon() : nullptr;
}

void KPFormChoiceModel::thumbnailAvailable(KPActionIconThumbnailCache&, const RefPtr<Image>&, const Value& data)
{
    // Keeps an object delegate alive until the call returns, even if the call makes its last owner
    // let go; taken before the check so that it cannot die in between.
    RefPtr<Object> keeper = m_delegateObject.strongRef();
    if (delegate() && data.isNumber())
        m_delegate->choiceThumbnailAvailableAtIndex(int32_t(data.longLongValue()));
}
