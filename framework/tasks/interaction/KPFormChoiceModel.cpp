#include "tasks/interaction/KPFormChoiceModel.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "ui/Appearance.h"
#include "utilities/KPChoice.h"
#include "viewers/KPIconThumbnail.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFormChoiceModel)

KPFormChoiceModel::KPFormChoiceModel() = default;

KPFormChoiceModel::KPFormChoiceModel(KPTask_ChoiceV2& task)
    : m_task(&task)
{
}

KPFormChoiceModel::~KPFormChoiceModel() = default;

RefPtr<KPFormChoiceModel> KPFormChoiceModel::modelWithChoiceTask(KPTask_ChoiceV2& task)
{
    return make<KPFormChoiceModel>(task);
}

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

namespace {

// What tells two icons' thumbnails apart: the icon's kind, file and colours, and the appearance.
String formThumbnailKey(const KPActionIcon& icon)
{
    auto colour = [](const RefPtr<Color>& color) { return color ? color->description() : String("-"); };
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    return format("%@|%@|%@|%@|%@|%@", { icon.classInfo().name(), icon.fileName(), Value(int64_t(icon.type())),
        colour(icon.foregroundColor()), colour(icon.backgroundColor()), Value(dark ? "1" : "0") });
}

} // namespace

RefPtr<Image> KPFormChoiceModel::choiceThumbnailAtIndex(int32_t index) const
{
    auto choice = formChoiceAt(m_task.get(), index);
    RefPtr<KPActionIcon> icon = choice ? choice->actionIcon() : nullptr;
    if (!icon)
        return nullptr;
    if (auto found = m_thumbnails.find(formThumbnailKey(*icon)); found != m_thumbnails.end())
        return found->second;
    m_waiting.push_back(index);
    if (m_waiting.size() == 1) {
        RefPtr<KPFormChoiceModel> self(const_cast<KPFormChoiceModel*>(this));
        RunLoop::main().post([self] { self->drawNextThumbnail(); });
    }
    return nullptr;
}

void KPFormChoiceModel::drawNextThumbnail()
{
    if (m_waiting.empty())
        return;
    int32_t index = m_waiting.front();
    auto choice = formChoiceAt(m_task.get(), index);
    RefPtr<KPActionIcon> icon = choice ? choice->actionIcon() : nullptr;
    bool drawn = false;
    if (icon) {
        String key = formThumbnailKey(*icon);
        if (!m_thumbnails.contains(key)) {
            m_thumbnails[key] = KPIconThumbnail::render(*icon, { 36, 36 }, Appearance::currentInterfaceStyle());
            drawn = true;
        }
    }
    std::erase(m_waiting, index);
    RefPtr<Object> keeper = m_delegateObject.strongRef();
    if (drawn && delegate())
        m_delegate->choiceThumbnailAvailableAtIndex(index);
    if (!m_waiting.empty()) {
        RefPtr<KPFormChoiceModel> self(this);
        RunLoop::main().post([self] { self->drawNextThumbnail(); });
    }
}
