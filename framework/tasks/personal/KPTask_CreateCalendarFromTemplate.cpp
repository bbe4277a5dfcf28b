/*
 * Makes a reminders list out of a template list, and lets the person choose that template in the
 * task's form. On a run, createList resolves a token to a template calendar, has the data source
 * build the list, then publishes the new list's identifier and title. In the form, a tap on the
 * field's button leads through the access request to a chooser, and the chosen item is written
 * back as a token. The two halves meet in the default value, which holds the token that one writes
 * and the other reads.
 */
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "services/KPBundleImage.h"
#include "services/KPEventStoreSupport.h"
#include "ui/NavigationController.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPChooserView.h"
#include "model/KPFieldTableBuilder.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSource.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

// The inherited default value is redescribed as the Template field, so the token has no member of
// its own; templateIdentifier and setTemplateIdentifier read and write the default value.
ORVEX_DEFINE_CLASS(KPTask_CreateCalendarFromTemplate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Create List from Template", .taskFunctionName = "createCalendarFromTemplate", .isVoidTaskFunction = false });
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(KPPropertyRecipe("defaultValue", "Template", KPEditors::text("title; 'input' if left blank", 2).showButton(),
        KPPropertyRecipe::Mandatory).ofClass("NSString"));
    table.inGroup(1);
    table.field<&KPTask_CreateCalendarFromTemplate::m_mergeIfExist>("mergeIfExist").form(
        "Merge If Exist", KPEditors::boolean(), KPPropertyRecipe::Advanced))

String KPTask_CreateCalendarFromTemplate::templateIdentifier() const
{
    return defaultValue() ? defaultValue().description() : String();
}

void KPTask_CreateCalendarFromTemplate::setTemplateIdentifier(const String& token)
{
    // A null token clears the default value, and templateIdentifier then gives a null string
    // again.
    setDefaultValue(token.isNull() ? Value() : Value(token));
}

void KPTask_CreateCalendarFromTemplate::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The member itself starts as false, so merging is on by default just for tasks set up through
    // here.
    setMergeIfExist(true);
}

KPTaskResult KPTask_CreateCalendarFromTemplate::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    return KPPersonalTaskSupport::performWithEventStore(*this, context, 1, [this](KPRuntimeActionContext& run) { createList(run); });
}

void KPTask_CreateCalendarFromTemplate::fail(KPRuntimeActionContext& run, const String& message)
{
    // The reason goes both to the run and to the person. This does not end createList, so each
    // caller returns right after it.
    run.setFailMessage(message);
    showMessageWithTitleAndWait(String(), message);
    run.setTaskResult(KPTaskResult::Failed);
}

void KPTask_CreateCalendarFromTemplate::createList(KPRuntimeActionContext& run)
{
    RefPtr<KPRemindersDataSource> dataSource = KPRemindersDataSource::sharedInstance();
    if (!dataSource) {
        fail(run, "Unable to create list: reminder lists are not available.");
        return;
    }
    String token = templateIdentifier();
    token = token.isEmpty() ? String() : run.expandMacro(token, true);
    // Tested after the macros are expanded, so a token that expands to nothing also falls back to
    // the input.
    if (NSStringExtended::isEmptyText(token)) {
        Value input = valueForInVariable();
        token = input ? input.description() : String();
    }
    String name = NSStringExtended::tokenName(token);
    String identifier = NSStringExtended::tokenValue(token);
    RefPtr<KPCalendar> found;
    if (!identifier.isEmpty()) {
        // The external identifier is that of a reminder, and the template is the calendar holding
        // it. This is tried before the title, so a template renamed since it was chosen is still
        // found.
        if (RefPtr<KPReminder> settings = dataSource->reminderByCalendarItemExternalIdentifier(identifier))
            found = settings->calendar();
        // A calendar that is not a template is dropped, which lets the title search below have its
        // turn.
        if (found && found->calendarType() != KPCalendarTypeTemplate)
            found = nullptr;
    }
    if (!found) {
        for (auto& calendar : dataSource->calendars()) {
            // The title must match exactly, and among templates of the same title the first one
            // wins.
            if (calendar->calendarType() == KPCalendarTypeTemplate && calendar->title() == name) {
                found = calendar;
                break;
            }
        }
    }
    if (!found) {
        fail(run, format("Unable to find template: '%@'", { name.isNull() ? String::empty() : name }));
        return;
    }
    RefPtr<KPTaskProgress> shown = progress();
    if (shown) {
        shown->setTitle(format("Creating '%@' list...", { found->title() }));
        shown->show();
    }
    RefPtr<KPCalendar> created;
    String error;
    // The callback fills locals by reference and they are read straight after the call, so this
    // relies on the callback having run before the call returns.
    dataSource->createCalendarFromTemplate(*found, [&](RefPtr<KPCalendar> list, const String& reason) {
        created = std::move(list);
        error = reason;
    }, m_mergeIfExist);
    // Hidden before the result is looked at, so the progress is gone on failure too, before fail
    // shows its message.
    if (shown)
        shown->hide();
    if (!created) {
        // A list whose reminders were not all saved is not the list the person asked for.
        fail(run, error.isEmpty() ? String("Failed to create list") : format("Failed to create list: %@", { error }));
        return;
    }
    run.setValueForVariable("calendarTitle", Value(created->title()));
    setValueForOutVariable(Value(created->calendarIdentifier()));
    // Posted only once a list exists and both variables are set; it carries the same identifier as
    // the output.
    NotificationCenter::defaultCenter().post(NOTIFICATION_CALENDAR_CREATED, Value(created->calendarIdentifier()));
    run.setTaskResult(KPTaskResult::Success);
}

