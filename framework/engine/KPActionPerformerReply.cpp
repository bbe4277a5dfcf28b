// The x-callback reply at the end of a run, and the return to the caller's app that the failure reply
// of the router shares.

#include "engine/KPActionPerformer.h"

#include "engine/KPLinkQuestion.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPOrvexSupport.h"
#include "utilities/NSURLExtended.h"
#include "utilities/UIAlertControllerExtended.h"
#include <algorithm>

using namespace Orvex;

namespace {

// What the desktop's opener is given: an absolute link with a scheme, never an option ("-…") and never
// script that a browser would run in place of a caller to return to.
bool isReplyLink(const URL& link)
{
    String scheme = link.scheme().lowercased();
    if (scheme.isEmpty() || link.absoluteString().startsWith("-"))
        return false;
    return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
}

// The caller's name as one line: it is shown inside a question.
String callerLine(const String& name)
{
    String line = name;
    for (const char* lineBreak : { "\r\n", "\n", "\r" })
        line = line.replaceAll(lineBreak, " ");
    return line;
}

} // namespace

int64_t KPActionPerformer::replyHops(const Value& value)
{
    // Past the bound every count means the same, and one more hop must not overflow.
    return value.isString() || value.isNumber() ? std::clamp<int64_t>(value.longLongValue(), 0, maximumReplyHops + 1) : 0;
}

String KPActionPerformer::xCallbackURL(KPRuntimeActionContext& context, KPTaskResult result) const
{
    String reply;
    switch (result) {
    case KPTaskResult::Success:
    case KPTaskResult::StoppedAsSuccess:
        reply = xSuccess(context);
        break;
    case KPTaskResult::Failed:
        return xError(context);
    case KPTaskResult::Cancelled:
        return xCancel(context);
    default:
        return {};
    }
    auto* action = dynamic_cast<KPAction*>(context.action().get());
    RefPtr<Dictionary> outputs = action && !reply.isEmpty() ? action->outputForActionContext(&context) : nullptr;
    if (!outputs || outputs->isEmpty())
        return reply;
    RefPtr<URL> url = URL::create(reply);
    RefPtr<URL> withOutputs = url ? NSURLExtended::urlByAddingQuery(*url, *outputs) : nullptr;
    return withOutputs ? withOutputs->absoluteString() : reply;
}

void KPActionPerformer::handleXCallbackURL(KPRuntimeActionContext& context, KPTaskResult result)
{
    String reply = xCallbackURL(context, result);
    if (reply.isEmpty())
        return;
    String caller = xSource(context);
    RefPtr<URL> url = URL::create(reply);
    if (url && url->scheme().lowercased() == "orvex") {
        // The run that this reply starts knows how many replies led to it, whatever the link says.
        int64_t hops = replyHops(context.valueForVariable(replyHopsKey)) + 1;
        url = NSURLExtended::urlByAddingQuery(*url, *Dictionary::create({ { replyHopsKey, String::number(hops) } }));
    }
    RefPtr<KPActionPerformer> protector(this);
    RunLoop::main().post([protector, url, caller, reply] {
        if (url) {
            protector->returnToCaller(url, caller, true);
            return;
        }
        UIAlertControllerExtended::showWithTitle("Return to Caller App",
            format("Unable to return to the \"%@\" app; can't open URL: %@", { caller.isEmpty() ? String("Unknown") : caller, reply }));
    });
}

void KPActionPerformer::returnToCaller(const RefPtr<URL>& reply, const String& callerName, bool reportFailure)
{
    String caller = callerName.isEmpty() ? String("Unknown") : callerLine(callerName);
    auto support = KPOrvexSupport::orvexSupport();
    bool canOpen = false;
    try {
        canOpen = isReplyLink(*reply) && support->canOpenURL(reply.get());
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    if (!canOpen) {
        if (reportFailure) {
            UIAlertControllerExtended::showWithTitle("Return to Caller App",
                format("Unable to return to the \"%@\" app; can't open URL: %@", { caller, reply->absoluteString() }));
        }
        return;
    }
    // A link of our own scheme is routed like any other link, with its own questions: a caller cannot
    // chain a second action past its launch question through its reply.
    if (reply->scheme().lowercased() == "orvex") {
        support->handleOpenURL(reply.get());
        return;
    }
    KPLinkQuestion::ask("Return to Caller App", format("Are you sure you want to return to the \"%@\" app?", { caller }),
        UIAlertControllerExtended::OptionYes | UIAlertControllerExtended::OptionNo, [support, reply](int32_t option) {
            if (option == UIAlertControllerExtended::OptionYes)
                support->openURL(reply.get());
        });
}
