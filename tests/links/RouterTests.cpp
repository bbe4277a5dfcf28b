// What the router makes of a link: which route, which action with which arguments, which question.

#include "RouterTestSupport.h"
#include "crypto/UUID.h"
#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "model/KPActionFolder.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "services/KPAccount.h"
#include "services/KPCustomAccountManager.h"
#include "ui/Pasteboard.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;
using LinksTest::RouterTest;

namespace {

// One link case below spells this uid out as its host, so a change here has to be made in that
// literal too.
constexpr const char* lampUID = "3A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// An account waiting for the answer of its sign-in page, which comes back as a link.
class SigningInAccount final : public KPAccount {
    ORVEX_OBJECT(SigningInAccount, KPAccount)
public:
    bool handleOpenURL(const URL* url) override
    {
        if (!url->absoluteString().contains("signin-answer"))
            return false;
        answers.push_back(url->absoluteString());
        return true;
    }
    std::vector<String> answers;
};

// Puts a lamp action into the fresh data root of each test. The usual cycle is to queue the
// answers, call route() with a link, and then take the result with onlyRun() or resumedContext().
// Both of these empty the queue, so use one of them per route.
class Router : public RouterTest {
public:
    Router() { m_lamp = addAction(lampUID, "lamp", "Lamp"); }

    // The one run the route queued: its action's uid and its arguments.
    std::pair<String, RefPtr<Dictionary>> onlyRun()
    {
        // Taking the entries empties the queue. A second call after the same route would find no
        // entry and fail the count.
        auto entries = queued();
        EXPECT_EQ(entries.size(), 1u);
        // The expectation above records a failure but goes on, so this return keeps entries[0]
        // from being read in an empty list. The caller then gets a null dictionary, which is why
        // the tests assert the arguments before they read them.
        if (entries.size() != 1 || !entries[0]->action())
            return {};
        // An entry whose action is no KPAction gives an empty uid, which fails the caller's
        // comparison and not the cast.
        auto* action = dynamic_cast<KPAction*>(entries[0]->action().get());
        return { action ? action->uid() : String(), entries[0]->arguments() };
    }

    // Parks a run of the lamp action as a suspended task does, under a fresh "$uid".
    String park()
    {
        // No engine runs here: the context is built and stored by hand. The uid is new on each
        // call, so a loop can park several runs without one replacing another.
        auto context = KPRuntimeActionContext::initWithAction(m_lamp);
        String uid = UUID::createString();
        // Has to be set before storeToFile(), as the check below looks for the file under this
        // uid, and resume links name the run by it.
        context->setValueForVariable("$uid", uid);
        // The resume test expects this 1 back after its link tried to set 5, so the two numbers
        // must differ.
        context->setCurrentTaskIndex(1);
        context->storeToFile();
        EXPECT_TRUE(FileSystem::fileExists(KPRuntimeActionContext::runtimeContextFile(uid)));
        return uid;
    }

    // Gives null when the queue holds no entry, several entries, or one without a context. Unlike
    // onlyRun() it records no failure, so the caller has to assert the result.
    RefPtr<KPRuntimeActionContext> resumedContext()
    {
        auto entries = queued();
        return entries.size() == 1 ? entries[0]->context() : nullptr;
    }

protected:
    // Tests that change this action hand it to the data source's updateAction() afterwards, before
    // they route a link to it.
    RefPtr<KPAction> m_lamp;
};

} // namespace

ORVEX_DEFINE_CLASS(SigningInAccount)

