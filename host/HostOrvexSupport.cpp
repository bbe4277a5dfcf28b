/*
 * Connects the framework's links, imports and notifications to the desktop, the performer and the
 * store. openURL tries the in-process notification first, then the performer's queue for links of
 * the orvex scheme, and leaves other links to the desktop opener. Imported actions receive the
 * link's values as variables before they go into the store together, and a requested run is queued
 * after that. The class holds no state of its own.
 */
#include "HostOrvexSupport.h"

#include "DesktopOpener.h"
#include "HostCommands.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPLocalActionContext.h"
#include "launcher/KPActionsViewMetrics.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "notify/DesktopNotifier.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include <cstdio>

using namespace Orvex;

ORVEX_DEFINE_CLASS(HostOrvexSupport)

namespace {

// The action's own variable for a link value's key; null for keys the link or the engine reads and
// for names of other scopes.
String localVariableName(const String& key)
{
    if (key.isEmpty() || key.startsWith("$") || key.startsWith("orvex") || key.startsWith("x-") || key == "action_in")
        return {};
    String name;
    // "city" becomes "a:city", and "a:city" stays as it is. A bare "a:" has no name after the
    // prefix, and "g:city" or "my__city" matches neither branch, so for these the name stays null
    // and the value is dropped.
    if (key.startsWith("a:"))
        name = key.length() > 2 ? key : String();
    else if (!key.contains(":") && !key.contains("__"))
        name = String("a:") + key;
    // "a:actionUID " is "a:actionUID" to the contexts.
    if (name.isNull() || KPActionPerformer::isReservedRunVariable(name, KPActionPerformer::OutsideInput::Refused))
        return {};
    return name;
}

void applyVariables(KPAction& action, const Dictionary* variables)
{
    if (!variables || !action.actionContext())
        return;
    for (const auto& [key, value] : variables->entries()) {
        String name = key.isString() ? localVariableName(key.string()) : String();
        if (!name.isNull())
            action.actionContext()->setValueForVariable(name, value);
    }
}

// Every action of the list in one edit of the store: all of them or, should it fail, none.
void addToStore(const Array& objects, const Dictionary* variables)
{
    RefPtr<KPActionDataSource> store = HostStore::open();
    if (!store)
        return;
    // The variables are set before the import, so the actions already carry them when the store
    // receives them. Elements that are not KPAction are left as they are here but still go into
    // the store with the list.
    for (const Value& element : objects) {
        if (auto* action = element.as<KPAction>())
            applyVariables(*action, variables);
    }
    if (!store->addImportedActions(objects, nullptr)) {
        std::fprintf(stderr, "orvex: the actions could not be added to the store\n");
        return;
    }
    // The lines are printed only once the whole edit has succeeded, so none names an object that
    // was not added.
    for (const Value& element : objects) {
        if (auto* object = element.as<KPActionBase>())
            std::printf("Installed %s  %s\n", object->uid().utf8().c_str(), object->displayName().utf8().c_str());
    }
}

} // namespace

bool HostOrvexSupport::canOpenURL(const URL* url) const
{
    if (!url)
        return false;
    // Schemes are compared without regard to case, so "HTTPS" has to match as "https" does.
    String scheme = url->scheme().lowercased();
    if (scheme == "orvex")
        return true;
    // With an opener, "file" is accepted without asking for a handler, while other schemes need
    // one. Without an opener, just the two web schemes are left.
    if (DesktopOpener::openerPath())
        return scheme == "file" || DesktopOpener::hasHandler(scheme);
    return scheme == "http" || scheme == "https";
}

bool HostOrvexSupport::handleOpenURL(const URL* url)
{
    // The queue takes a reference to a non-const URL, hence the cast. A null link answers false
    // before the performer is reached.
    return url && KPActionPerformer::actionPerformer()->queueActionURL(RefPtr<URL>(const_cast<URL*>(url)));
}

bool HostOrvexSupport::openURL(const URL* url)
{
    if (!url)
        return false;
    // This has to come before the scheme test: a notification link also has the orvex scheme and a
    // host, so it would otherwise be queued as an action link.
    if (postLinkNotification(*url))
        return true;
    // A link of our own scheme names this application, which takes it here; one that names nothing
    // brings the application up, and it is up.
    if (url->scheme().equalsIgnoringCase("orvex"))
        return url->host().isEmpty() || handleOpenURL(url);
    return DesktopOpener::open(url->absoluteString());
}

bool HostOrvexSupport::handleLocalURL(const URL* url)
{
    return url && postLinkNotification(*url);
}

bool HostOrvexSupport::postLinkNotification(const URL& url)
{
    // One string serves as both the host to match and the name of the notification, so observers
    // must register under exactly this text.
    static constexpr const char* name = "$orvexNotification$";
    if (!url.scheme().equalsIgnoringCase("orvex") || url.host() != name)
        return false;
    NotificationCenter::defaultCenter().post(name, {}, Dictionary::create({ { "url", Value(RefPtr<URL>(const_cast<URL*>(&url))) } }));
    return true;
}

void HostOrvexSupport::installActions(const Array& actions, const Dictionary* variables)
{
    addToStore(actions, variables);
}

void HostOrvexSupport::installAction(const RefPtr<KPAction>& action, const Dictionary* variables, bool, bool perform)
{
    if (!action)
        return;
    // The single action is wrapped in an array so that it takes the same path as a list, with the
    // same variables and messages.
    addToStore(*Array::create({ Value(action) }), variables);
    if (perform)
        KPActionPerformer::actionPerformer()->queueAction(action, nullptr, nullptr, nullptr);
}

void HostOrvexSupport::presentLocalNotificationNow(const RefPtr<Object>& notification)
{
    auto* fields = dynamic_cast<Dictionary*>(notification.get());
    // The cast yields null for a null notification as well as for an object of another type, and
    // both are ignored.
    if (!fields)
        return;
    DesktopNotification posted { "Orvex", fields->get("alertBody").description() };
    String reason;
    // The caller gets no result from this method, so the log is where a failed notification shows
    // up.
    if (!DesktopNotifier::current()->post(posted, &reason))
        Log::write("The notification \"%@\" was not shown: %@", { posted.body, reason });
}

Orvex::Size HostOrvexSupport::actionIconSize(bool folder) const
{
    return KPActionsViewMetrics::itemSize(folder);
}
