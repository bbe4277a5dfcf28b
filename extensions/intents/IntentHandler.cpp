/*
 * Answers intents one at a time: each runs a workflow of the action its link names, and the run's
 * end becomes a response dictionary. An intent that comes while another is current waits in a
 * queue. The engine is started for each intent, and the run gets a delegate that posts its end to
 * the main loop, where the intent's number is checked before the answer is built. Success and
 * failure both go through finish(), which stops the engine, calls the completion and starts the
 * next waiting intent.
 */
#include "IntentHandler.h"

#include "../common/IntentResponseKeys.h"
#include "IntentContent.h"
#include "IntentsOrvexSupport.h"
#include "crypto/Base64.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerQueue.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "net/URLComponents.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPLocationManager.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;
namespace Keys = IntentResponseKeys;

ORVEX_DEFINE_CLASS(IntentHandler)

namespace {

// The delegate of one intent's run: its end reaches the handler with the number of that intent.
class IntentRunDelegate final : public Object, public KPActionPerformerDelegate {
public:
    IntentRunDelegate(RefPtr<IntentHandler> handler, uint64_t intent)
        : m_handler(std::move(handler))
        , m_intent(intent)
    {
    }
    void performEnded(KPRuntimeActionContext* context, int64_t result) override
    {
        // The task gets its own copies, so it does not depend on this delegate still being there.
        // The two RefPtrs keep the handler and the run's context alive until the main loop gets to
        // it.
        RefPtr<IntentHandler> handler = m_handler;
        RefPtr<KPRuntimeActionContext> run(context);
        uint64_t intent = m_intent;
        RunLoop::main().post([handler, run, result, intent] { handler->runEnded(intent, *run, result); });
    }

private:
    RefPtr<IntentHandler> m_handler;
    uint64_t m_intent { 0 };
};

constexpr const char* workflowKey = "orvex-workflow";

RefPtr<Dictionary> response(int64_t code, const String& message)
{
    auto answer = Dictionary::create();
    answer->set(Keys::code, Value(code));
    // A null message leaves the key out; an empty one is still written.
    if (!message.isNull())
        answer->set(Keys::message, Value(message));
    return answer;
}

} // namespace

RefPtr<Dictionary> IntentHandler::runArguments(const URL& url)
{
    auto arguments = KPActionPerformer::argumentsFromOutside(
        NSURLExtended::queryDictionary(url).get(), KPActionPerformer::LinkKeys::Refused);
    // Written after the link's arguments, so that these two values win over arguments of the same
    // name.
    arguments->set(VAR_TIP_NO_PERFORM_ENDED_FEEDBACK, Value("YES"));
    arguments->set(VAR_ACTION_PERFORM_TYPE, Value(int64_t(4)));
    return arguments;
}

// The link's own items win over the workflow's arguments. For a link with a=1 and an older
// orvex-workflow item, the UID Y and the arguments a=2&b=3, the new query is
// a=1&b=3&orvex-workflow=Y, provided argumentsFromOutside() lets a and b through.
String IntentHandler::actionURLForWorkflow(const URL& url, const String& workflowUID, const String& workflowArguments)
{
    auto components = URLComponents::fromURL(url);
    // A link that cannot be taken apart is returned as it is, without the workflow.
    if (!components)
        return url.absoluteString();
    std::vector<URLQueryItem> items;
    for (const auto& item : components->queryItems().value_or(std::vector<URLQueryItem> {})) {
        // An earlier workflow item is dropped, as the one for the given UID is appended at the
        // end.
        if (item.name != workflowKey)
            items.push_back(item);
    }
    auto taken = [&](const String& name) {
        return std::any_of(items.begin(), items.end(), [&](const URLQueryItem& item) { return item.name == name; });
    };
    if (RefPtr<Dictionary> extra = workflowArguments.isEmpty() ? nullptr : NSURLExtended::queryDictionary(workflowArguments, false)) {
        RefPtr<Dictionary> allowed
            = KPActionPerformer::argumentsFromOutside(extra.get(), KPActionPerformer::LinkKeys::Refused);
        for (const auto& [key, value] : *allowed) {
            if (!key.isString() || taken(key.string()))
                continue;
            items.push_back({ key.string(), value.isString() ? value.string() : value.description() });
        }
    }
    items.push_back({ workflowKey, workflowUID });
    components->setQueryItems(items);
    return components->string();
}