TEST_F(Router, ActionLinksAskUnlessTheLinkSaysNot)
{
    // The values "No", "0" and "NO" turn the question off, under either name, "orvex-ask" or
    // "$ask". "false" is not one of them, so that link still asks. The last case shows that the
    // scheme may be in capitals and that the action name may follow "x-callback-url".
    struct Case {
        const char* link;
        bool asks;
    } cases[] = {
        { "orvex://lamp", true },
        { "orvex://lamp?orvex-ask=No", false },
        { "orvex://lamp?orvex-ask=0", false },
        { "orvex://lamp?orvex-ask=false", true },
        { "orvex://lamp?$ask=NO", false },
        { "orvex://3A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9?orvex-ask=0", false },
        { "ORVEX://x-callback-url/lamp?x-source=Notes&x-success=notes://done", true },
    };
    for (const auto& c : cases) {
        // The presenter keeps its alerts through the loop, so each case compares with the count
        // taken before its own route.
        size_t alerts = m_presenter->presentedAlerts().size();
        // The answer must be queued before route(), and just for links that ask. route() waits
        // until every queued answer is used, so one that no question takes would hold it for five
        // seconds and fail the test.
        if (c.asks)
            m_presenter->tapActionWithTitle("Yes");
        route(c.link);
        EXPECT_EQ(m_presenter->presentedAlerts().size(), alerts + (c.asks ? 1 : 0)) << c.link;
        if (c.asks) {
            EXPECT_EQ(lastAlertMessage(), "Do you want to launch action: \"Lamp\"?") << c.link;
        }
        auto [uid, arguments] = onlyRun();
        EXPECT_EQ(uid, lampUID) << c.link;
    }
    // The x-callback entries travel with the run.
    route("orvex://x-callback-url/lamp?orvex-ask=0&x-source=Notes&x-success=notes://done");
    auto [uid, arguments] = onlyRun();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->get("x-source"), Value("Notes"));
    EXPECT_EQ(arguments->get("x-success"), Value("notes://done"));

    // "No" runs nothing, and the queue goes on.
    m_presenter->tapActionWithTitle("No");
    // route() fails when the queue's flag stays set, so its return without a failure shows that a
    // refusal releases the flag too.
    route("orvex://lamp");
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(m_presenter->failures().empty());
}

TEST_F(Router, AQuestionNobodyCanAnswerRunsNothingAndFreesTheQueue)
{
    // The fixture's own presenter stays alive with no answers pending, so route() now waits for
    // nothing but the flag. The link asks by default, and with nobody to ask it has to count as
    // refused, not as confirmed.
    Presenter::setCurrent(nullptr);
    route("orvex://lamp");
    EXPECT_TRUE(queued().empty());
}

TEST_F(Router, ArgumentsArriveUnpackedWithoutTheEnginesNames)
{
    // The value is wrapped twice: encodeValue() packs it, and encodeQueryComponent() escapes the
    // result so that it stays one query entry. Both layers have to come off for the umlauts and
    // the "&" to arrive as they were written.
    String packed = NSURLExtended::encodeQueryComponent(NSURLExtended::encodeValue("Grüße & Küsse"));
    route("orvex://lamp?orvex-ask=0&greeting=" + packed + "&$uid=..&$currentTaskIndex=3&action_in=Clipboard");
    auto [uid, arguments] = onlyRun();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->get("greeting"), Value("Grüße & Küsse"));
    EXPECT_TRUE(arguments->get("$uid").isNil());
    EXPECT_TRUE(arguments->get("$currentTaskIndex").isNil());
    // Only "clipboard" in exactly that case reads the clipboard.
    EXPECT_EQ(arguments->get("$in"), Value("Clipboard"));
}

TEST_F(Router, ScopedArgumentNamesAreLeftOutAsTheyOutliveTheRun)
{
    // "a__y" is another spelling of a scoped name, and "%20a:z" decodes to one with a space in
    // front; both are dropped like the plain forms. "ab:c" stays, which shows that a colon alone
    // does not make a name scoped.
    route("orvex://lamp?orvex-ask=0&a:x=1&s:clipboard=2&f:shared=3&a__y=4&%20a:z=5&plain=6&ab:c=7");
    auto [uid, arguments] = onlyRun();
    ASSERT_TRUE(arguments);
    for (const char* scoped : { "a:x", "s:clipboard", "f:shared", "a__y", " a:z" })
        EXPECT_TRUE(arguments->get(scoped).isNil()) << scoped;
    EXPECT_EQ(arguments->get("plain"), Value("6"));
    EXPECT_EQ(arguments->get("ab:c"), Value("7"));
}

