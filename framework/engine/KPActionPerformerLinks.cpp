/*
 * Builds the links that launch actions, resume parked sessions or trigger app commands, and turns
 * argument text into query strings. The launch links share one pattern: a prefix, the encoded
 * identifier of the action, then query entries. The prefix is either the app's own scheme or the
 * web base, which can be set from the environment. Session links are made only for identifiers
 * shaped like a UUID, and isResumeActionURL recognises the resume kind among them. The x-callback
 * readers fetch the same entries back from the variables of a running context.
 */
#include "engine/KPActionPerformer.h"

#include "crypto/UUID.h"
#include "engine/KPActionContext.h"
#include "model/KPAction.h"
#include "model/KPActionBase.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "time/DateFormatter.h"
#include "utilities/NSDictionaryExtended.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "viewers/KPDataDescriptor.h"
#include <cstdlib>

using namespace Orvex;

namespace {

constexpr const char* orvexHost = "orvex://";
constexpr const char* defaultWebLinkBase = "https://orvex.61lanterns.com/action/";

String sessionLink(const char* host, const String& uid)
{
    return format("orvex://%@?%@=%@", { host, "orvex-session", uid });
}

// Identifiers are the user's to choose: encoded, so that "?", "&" or "#" in one cannot add entries.
String linkIdentifier(const KPActionBase& action)
{
    // The short identifier is preferred, and the full one stands in when it is empty.
    return NSURLExtended::encodeQueryComponent(action.shortUID().isEmpty() ? action.uid() : action.shortUID());
}

RefPtr<URL> commandURL(const char* host)
{
    return URL::create(format("orvex://%@", { host }));
}

} // namespace

String KPActionPerformer::actionLink(const KPActionBase& action, const String& host, int32_t ask)
{
    return format("%@%@?%@=%d", { host, linkIdentifier(action), "orvex-ask", ask });
}

String KPActionPerformer::actionLink(const KPActionBase& action, int32_t ask)
{
    return actionLink(action, orvexHost, ask);
}

String KPActionPerformer::universalActionLink(const KPActionBase& action, int32_t ask)
{
    return actionLink(action, webLinkBase(), ask);
}

// The identifier moves behind an x-callback-url path segment, and the four callback entries are
// left blank for whoever uses the link to fill in.
String KPActionPerformer::actionLinkXCallback(const KPActionBase& action, const String& host)
{
    return format("%@%@/%@?%@=&%@=&%@=&%@=",
        { host, "x-callback-url", linkIdentifier(action), "x-source", "x-success", "x-error", "x-cancel" });
}

String KPActionPerformer::actionLinkXCallback(const KPActionBase& action)
{
    return actionLinkXCallback(action, orvexHost);
}

String KPActionPerformer::universalActionLinkXCallback(const KPActionBase& action)
{
    return actionLinkXCallback(action, webLinkBase());
}

String KPActionPerformer::shortDate(const Date& date)
{
    // Built once on first use and shared by later calls; C++ makes this initialisation happen once
    // even when threads race for it.
    static const DateFormatter formatter = [] {
        DateFormatter made;
        made.setDateStyle(DateFormatter::Style::Short);
        made.setTimeStyle(DateFormatter::Style::Short);
        return made;
    }();
    return formatter.string(date);
}

// The date text is encoded because short formats can hold spaces, slashes and colons. It follows
// the formatter's styles, so a reader of the link has to parse that same form.
String KPActionPerformer::scheduledActionLink(const KPActionBase& action, const Date& date, int32_t ask)
{
    return format("orvex://%@?%@=%d&%@=%@", { linkIdentifier(action), "orvex-ask", ask, "orvex-scheduledDate",
                                               NSURLExtended::encodeQueryComponent(shortDate(date)) });
}

String KPActionPerformer::actionLink(const KPAction& action, const RefPtr<Object>&, bool enter, int32_t ask)
{
    // The link names the action's own location, the one its trigger watches.
    String title;
    // The title stays null when there is no descriptor or the action has no location.
    if (auto descriptor = KPDataDescriptor::obtainDataDescriptorForType(3); descriptor && action.location())
        title = descriptor->titleForData(Value(action.location()));
    // A null title becomes an empty text here, so the orvex_location entry is present but blank
    // instead of reading "(null)".
    return format("orvex://%@?%@=%d&%@=%d&%@=%@", { linkIdentifier(action), "orvex-ask", ask, "orvex_location_enter",
                                                     int32_t(enter ? 1 : 0), "orvex_location",
                                                     NSURLExtended::encodeQueryComponent(title.isNull() ? String::empty() : title) });
}

// This form carries the word NO, the value that installActionWithPrompt takes as leave to skip its
// alert, where the actionLink methods write a number.
RefPtr<URL> KPActionPerformer::urlForActionUID(const String& uid) const
{
    return URL::create(format("%@://%@?%@=NO", { "orvex", NSURLExtended::encodeQueryComponent(uid), "orvex-ask" }));
}

