#include "tasks/flow/KPTask_ChangeActionIconSize.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPBasicChoiceModel.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"
#include "ui/ViewController.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace {

struct IconSizesModel {
    RefPtr<KPPropertyEditor_ChoiceModel> operator()() const
    {
        return KPBasicChoiceModel::modelWithValues(KPTask_ChangeActionIconSize::actionIconSizeValues(), KPTask_ChangeActionIconSize::actionIconSizeNames());
    }
};

} // namespace

ORVEX_DEFINE_CLASS(KPTask_ChangeActionIconSize,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_ChangeActionIconSize::m_actionIconSize>("actionIconSize").setter<&KPTask_ChangeActionIconSize::setActionIconSize>();
    table.hide({ "localInVariable", "localOutVariable", "defaultValue", "alwaysPrompt", "mandatory" });
    table.group();
    table.describe(KPPropertyRecipe("actionIconSize", "Size", KPEditors::choice(IconSizesModel {}, 1)).ofClass("NSNumber")))

RefPtr<Array> KPTask_ChangeActionIconSize::actionIconSizeValues()
{
    return Array::create({ Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(4)) }, false);
}

RefPtr<Array> KPTask_ChangeActionIconSize::actionIconSizeNames()
{
    return Array::create({ Value(String("Small")), Value(String("Large")), Value(String("Wide")) }, false);
}

RefPtr<Dictionary> KPTask_ChangeActionIconSize::actionIconSizeNamesMap()
{
    auto map = Dictionary::create();
    auto values = actionIconSizeValues();
    auto names = actionIconSizeNames();
    for (size_t index = 0; index < values->count(); ++index)
        map->set(values->at(index), names->at(index));
    return map;
}

void KPTask_ChangeActionIconSize::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_actionIconSize = 1;
}

void KPTask_ChangeActionIconSize::setActionIconSize(int64_t size)
{
    m_actionIconSize = size;
    fieldDidChange(0);
}

int32_t KPTask_ChangeActionIconSize::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return 0;
    RefPtr<ViewController> editorScreen;
    if (auto* screen = parent.as<ViewController>())
        editorScreen = UIViewControllerExtended::parentOrSiblingViewControllerOfProtocol(*screen, KPActionEditorContext::protocolName);
    if (editorScreen) {
        int64_t size = m_actionIconSize;
        RunLoop::main().post([editorScreen, size] {
            if (auto* editor = dynamic_cast<KPActionEditorContext*>(editorScreen.get()))
                editor->changeActionIconSize(size);
        });
        return 0;
    }
    KPRunActionSupport::updateStoredAction(*run, [&](KPAction& action) { action.setActionIconSize(m_actionIconSize); });
    return 0;
}

RefPtr<AttributedString> KPTask_ChangeActionIconSize::attributedDescription()
{
    Value name = actionIconSizeNamesMap()->get(Value(m_actionIconSize));
    return attributedDescriptionForString(format("Change action icon to %@ size", { taggedProp(name) }));
}