TEST_F(Router, ActionInClipboardReadsTheClipboardForTheAction)
{
    // The action accepts no file types until this is set; "txt" fits the plain text put on the
    // clipboard below.
    m_lamp->setAcceptFileExtensions("txt");
    KPActionDataSource::dataSource()->updateAction(m_lamp, nullptr);
    auto pasteboard = Pasteboard::generalPasteboard();

    // With an empty clipboard the run still starts, but neither "action_in" nor "$in" is set. The
    // word "clipboard" itself must not reach the action as its input.
    pasteboard->setItems({});
    route("orvex://lamp?orvex-ask=0&action_in=clipboard");
    auto [emptyUID, empty] = onlyRun();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->get("action_in").isNil());
    EXPECT_TRUE(empty->get("$in").isNil());

    pasteboard->setItems({ Dictionary::create({ { "public.utf8-plain-text", Data::create(std::string_view("lights")) } }) });
    route("orvex://lamp?orvex-ask=0&action_in=clipboard");
    auto [uid, arguments] = onlyRun();
    ASSERT_TRUE(arguments);
    // as() gives null for a value of another type, so a plain string under "$in" would stop at the
    // assertion.
    auto* input = arguments->get("$in").as<KPDataValueHolder>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->asString(), "lights");
    // The content replaces the word "clipboard" under the caller's name as well, so both names
    // lead to the same input.
    EXPECT_EQ(arguments->get("action_in"), arguments->get("$in"));
}

TEST_F(Router, ScheduledAndLocationLinksAskAsTheSettingsSay)
{
    auto& settings = KPSettings::getInstance();
    // The link carries no "orvex-ask", so this setting alone keeps the question away. An ordinary
    // lamp link without that entry would ask.
    settings.setPromptToLaunchScheduledActions(false);
    route("orvex://lamp?orvex-scheduledDate=12%2F17%2F26%2C%209%3A00");
    EXPECT_EQ(queued().size(), 1u);
    EXPECT_TRUE(m_presenter->presentedAlerts().empty());

    settings.setPromptToLaunchScheduledActions(true);
    settings.setPromptToLaunchActionsForLocation(true);
    // A launch prompt takes the place of the words "launch action "Lamp"", and an empty one brings
    // them back. The date is shown decoded: "12%2F17%2F26%2C%209%3A00" becomes "12/17/26, 9:00".
    struct Case {
        const char* query;
        const char* prompt;
        const char* message;
    } cases[] = {
        { "orvex-scheduledDate=12%2F17%2F26%2C%209%3A00", "turn on the lights", "Do you want to turn on the lights scheduled for 12/17/26, 9:00?" },
        { "orvex-scheduledDate=12%2F17%2F26%2C%209%3A00", "", "Do you want to launch action \"Lamp\" scheduled for 12/17/26, 9:00?" },
        { "orvex_location=Home&orvex_location_enter=1", "turn on the lights", "Do you want to turn on the lights for location \"Home\"?" },
        { "orvex_location=Home&orvex_location_enter=1", "", "Do you want to launch action \"Lamp\" for location \"Home\"?" },
    };
    for (const auto& c : cases) {
        m_lamp->setLaunchPrompt(c.prompt);
        KPActionDataSource::dataSource()->updateAction(m_lamp, nullptr);
        // Declining keeps the queue empty, so each pass checks its wording without leaving a run
        // behind for the next.
        m_presenter->tapActionWithTitle("No");
        route(String("orvex://lamp?") + c.query);
        EXPECT_EQ(lastAlertMessage(), c.message);
        EXPECT_TRUE(queued().empty());
    }
}

TEST_F(Router, CommandHostsIgnoreLetterCase)
{
    auto& settings = KPSettings::getInstance();
    // Switched off first, so that the value read after the link can come from nothing but the
    // link.
    settings.setWidgetEnabled(false);
    route("orvex://ENABLEWIDGET");
    EXPECT_TRUE(settings.widgetEnabled());
    EXPECT_EQ(lastAlertMessage(), "Widget is enabled now.");

    // Without this the resume link would ask, and no answer is queued for it here.
    settings.setPromptToResumeActions(false);
    String session = park();
    route("ORVEX://RESUMEACTION?orvex-session=" + session);
    auto context = resumedContext();
    ASSERT_TRUE(context);
    // The link gives no status of its own; a plain resume counts as a success reply.
    EXPECT_EQ(context->valueForVariable("x-status"), Value("x-success"));
}

