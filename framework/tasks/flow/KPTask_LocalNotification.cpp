/*
 * Posts a desktop notification at once, with a link in its payload that launches an action. The
 * text comes from the task's own message, else from its input, else from the display name of the
 * action found. The link and the target's identifier come from the Launch Action base, whose
 * finishing and asking choices are overridden here.
 */
#include "tasks/flow/KPTask_LocalNotification.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "services/KPOrvexSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_LocalNotification,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Local Notification", .taskFunctionName = "Local Notification" });
    table.show(KPTaskRows::defaultValue);
    table.redescribe(KPPropertyRecipe("defaultValue", "Message", KPEditors::note(nullptr, 2)).ofClass("NSString")))

String KPTask_LocalNotification::message()
{
    // A default value that is null or an empty string counts as no message and falls through to
    // the input; a default of another type is used through its description. Only the default has
    // its macros expanded here, and only while a run context is held.
    if (defaultValue() && !(defaultValue().isString() && defaultValue().string().isEmpty())) {
        auto context = actionContext();
        String text = defaultValue().description();
        return context ? context->expandMacro(text, true) : text;
    }
    Value input = valueForInVariable();
    return input ? input.description() : String::empty();
}

KPTaskResult KPTask_LocalNotification::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    auto support = KPOrvexSupport::orvexSupport();
    // Permission comes first: when it is refused the task fails before any identifier is expanded
    // or notification built.
    if (!support->requestNotificationAuthorization())
        return KPTaskResult::Failed;
    support->registerUserNotificationSettings();
    // The expanded identifier serves both the lookup and the link, so the two refer to the same
    // action.
    String uid = run->expandMacro(launchActionUID(), true);
    RefPtr<KPActionBase> found = uid.isEmpty() ? nullptr : KPActionDataSource::dataSource()->actionByUID(uid);
    String text = message();
    // Either a text or a found action is enough to go on. Past this check an empty text implies
    // that found is set, which the fallback below relies on: with no text and an action shown as
    // Backup, the notification reads: Launch "Backup".
    if (text.isEmpty() && !found)
        return KPTaskResult::Failed;
    if (text.isEmpty())
        text = format("Launch \"%@\"", { found->displayName() });
    auto notification = Dictionary::create({
        { "fireDate", Value(Clock::now()) },
        { "alertAction", text },
        { "alertBody", text },
        { "soundName", "default" },
        { "userInfo", Dictionary::create({ { "orvex-action-link", launchActionURL(uid) } }) },
    });
    support->presentLocalNotificationNow(notification);
    return KPTaskResult::Success;
}

// Without a message the input supplies the text, so it is needed. With one, the input matters only
// if the message string or the base task's own fields use it.
bool KPTask_LocalNotification::takesInput() const
{
    Value value = defaultValue();
    if (!value || (value.isString() && value.string().isEmpty()))
        return true;
    return (value.isString() && takesInputInText(value.string())) || KPTask_LaunchAction::takesInput();
}

String KPTask_LocalNotification::descriptionMarkup() const
{
    Value value = defaultValue();
    bool hasMessage = value && !(value.isString() && value.string().isEmpty());
    String subject = hasMessage ? taggedText(value.description()) : taggedVariable(Value(inVariableTitle()));
    return format("Post %@ notification, allowing to ", { subject }) + launchDescriptionMarkup(attributedDescriptionFormat());
}