// Both texts are encoded, so an input such as "a&b" stays one action_in value instead of splitting
// into two entries.
RefPtr<URL> KPActionPerformer::urlForActionUID(const String& uid, const String& actionIN) const
{
    return URL::create(format("%@://%@?%@=NO&%@=%@", { "orvex", NSURLExtended::encodeQueryComponent(uid), "orvex-ask",
                                                        "action_in", NSURLExtended::encodeQueryComponent(actionIN) }));
}

RefPtr<URL> KPActionPerformer::openSharedDataURL()
{
    return commandURL("openSharedData");
}

RefPtr<URL> KPActionPerformer::updateTextExpanderSnippetsURL()
{
    return commandURL("$updateTextExpanderSnippets");
}

RefPtr<URL> KPActionPerformer::resumeLocationManagerURL()
{
    return commandURL("$resumeLocationManager");
}

String KPActionPerformer::webLinkBase()
{
    const char* configured = std::getenv("ORVEX_WEB_LINK_BASE");
    // An empty setting counts as unset. A configured base needs its own closing slash, since
    // identifiers are appended to it without one.
    if (configured && *configured)
        return String::fromUTF8(configured);
    return defaultWebLinkBase;
}

// A text not shaped like a UUID gives a null String, so such text does not end up in a link.
String KPActionPerformer::sys_var_resumeAction(const String& uid)
{
    return UUID::isUUIDShaped(uid) ? sessionLink("resumeAction", uid) : String();
}

// Success, error and cancel each lead back to the same session through a different host, which is
// how the outcome is told apart on return.
String KPActionPerformer::sys_var_x_callback(const String& uid)
{
    if (!UUID::isUUIDShaped(uid))
        return {};
    auto parameters = Dictionary::create({
        { "x-source", "Orvex" },
        { "x-success", sessionLink("resumeAction", uid) },
        { "x-error", sessionLink("failAction", uid) },
        { "x-cancel", sessionLink("cancelAction", uid) },
    });
    return NSDictionaryExtended::join(*parameters, "=", "&", true);
}

RefPtr<Dictionary> KPActionPerformer::refererAppLink(const String& uid)
{
    // The url entry is null when the uid is not shaped like a UUID.
    return Dictionary::create({ { "app_name", "Orvex" }, { "url", sys_var_resumeAction(uid) } });
}

// Splits the text at line breaks and ampersands, expands macros in each piece, and keeps the
// pieces that form one key and one value. Splitting comes before expansion, so a line break or
// ampersand brought in by a macro does not start a new piece.
String KPActionPerformer::argumentsAsQueryString(const String& text, KPActionContext* context, bool urlEncode)
{
    if (text.isEmpty())
        return {};
    StringBuilder query;
    size_t start = 0;
    auto units = text.view();
    // Runs one step past the last unit so that the final piece, which has no separator after it,
    // is handled as well. For "a=1&b=2" the pieces end at 3 and 7.
    for (size_t index = 0; index <= units.size(); ++index) {
        if (index < units.size() && units[index] != u'\n' && units[index] != u'\r' && units[index] != u'&')
            continue;
        String piece = text.substring(start, index - start);
        start = index + 1;
        String expanded = context ? context->expandMacro(piece, true) : piece;
        int32_t equals = expanded.find(u'=');
        // A piece needs exactly one equals sign after expansion: "a" and "a=b=c" are both left
        // out.
        if (equals < 0 || expanded.find(u'=', size_t(equals) + 1) >= 0)
            continue;
        String key = expanded.substring(0, equals);
        String value = expanded.substring(equals + 1);
        if (urlEncode)
            value = NSURLExtended::encodeQueryComponent(value);
        // Pieces with a blank side are dropped before the ampersand is added, so "a=&b=2" gives
        // "b=2" with no stray separator.
        if (key.isEmpty() || value.isEmpty())
            continue;
        if (!query.isEmpty())
            query.append("&");
        query.append(key);
        query.append("=");
        query.append(value);
    }
    return query.toString();
}

namespace {

String ownVariable(KPActionContext& context, const char* name)
{
    return context.valueForVariable(String(name), Value(), nullptr).string();
}

} // namespace

String KPActionPerformer::xSource(KPActionContext& context)
{
    return ownVariable(context, "x-source");
}

String KPActionPerformer::xSuccess(KPActionContext& context)
{
    return ownVariable(context, "x-success");
}

String KPActionPerformer::xError(KPActionContext& context)
{
    return ownVariable(context, "x-error");
}

String KPActionPerformer::xCancel(KPActionContext& context)
{
    return ownVariable(context, "x-cancel");
}

bool KPActionPerformer::isResumeActionURL(const URL& url)
{
    // A text whose escapes do not decode is no resume link.
    String decoded = NSStringExtended::urlDecode(url.absoluteString().lowercased());
    // The search covers the whole decoded text, so a resume link carried encoded inside another
    // link's entry matches too. The pattern is in lower case because the URL was lowercased, while
    // sessionLink writes resumeAction.
    return !decoded.isNull() && decoded.contains("orvex://resumeaction");
}