TEST_F(Router, LinksThatNameNothingFreeTheQueueAndAnswerTheirXError)
{
    // An import link without a document, a link of another scheme, a file that is no document we read.
    for (const char* link : { "orvex://importAction", "mailto:someone@example.com", "other://lamp" }) {
        // No answers are queued, so each of these links has to release the flag without asking, or
        // route() fails after its five seconds.
        route(link);
        EXPECT_TRUE(queued().empty()) << link;
    }

    // The caller's "x-error" hears of it, with its own "x-status" and "orvex-ask" replaced, after the
    // same question that a success reply asks.
    m_presenter->tapActionWithTitle("Yes");
    // The reply address has a query of its own. Without the escaping, its "&id=7" and
    // "&orvex-ask=yes" would be read as entries of the outer link.
    route("orvex://nothing?x-source=Notes&x-error="
        + NSURLExtended::encodeQueryComponent("notes://failed?x-status=old&id=7&orvex-ask=yes"));
    EXPECT_EQ(lastAlertMessage(), "Are you sure you want to return to the \"Notes\" app?");
    ASSERT_EQ(m_support->opened.size(), 1u);
    // Existing entries are replaced where they stand: "old" becomes "x-error" and "yes" becomes
    // "NO", while "id=7" keeps its place between them.
    EXPECT_EQ(m_support->opened[0], "notes://failed?x-status=x-error&id=7&orvex-ask=NO");

    // A folder is no action either.
    KPActionDataSource::dataSource()->addAction(
        KPActionFolder::actionFolderWithUid("5C1B2C3D-4E5F-4061-8273-94A5B6C7D8E9", "Lights", nullptr), nullptr);
    m_presenter->tapActionWithTitle("Yes");
    route("orvex://5C1B2C3D-4E5F-4061-8273-94A5B6C7D8E9?x-error=notes://failed");
    EXPECT_TRUE(queued().empty());
    ASSERT_EQ(m_support->opened.size(), 2u);
    // This address had neither entry, so both are appended.
    EXPECT_EQ(m_support->opened[1], "notes://failed?x-status=x-error&orvex-ask=NO");

    // A failure reply of our own scheme goes to the router as a link like any other, which asks before
    // it runs the action: nothing tells it not to.
    route("orvex://nothing?x-error=" + NSURLExtended::encodeQueryComponent("orvex://lamp"));
    // The reply goes to handleOpenURL() and not to openURL(), so the count of opened links stays
    // at two. The recording support just notes the link, so the lamp action does not run here.
    EXPECT_EQ(m_support->handled, (std::vector<String> { "orvex://lamp?x-status=x-error" }));
    EXPECT_EQ(m_support->opened.size(), 2u);
}

TEST_F(Router, ResumeLinksResumeOnlyTheRunTheyNameAndAlwaysAsk)
{
    auto& settings = KPSettings::getInstance();
    settings.setPromptToResumeActions(true);
    String session = park();
    // Gives a fallback to the last run something to find. Without it, the links below would queue
    // nothing even if the router did fall back.
    settings.setLastActionUUID(session);

    // Neither an empty nor an unknown session picks up the last parked run.
    for (const char* query : { "", "orvex-session=", "orvex-session=0D1B2C3D-4E5F-4061-8273-94A5B6C7D8E9" }) {
        route(String("orvex://resumeAction?") + query);
        EXPECT_TRUE(queued().empty()) << query;
    }
    // The links that named no parked run must leave its file in place, since the next link resumes
    // it.
    EXPECT_TRUE(FileSystem::fileExists(KPRuntimeActionContext::runtimeContextFile(session)));

    // The caller cannot skip the question nor steer the run through "$" names.
    m_presenter->tapActionWithTitle("Yes");
    // If "orvex-ask=no" were obeyed, the queued "Yes" would stay unused and route() would fail.
    // The link also tries to set the task index to 5 and the uid to "..", while "note" is an
    // ordinary name and has to get through.
    route("orvex://resumeAction?orvex-ask=no&$currentTaskIndex=5&$uid=..&note=" + NSURLExtended::encodeQueryComponent(NSURLExtended::encodeValue("hé")) +
        "&orvex-session=" + session);
    EXPECT_EQ(lastAlertMessage(), "Do you want to resume action: \"Lamp\"?");
    auto context = resumedContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->valueForVariable("note"), Value("hé"));
    // The uid and the task index are still those that park() stored, not the link's ".." and 5.
    EXPECT_EQ(context->valueForVariable("$uid"), Value(session));
    EXPECT_EQ(context->currentTaskIndex(), 1);
    EXPECT_TRUE(dynamic_cast<KPAction*>(context->action().get())->resumedAction());

    // The parked run went with the first link.
    route("orvex://resumeAction?orvex-session=" + session);
    // No answer was queued for this second link, so a session that is used up must not bring up
    // the question either.
    EXPECT_TRUE(queued().empty());
}

