#pragma once

#include "engine/KPTask.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "viewers/KPChooserViewDelegate.h"

inline constexpr const char* NOTIFICATION_CALENDAR_CREATED = "com.61lanterns.orvex.reminders.calendarCreated";

// Create List from Template: a new reminders list from a list template of the reminders data source (or
// the template's missing reminders merged into the list of its title), its calendar identifier as the
// output and its title in "calendarTitle". The template is a token of its title and external identifier
// in the default value, else the input's text; the field's button chooses it among the templates.
class KPTask_CreateCalendarFromTemplate final : public KPTask, public KPPropertyEditorDelegate, public KPChooserViewDelegate {
    ORVEX_OBJECT(KPTask_CreateCalendarFromTemplate, KPTask)
public:
    Orvex::String templateIdentifier() const;
    void setTemplateIdentifier(const Orvex::String&);
    bool mergeIfExist() const { return m_mergeIfExist; }
    void setMergeIfExist(bool value) { setField<&KPTask_CreateCalendarFromTemplate::m_mergeIfExist>(value); }

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    bool isValid() const override { return KPTask::isValid() && !templateIdentifier().isEmpty(); }
    Orvex::String descriptionMarkup() const override;

    // The Template field's button: once reminders may be read, the templates of the reminders data
    // source in a chooser ("Templates") pushed on the form's navigation; a tap writes the template's
    // token (title and external identifier) into the field.
    void obtainPropertyDescriptors() override;
    void propertyEditorButtonTapped(KPPropertyEditor&, Orvex::Object* button, KPPropertyDescriptor&, Orvex::Object* editor) override;
    void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Orvex::Value&, Orvex::Object*) override { }
    Orvex::String itemName(const Orvex::Value& item, KPChooserView&) override;
    Orvex::String itemDescription(const Orvex::Value&, KPChooserView&) override { return {}; }
    Orvex::RefPtr<Orvex::Image> itemImage(const Orvex::Value& item, KPChooserView&) override;
    void itemsChosen(Orvex::Array&, KPChooserView&) override { }
    void itemSelected(const Orvex::Value& item, KPChooserView&) override;

private:
    void createList(KPRuntimeActionContext&);
    void fail(KPRuntimeActionContext&, const Orvex::String& message);

    bool m_mergeIfExist { false };
};
