#pragma once

#include "engine/KPIncludeTasks.h"
#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"

// Load Account: the custom account of an identifier (the default value, macros expanded) as the output.
// The account counts as an access kind of its own, checked for the identifier the run actually loads.
// With "Setup Account if Needed" the engine puts a block in its place before the run: load, launch the
// set-up action when the account is missing or signed out, load again.
class KPTask_LoadAccount final : public KPTask, public KPIncludeTasks, public KPPropertyEditorDelegate {
    ORVEX_OBJECT(KPTask_LoadAccount, KPTask)
public:
    static Orvex::RefPtr<KPTask_LoadAccount> taskWithAccountID(const Orvex::String& accountID, const Orvex::String& outVariable);

    bool setupAccountIFNeeded() const { return m_setupAccountIFNeeded; }
    void setSetupAccountIFNeeded(bool value) { setField<&KPTask_LoadAccount::m_setupAccountIFNeeded>(value); }
    const Orvex::String& setupAccountActionUID() const { return m_setupAccountActionUID; }
    void setSetupAccountActionUID(Orvex::String value) { setField<&KPTask_LoadAccount::m_setupAccountActionUID>(std::move(value)); }
    const Orvex::String& setupAccountActionTitle() const { return m_setupAccountActionTitle; }
    void setSetupAccountActionTitle(Orvex::String value) { setField<&KPTask_LoadAccount::m_setupAccountActionTitle>(std::move(value)); }

    // The identifier as stored, and with its macros expanded in the task's context.
    Orvex::String accountIDText() const;
    Orvex::String accountID() const;
    // The generated set-up block.
    Orvex::RefPtr<KPTasks> includeTasks() const;

    Orvex::RefPtr<KPTasks> includeTasks(KPRuntimeActionContext&) override;
    Orvex::String includeTasksTitle(KPRuntimeActionContext&) override;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    bool isValid() const override { return KPTask::isValid() && !accountIDText().isEmpty(); }
    // The set-up action row's button opens the favorites chooser.
    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object*, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    Orvex::String mandatoryMessage() const override;
    std::vector<Orvex::String> dslStatementArguments() const override;
    Orvex::String description() const override;
    Orvex::String descriptionMarkup() const override;

private:
    bool m_setupAccountIFNeeded { false };
    Orvex::String m_setupAccountActionUID;
    Orvex::String m_setupAccountActionTitle;
};