TEST_F(Router, OutsideEntriesSetNoNameOfTheEngineInAnySpelling)
{
    KPSettings::getInstance().setPromptToResumeActions(false);
    // The entry as the caller spells it, and the name the contexts would store it under.
    struct Case {
        // The entries are UTF-16 literals because some are padded with U+00A0 or U+3000, not just
        // with ASCII spaces and tabs. Two things turn an entry into its name: the padding is
        // trimmed, and "a__" becomes "a:".
        const char16_t* entry;
        const char* name;
    } cases[] = {
        { u"$currentTaskIndex ", "$currentTaskIndex" },
        { u"\t$currentTaskIndex", "$currentTaskIndex" },
        { u"$currentTaskIndex\u00A0", "$currentTaskIndex" },
        { u"\u3000$currentTaskIndex", "$currentTaskIndex" },
        { u" $uid", "$uid" },
        { u"$actionPerformType ", "$actionPerformType" },
        { u"$actionUID\t", "$actionUID" },
        { u"a:actionUID ", "a:actionUID" },
        { u"a__actionUID", "a:actionUID" },
        { u"\u00A0a__actionUID", "a:actionUID" },
        { u"a:$scheduledTimesCount ", "a:$scheduledTimesCount" },
        { u"noPerformEndedFeedback ", "noPerformEndedFeedback" },
    };
    // Compares values by their description, so one check serves numbers, strings and names that
    // are not set.
    auto read = [](KPRuntimeActionContext& context, const char* name) { return context.valueForVariable(name).description(); };
    for (const auto& c : cases) {
        // Escaped so that tabs, spaces and the wider blanks survive as part of the name when the
        // link is parsed.
        String entry = NSURLExtended::encodeQueryComponent(String(c.entry));
        SCOPED_TRACE(entry.utf8());

        // A run that a link starts takes the entry's value nowhere.
        route("orvex://lamp?orvex-ask=0&" + entry + "=7");
        auto [uid, arguments] = onlyRun();
        ASSERT_TRUE(arguments);
        auto started = KPRuntimeActionContext::initWithAction(m_lamp);
        // Some of these names may have a value in a new context already, so the test asks for an
        // unchanged value and not for nil.
        String before = read(*started, c.name);
        // Looking the name up in the arguments would not be enough: a padded spelling differs
        // there and turns into the engine's name when the context takes it in.
        started->addVariables(*arguments);
        EXPECT_EQ(read(*started, c.name), before);

        // Nor does a parked run that a link resumes.
        String session = park();
        // Read from the file before the link is routed, because resuming uses the parked run up.
        String parked = read(*KPRuntimeActionContext::loadFromFile(session), c.name);
        route("orvex://resumeAction?orvex-session=" + session + "&" + entry + "=7");
        auto resumed = resumedContext();
        ASSERT_TRUE(resumed);
        EXPECT_EQ(read(*resumed, c.name), parked);
    }
    // Padding does not cost a caller its own names, and the input is the caller's to give at the start
    // only.
    route(String("orvex://lamp?orvex-ask=0&%C2%A0who%20=Ann&input=text"));
    // "%C2%A0who%20" decodes to a no-break space, "who" and a space. The context below finds the
    // value under plain "who".
    auto [uid, arguments] = onlyRun();
    ASSERT_TRUE(arguments);
    auto started = KPRuntimeActionContext::initWithAction(m_lamp);
    started->addVariables(*arguments);
    EXPECT_EQ(started->valueForVariable("who"), Value("Ann"));
    EXPECT_EQ(started->valueForVariable("$in"), Value("text"));
    String session = park();
    route("orvex://resumeAction?orvex-session=" + session + "&input=text");
    auto resumed = resumedContext();
    ASSERT_TRUE(resumed);
    // The same "input=text" that became "$in" for a starting run is left out when a run is
    // resumed.
    EXPECT_TRUE(resumed->valueForVariable("$in").isNil());
}

