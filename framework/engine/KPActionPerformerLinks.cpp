#include "engine/KPActionPerformer.h"

#include "crypto/UUID.h"
#include "model/KPActionBase.h"
#include "net/URL.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "utilities/NSDictionaryExtended.h"
#include "utilities/NSStringExtended.h"
#include <cstdlib>

using namespace Orvex;

namespace {

constexpr const char* orvexHost = "orvex://";
constexpr const char* defaultWebLinkBase = "https://orvex.61lanterns.com/action/";

String sessionLink(const char* host, const String& uid)
{
    return format("orvex://%@?%@=%@", { host, "orvex-session", uid });
}

String linkIdentifier(const KPActionBase& action)
{
    return action.shortUID().isEmpty() ? action.uid() : action.shortUID();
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

String KPActionPerformer::actionLinkXCallback(const KPActionBase& action, const String& host)
{
    return format("%@%@/%@?%@=&%@=&%@=&%@=",
        { host, "x-callback-url", linkIdentifier(action), "x-source", "x-success", "x-error", "x-cancel" });
}

String KPActionPerformer::actionLinkXCallback(const KPActionBase& action)
{
    return actionLinkXCallback(action, orvexHost);
}

String KPActionPerformer::webLinkBase()
{
    const char* configured = std::getenv("ORVEX_WEB_LINK_BASE");
    if (configured && *configured)
        return String::fromUTF8(configured);
    return defaultWebLinkBase;
}

String KPActionPerformer::sys_var_resumeAction(const String& uid)
{
    return UUID::isUUIDShaped(uid) ? sessionLink("resumeAction", uid) : String();
}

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

bool KPActionPerformer::isResumeActionURL(const URL& url)
{
    // A text whose escapes do not decode is no resume link.
    String decoded = NSStringExtended::urlDecode(url.absoluteString().lowercased());
    return !decoded.isNull() && decoded.contains("orvex://resumeaction");
}