void IntentHandler::handleLaunchAction(Intent intent, Completion completion)
{
    Pending pending { std::move(intent), std::move(completion), nullptr };
    // m_current marks the handler as busy. Waiting intents are taken from the front by finish(),
    // so they are answered in the order they came.
    if (m_current) {
        m_waiting.push_back(std::move(pending));
        return;
    }
    start(std::move(pending));
}

void IntentHandler::startup()
{
    auto performer = KPActionPerformer::actionPerformer();
    KPActionDataSource::dataSource()->loadActionIndex(false);
    // A flag left set by a run of an earlier intent would hold every run of the queue. Runs go one after
    // the other on the run thread, so a run still taking its end steps is not hurried by this.
    performer->queue().setPerformInProgress(false);
    performer->setPerformInProgress(false);
    KPOrvexSupport::setOrvexSupport(make<IntentsOrvexSupport>());
    KPSystemActionContext::reset();
    // In this executable only the run queue starts; background workflows belong to other processes.
    performer->setActive(true);
    // Left to a later turn of the main loop, so the start of the intent does not wait for it.
    RunLoop::main().post([] {
        if (auto location = KPLocationManager::locationManager())
            location->resume();
    });
}

void IntentHandler::shutdown()
{
    KPActionPerformer::actionPerformer()->setActive(false);
    if (auto location = KPLocationManager::locationManager())
        location->suspend();
}

void IntentHandler::start(Pending pending)
{
    // The intent and its number are set before anything can fail: answerFailure() reads m_current,
    // and the number is what tells this intent's run from earlier ones.
    m_current = std::move(pending);
    ++m_intentNumber;
    startup();
    m_current->url = URL::create(m_current->intent.actionURL);
    // The link's host names the action, first as a full UID, then as a short one. A link that does
    // not parse gives an empty host and ends in the "Unable to find" answer.
    String host = m_current->url ? m_current->url->host() : String();
    auto store = KPActionDataSource::dataSource();
    RefPtr<KPActionBase> found = host.isEmpty() ? nullptr : store->actionByUID(host);
    if (!found && !host.isEmpty())
        found = store->actionByShortUID(host);
    // The store may return another kind of KPActionBase; the cast then gives null, which counts as
    // not found.
    m_action = RefPtr<KPAction>(dynamic_cast<KPAction*>(found.get()));
    if (!m_action) {
        answerFailure(format("Unable to find \"%@\" action", { m_current->intent.actionName }));
        return;
    }
    // The Siri workflow takes precedence; the background workflow is used only when there is none.
    RefPtr<KPTasks> workflow = m_action->siriWorkflow();
    if (!workflow)
        workflow = m_action->backgroundWorkflow();
    if (!workflow) {
        answerFailure(format("No Background or Siri Workflows for \"%@\" action", { m_current->intent.actionName }));
        return;
    }
    auto delegate = make<IntentRunDelegate>(RefPtr<IntentHandler>(this), m_intentNumber);
    // The URL cannot be null here, because an action is found only through the URL's host.
    m_action->performTasks(workflow, false, nullptr, delegate, runArguments(*m_current->url), true);
}


// Called on the main loop by the task the delegate posted. While intent 2 is current, an end
// numbered 1 is dropped, as is any end that comes when no intent is current.
void IntentHandler::runEnded(uint64_t intent, KPRuntimeActionContext& context, int64_t result)
{
    // A run of an intent already answered (one that parked and came back later) answers nothing.
    if (m_current && intent == m_intentNumber)
        answerRun(context, result);
}