TEST_F(Router, AChainOfOurOwnRepliesAsksAfterAFewHopsAndEndsLater)
{
    // Each link says "orvex-ask=0". That is obeyed at 0 and 3 hops, overruled by a question at 4
    // and 16, and at 17 the link is dropped without asking. The last count is more than 32 bits
    // can hold; it must count as too many and not wrap round to a small number.
    struct Case {
        const char* hops;
        bool asks;
        bool runs;
    } cases[] = {
        { "0", false, true },
        { "3", false, true },
        { "4", true, true },
        { "16", true, true },
        { "17", false, false },
        { "99999999999", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hops);
        // A fresh presenter has no last alert, so a null one below means that this case did not
        // ask. It has to be stored in m_presenter, since route() watches that one for unused
        // answers.
        m_presenter = ScriptedPresenter::create();
        Presenter::setCurrent(m_presenter);
        if (c.asks)
            m_presenter->tapActionWithTitle("Yes");
        route(String("orvex://x-callback-url/lamp?orvex-ask=0&orvex-hops=") + c.hops);
        EXPECT_EQ(m_presenter->lastAlert() != nullptr, c.asks);
        EXPECT_EQ(queued().size(), c.runs ? 1u : 0u);
    }
    EXPECT_TRUE(m_presenter->failures().empty());
}

TEST_F(Router, FailAndCancelLinksResumeWithTheirStatus)
{
    KPSettings::getInstance().setPromptToResumeActions(false);
    // The link's host decides the status. "x-status=x-error" in a resume link still gives
    // "x-success", and a fragment saying "x-success" does not change a cancel. In the last case
    // "data=orvex-session%3D" plus the uid decodes to a whole "orvex-session=" entry inside one
    // value.
    struct Case {
        const char* before;
        const char* after;
        const char* status;
    } cases[] = {
        { "orvex://resumeAction?x-status=x-error&orvex-session=", "", "x-success" },
        { "orvex://failAction?orvex-session=", "", "x-error" },
        { "orvex://cancelAction?orvex-session=", "#x-status=x-success", "x-cancel" },
        // A caller that packed the whole entry into one value.
        { "orvex://cancelAction?data=orvex-session%3D", "", "x-cancel" },
    };
    for (const auto& c : cases) {
        // Each case parks its own run, because a resumed one cannot be resumed again.
        route(c.before + park() + c.after);
        auto context = resumedContext();
        ASSERT_TRUE(context) << c.before;
        EXPECT_EQ(context->valueForVariable("x-status"), Value(c.status)) << c.before;
    }
    // Declining the question drops the parked run as well.
    KPSettings::getInstance().setPromptToResumeActions(true);
    String session = park();
    m_presenter->tapActionWithTitle("No");
    route("orvex://resumeAction?orvex-session=" + session);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(FileSystem::fileExists(KPRuntimeActionContext::runtimeContextFile(session)));
}