RefPtr<Set> KPTask_CreateCalendarFromTemplate::accessRequired() const
{
    static const RefPtr<Set> access = Set::create({ Value(4) }, false);
    return access;
}

String KPTask_CreateCalendarFromTemplate::descriptionMarkup() const
{
    String token = templateIdentifier();
    // Without a token the text names the input variable, which is where createList looks next.
    if (token.isEmpty())
        return format("Create a new list from %@ template", { taggedVariable(Value(inVariableTitle())) });
    String name = NSStringExtended::tokenName(token);
    // A token without a title part is shown by its identifier.
    return format("Create a new list from %@ template", { taggedText(name.isEmpty() ? NSStringExtended::tokenValue(token) : name) });
}

void KPTask_CreateCalendarFromTemplate::obtainPropertyDescriptors()
{
    // The base call comes first because the lookup below needs the descriptors to exist. Adding
    // the task as a delegate is what brings the button's taps to propertyEditorButtonTapped.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName("defaultValue")) {
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
}

void KPTask_CreateCalendarFromTemplate::propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* editor)
{
    RefPtr<ViewController> screen(dynamic_cast<ViewController*>(editor));
    // Taps from other fields are ignored, and without a navigation controller there is nowhere to
    // push the chooser.
    if (descriptor.name() != "defaultValue" || !screen || !screen->navigationController())
        return;
    // These references keep the task, the field and the screen alive until the access request and
    // the posted block are done.
    RefPtr<KPTask_CreateCalendarFromTemplate> self(this);
    RefPtr<KPPropertyDescriptor> field(&descriptor);
    KPEventStoreSupport::eventStoreSupport()->accessEvents(this, KPEventStoreSupport::entityTypeReminder, [self, field, screen] {
        RunLoop::main().post([self, field, screen] {
            RefPtr<KPRemindersDataSource> dataSource = KPRemindersDataSource::sharedInstance();
            // Looked up again, as the screen may have left its navigation while access was being
            // asked for.
            auto navigation = screen->navigationController();
            if (!dataSource || !navigation)
                return;
            auto templates = Array::create();
            for (const auto& calendar : dataSource->calendars()) {
                if (calendar->calendarType() != KPCalendarTypeTemplate)
                    continue;
                // itemName, itemImage and itemSelected read these keys back, so a key changed here
                // must change there too. The colour is left out when the calendar has none.
                auto item = Dictionary::create({ { "title", Value(calendar->title()) },
                    { "calendarExternalIdentifier", Value(dataSource->calendarExternalIdentifier(*calendar)) } });
                if (auto color = calendar->color())
                    item->set("color", Value(color));
                templates->append(Value(item));
            }
            auto chooser = KPChooserView::newInstance();
            chooser->setTitle("Templates");
            // The field travels with the chooser, and itemSelected takes it from there to know
            // where to write.
            chooser->setCustomData(Value(field));
            chooser->setItems(templates);
            chooser->setSingeSelection(true);
            chooser->setChooserViewDelegate(self.get());
            navigation->pushViewController(chooser, true);
        });
    }, nullptr);
}

String KPTask_CreateCalendarFromTemplate::itemName(const Value& item, KPChooserView&)
{
    auto* fields = item.asDictionary();
    return fields ? fields->get("title").description() : item.description();
}

RefPtr<Image> KPTask_CreateCalendarFromTemplate::itemImage(const Value& item, KPChooserView&)
{
    static const RefPtr<Image> icon = KPBundleImage::named("list");
    auto* fields = item.asDictionary();
    auto* color = fields ? fields->get("color").as<Color>() : nullptr;
    // Without a colour the plain icon is used; without an icon the result is null.
    if (!icon || !color)
        return icon;
    return UIImageExtended::imageWithTintColor(*icon, *color);
}

void KPTask_CreateCalendarFromTemplate::itemSelected(const Value& item, KPChooserView& chooser)
{
    auto* fields = item.asDictionary();
    auto descriptor = chooser.customData().asRef<KPPropertyDescriptor>();
    if (!fields || !descriptor)
        return;
    // Joins the title and external identifier into the form that createList splits with tokenName
    // and tokenValue.
    String token = NSStringExtended::stringWithTokenName(fields->get("title").description(), fields->get("calendarExternalIdentifier").description());
    if (auto editor = descriptor->propertyEditor())
        editor->changePropertyValue(*descriptor, Value(token));
}