// Needs m_current to be set. By the time this returns, finish() has cleared it or started the next
// intent in its place, so a caller must return at once and not touch m_current or m_action again.
void IntentHandler::answerFailure(const String& message)
{
    auto answer = response(Keys::codeFailure, message);
    answer->set(Keys::actionName, Value(m_current->intent.actionName));
    finish(answer);
}

void IntentHandler::answerRun(KPRuntimeActionContext& context, int64_t result)
{
    // Any result but 0 is a failure, answered with the run's own message if it left one.
    if (result != 0) {
        String failMessage = context.failMessage();
        auto answer = response(Keys::codeFailure, failMessage);
        answer->set(Keys::actionName, Value(m_current->intent.actionName));
        finish(answer);
        return;
    }
    auto userInfo = Dictionary::create();
    String link = m_current->url->absoluteString();
    Value workflowUID = context.valueForVariable("$siriWorkflowUID");
    // A run can name a workflow to go on with; the answer's link then carries its UID and
    // arguments. Otherwise the link is the one the intent came with.
    if (workflowUID.isString() && !workflowUID.string().isEmpty()) {
        Value arguments = context.valueForVariable("$siriWorkflowArgs");
        link = actionURLForWorkflow(*m_current->url, workflowUID.string(), arguments.isString() ? arguments.string() : String());
    }
    userInfo->set(Keys::actionURL, Value(link));
    Value option = context.valueForVariable("$siriResult");
    // Drawing the glance or reading the value may raise; the intent is then answered with the failure, so
    // that it still gets its one answer and the intents after it are handled.
    std::optional<IntentContent> content;
    String failure;
    try {
        // An unset option counts as 0: the glance, else the output.
        content = IntentContent::obtainContent(context, *m_action, option.isNil() ? 0 : option.longLongValue());
    } catch (const Exception& exception) {
        Log::exception(exception);
        failure = exception.description();
    } catch (const std::exception& exception) {
        Log::exception(exception);
        failure = String::fromUTF8(exception.what());
    }
    if (!failure.isNull()) {
        answerFailure(
            format("Unable to show the result of \"%@\" action: %@", { m_current->intent.actionName, failure }));
        return;
    }
    if (content) {
        Value shown = content->content;
        // The answer is passed on as JSON, which has no raw bytes, so image data becomes Base64
        // text, which IntentViewController decodes again. Texts and coordinates go through
        // unchanged.
        if (auto* bytes = shown.as<Data>())
            shown = Value(String(Base64::encode(bytes->span())));
        userInfo->set(Keys::content, shown);
        userInfo->set(Keys::contentType, Value(int64_t(content->contentType)));
    }
    // A value that is not a string is given by its description; nil leaves the answer without a
    // message.
    Value message = context.valueForVariable("$siriMessage");
    auto answer = response(Keys::codeSuccess, message.isNil() ? String() : (message.isString() ? message.string() : message.description()));
    answer->set(Keys::userActivity, Value(Dictionary::create({ { String(Keys::activityTypeKey), Value(Keys::activityType) },
                                        { String(Keys::userInfo), Value(userInfo) } })));
    finish(answer);
}

void IntentHandler::finish(RefPtr<Dictionary> answer)
{
    // Every answer stops the engine, so that the next intent starts it afresh.
    shutdown();
    // Moved out first, because the reset below destroys the pending intent that holds it.
    Completion completion = std::move(m_current->completion);
    m_current.reset();
    m_action = nullptr;
    completion(answer);
    if (!m_waiting.empty()) {
        // Taken off the queue before start(), which may fail at once and come back into finish();
        // that inner call then goes on with the intent after this one.
        Pending next = std::move(m_waiting.front());
        m_waiting.pop_front();
        start(std::move(next));
    }
}