TEST_F(Router, PasteAsksBeforeItRunsTheNamedAction)
{
    // Stored under the uid of the built-in paste action, so the last two links of this test find
    // an action to fall back on.
    auto paste = KPAction::actionWithUid("pasteWithAction", "Paste", nullptr, 0);
    KPActionDataSource::dataSource()->addAction(paste, nullptr);
    m_lamp->setAcceptFileExtensions("txt");
    KPActionDataSource::dataSource()->updateAction(m_lamp, nullptr);
    auto text = [](const char* value) { return Dictionary::create({ { "public.utf8-plain-text", Data::create(std::string_view(value)) } }); };
    // Two items, so that the test can tell whether both reach the action.
    Pasteboard::generalPasteboard()->setItems({ text("one"), text("two") });

    m_presenter->tapActionWithTitle("No");
    route("orvex://paste?orvex-action=lamp");
    EXPECT_EQ(lastAlertMessage(), "Do you want to launch action: \"Lamp\"?");
    EXPECT_TRUE(queued().empty());

    m_presenter->tapActionWithTitle("Yes");
    // The capital letter is deliberate: the host "Paste" has to work like "paste".
    route("orvex://Paste?orvex-action=lamp");
    auto [uid, arguments] = onlyRun();
    EXPECT_EQ(uid, lampUID);
    ASSERT_TRUE(arguments);
    // Both clipboard items travel as one array in a single run; onlyRun() would have failed on one
    // run per item.
    auto* values = arguments->get("$current").as<Array>();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->count(), 2u);
    EXPECT_EQ(arguments->get("action_in"), arguments->get("$current"));

    // Without an action, or naming nothing, the built-in paste action runs.
    for (const char* link : { "orvex://paste", "orvex://paste?orvex-action=nothing" }) {
        // No answer is queued, so the fallback to the paste action must start without a question.
        route(link);
        EXPECT_EQ(onlyRun().first, "pasteWithAction") << link;
    }
}

TEST_F(Router, FileLinksOfOtherDocumentsGoToTheOpenWithAction)
{
    KPActionDataSource::dataSource()->addAction(KPAction::actionWithUid("openWithAction", "Open With", nullptr, 0), nullptr);
    route("file:///tmp/Report.pdf");
    auto [uid, arguments] = onlyRun();
    EXPECT_EQ(uid, "openWithAction");
    ASSERT_TRUE(arguments);
    auto* holder = arguments->get("$openWithActionUserInfo").as<KPDataValueHolder>();
    ASSERT_TRUE(holder);
    // The test does not create /tmp/Report.pdf, so the type has to come from the ".pdf" extension
    // alone.
    EXPECT_EQ(holder->uti(), "com.adobe.pdf");
}

// The store holds the built-in actions from the system's data files when no stored action replaces them.
TEST_F(Router, FileAndPasteLinksReachTheShippedBuiltInActions)
{
    // This test stores neither action itself, so both uids must come from the built-in ones.
    route("file:///tmp/notes.txt");
    EXPECT_EQ(onlyRun().first, "openWithAction");
    route("orvex://paste");
    EXPECT_EQ(onlyRun().first, "pasteWithAction");
}

TEST_F(Router, LinksThatNameNoActionReachTheAccountWaitingForThem)
{
    auto account = make<SigningInAccount>();
    account->setId("signin-test");
    auto manager = KPCustomAccountManager::customInstance();
    manager->addAccount(account);
    // A link an account takes is not one the router turned down.
    std::vector<String> refused;
    // A link the account takes and a link that is refused both leave the queue empty. The recorded
    // reasons tell the two apart.
    auto observer = NotificationCenter::defaultCenter().addObserver(KPActionPerformer::linkRefusedNotification,
        [&refused](const Notification& note) { refused.push_back(note.userInfo()->get("reason").string()); });
    route("orvex://signin-answer?code=1");
    route("https://example.org/signin-answer?code=2");
    // An action link is the action's, whatever an account would make of it.
    route("orvex://lamp?orvex-ask=0&signin-answer=3");
    // Taken out before the last link, which then has nobody to accept it. The local reference
    // keeps the account and its recorded answers readable.
    manager->removeAccount(account);
    EXPECT_EQ(account->answers, (std::vector<String> { "orvex://signin-answer?code=1", "https://example.org/signin-answer?code=2" }));
    // Three links were routed since the queue was last emptied, and onlyRun() expects one entry:
    // the links the account took queued nothing.
    EXPECT_EQ(onlyRun().first, lampUID);
    EXPECT_TRUE(refused.empty());
    route("orvex://signin-answer?code=4");
    // Exactly one reason is expected, in the words for an unknown action; it belongs to the link
    // sent after the account was removed.
    EXPECT_EQ(refused, (std::vector<String> { "there is no action 'signin-answer'" }));
}
