// The links other apps and the system's own parts receive: their exact forms, read back by the router.

#include "RouterTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "runtime/Date.h"
#include "support/ScopedEnvironment.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

namespace {

// Serves both as the identifier of the test action and as the session in the resume links.
constexpr const char* uid = "6D1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// With an empty short identifier the links fall back on the uid, as the "unnamed" case below
// shows.
RefPtr<KPAction> action(const char* shortUID)
{
    auto made = KPAction::actionWithUid(uid, "Lamp", nullptr, 0);
    made->setShortUID(shortUID);
    return made;
}

// A null URL becomes a visible text, so it fails the comparison in the table instead of being
// dereferenced.
String text(const RefPtr<URL>& url)
{
    return url ? url->absoluteString() : String("<no URL>");
}

} // namespace

TEST(LinkBuilders, ExactForms)
{
    // The base must be set before the table below is filled, because the links are built while it
    // is initialised. It ends in a slash, and the short identifier follows directly.
    OrvexTest::ScopedEnvironment base("ORVEX_WEB_LINK_BASE", "https://links.example.org/action/");
    auto lamp = action("lamp");
    auto unnamed = action("");
    // A short identifier is the user's text: what would end or split the query is encoded.
    auto odd = action("a&b?c");
    auto performer = make<KPActionPerformer>();
    Date date(0);
    // The expected date is made with the same two functions as the link, so the table checks where
    // the date stands and not how it is written. The next check at least rules out an empty one.
    String shortDate = NSURLExtended::encodeQueryComponent(KPActionPerformer::shortDate(date));
    EXPECT_FALSE(KPActionPerformer::shortDate(date).isEmpty());

    // User text is encoded before it joins a link. In "a&b?c" the & becomes %26 and the ? becomes
    // %3F. The input "a&$uid=..#x" becomes a%26%24uid%3D..%23x, so it stays one action_in value
    // and cannot add a $uid entry of its own.
    struct Case {
        String built;
        String expected;
    } cases[] = {
        { KPActionPerformer::actionLink(*lamp, 0), "orvex://lamp?orvex-ask=0" },
        { KPActionPerformer::actionLink(*unnamed, 1), String("orvex://") + uid + "?orvex-ask=1" },
        { KPActionPerformer::actionLink(*odd, 0), "orvex://a%26b%3Fc?orvex-ask=0" },
        { KPActionPerformer::universalActionLink(*lamp, 1), "https://links.example.org/action/lamp?orvex-ask=1" },
        { KPActionPerformer::actionLinkXCallback(*lamp), "orvex://x-callback-url/lamp?x-source=&x-success=&x-error=&x-cancel=" },
        { KPActionPerformer::universalActionLinkXCallback(*lamp),
            "https://links.example.org/action/x-callback-url/lamp?x-source=&x-success=&x-error=&x-cancel=" },
        { KPActionPerformer::scheduledActionLink(*lamp, date, 1), "orvex://lamp?orvex-ask=1&orvex-scheduledDate=" + shortDate },
        { KPActionPerformer::actionLink(*lamp, nullptr, true, 0), "orvex://lamp?orvex-ask=0&orvex_location_enter=1&orvex_location=" },
        { text(performer->urlForActionUID(uid)), String("orvex://") + uid + "?orvex-ask=NO" },
        { text(performer->urlForActionUID(uid, "a&$uid=..#x")), String("orvex://") + uid + "?orvex-ask=NO&action_in=a%26%24uid%3D..%23x" },
        { text(KPActionPerformer::openSharedDataURL()), "orvex://openSharedData" },
        { text(KPActionPerformer::updateTextExpanderSnippetsURL()), "orvex://$updateTextExpanderSnippets" },
        { text(KPActionPerformer::resumeLocationManagerURL()), "orvex://$resumeLocationManager" },
        { KPActionPerformer::sys_var_resumeAction(uid), String("orvex://resumeAction?orvex-session=") + uid },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);

    auto referer = KPActionPerformer::refererAppLink(uid);
    EXPECT_EQ(referer->get("app_name"), Value("Orvex"));
    // The referer's link is the plain resume link of the same session.
    EXPECT_EQ(referer->get("url"), Value(KPActionPerformer::sys_var_resumeAction(uid)));
}

TEST(LinkBuilders, TheXCallbackQueryNamesTheThreeResumeHosts)
{
    auto entries = NSURLExtended::queryDictionary(KPActionPerformer::sys_var_x_callback(uid));
    ASSERT_TRUE(entries);
    // Four entries are x-source and the three links looked for below, which leaves no room for an
    // unexpected one.
    EXPECT_EQ(entries->count(), 4u);
    EXPECT_EQ(entries->get("x-source"), Value("Orvex"));
    // The links are searched by value, so the test does not tie a host to a particular key.
    for (const char* host : { "resumeAction", "failAction", "cancelAction" }) {
        String link = String("orvex://") + host + "?orvex-session=" + uid;
        bool found = false;
        for (const auto& [key, value] : *entries)
            found = found || value == Value(link);
        EXPECT_TRUE(found) << host;
    }
    // A link of a foreign scheme still counts as a resume link when its x-success entry holds one.
    // The inner link is encoded because it has a ? and an = of its own.
    EXPECT_TRUE(KPActionPerformer::isResumeActionURL(*URL::create(String("other://x?x-success=") + NSURLExtended::encodeQueryComponent(KPActionPerformer::sys_var_resumeAction(uid)))));
}

TEST(LinkBuilders, ArgumentTextKeepsOnlyWholePairs)
{
    auto context = KPRuntimeActionContext::initWithAction(action("lamp"));
    context->setValueForVariable("who", "Ann & Bob");
    // A pair needs one equals sign with text on both sides, so "a=b=c", "plain", "empty=" and "=x"
    // are dropped. Line ends and & both separate pairs. The split comes before variables are
    // filled in: $(who) becomes "Ann & Bob", and its & does not cut the value in two. With
    // encoding on, that value is written Ann%20%26%20Bob.
    struct Case {
        const char* text;
        bool encode;
        const char* query;
    } cases[] = {
        { "name=$(who)\na=b=c\nplain", false, "name=Ann & Bob" },
        { "name=$(who)&empty=&=x", true, "name=Ann%20%26%20Bob" },
        { "one=1\r\ntwo=2", false, "one=1&two=2" },
        { "nothing", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPActionPerformer::argumentsAsQueryString(c.text, context.get(), c.encode), c.query) << c.text;
    // Empty text gives a null string, while text without a whole pair, such as "nothing", is only
    // required to equal "".
    EXPECT_TRUE(KPActionPerformer::argumentsAsQueryString("", context.get(), false).isNull());
}
