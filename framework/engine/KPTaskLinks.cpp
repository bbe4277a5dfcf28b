// The task base's links: a link a task opens waits for the end of the run, and a link no app can open
// is explained to the user; the host support's services that tasks reach through the base.

#include "engine/KPTask.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPURLHandler.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "net/URL.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/WeakPtr.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPOrvexSupport.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

namespace {

// Host hooks are main-thread services; a link is handed over there.
void openThroughHost(RefPtr<URL> url)
{
    if (!url)
        return;
    RunLoop::main().post([url = std::move(url)] { KPOrvexSupport::orvexSupport()->openURL(url.get()); });
}

} // namespace

RefPtr<KPAppDirectory> KPTask::appDirectory()
{
    return KPAppDirectory::appDirectory();
}

// Gives a null string when the directory has no entry for the link.
String KPTask::decorationAppUID(const String& link)
{
    RefPtr<KPAppDirectoryEntry> entry = appDirectory()->entryByURL(link);
    return entry ? entry->uid() : String();
}

RefPtr<Image> KPTask::icon() const
{
    return KPOrvexSupport::orvexSupport()->iconForTask(*this);
}

// The host is asked only about links of apps marked as built in. Any other link, including one the
// directory does not know, is assumed to open.
bool KPTask::canOpenURL(const URL& url) const
{
    RefPtr<KPAppDirectoryEntry> entry = appDirectory()->entryByURL(url.absoluteString());
    if (entry && entry->builtIn())
        return KPOrvexSupport::orvexSupport()->canOpenURL(&url);
    return true;
}

// Checks the link and prepares the run, but does not open it: the opening is left to the
// completion, and Suspended is returned. An empty or malformed link, or an exception on the way,
// gives Failed.
KPTaskResult KPTask::openURL(const String& link, const String& errorTitle)
{
    if (link.isEmpty())
        return KPTaskResult::Failed;
    try {
        String text = link.trimmed();
        RefPtr<URL> url = URL::create(text);
        if (!url) {
            showMessageWithTitleAndWait("Unable to Open URL", text);
            return KPTaskResult::Failed;
        }
        if (!canOpenURL(*url))
            return showUnableToOpenURLMessage(*url, errorTitle, true);
        if (RefPtr<KPRuntimeActionContext> context = m_runtimeContext) {
            // The flag is written in both directions: it is true only when the project is the app
            // and the link is an x-callback or resume link, and any other link sets it to false.
            bool inHost = KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeApp;
            context->setHibernateAction(
                inHost && (NSURLExtended::isXCallbackURL(*url) || KPActionPerformer::isResumeActionURL(*url)));
            if (url->scheme().equalsIgnoringCase("orvex"))
                context->setLaunchingOrvex(true);
        }
        // The completion holds the task weakly, so that waiting to run does not keep the task
        // alive. If the task is gone by then, the handler gets null in its place.
        WeakPtr<KPTask> task(this);
        setCompletion([opened = url->absoluteString(), task, errorTitle] {
            if (KPURLHandler* handler = urlHandler())
                handler->openURL(opened, task.strongRef().get(), errorTitle);
        });
        return KPTaskResult::Suspended;
    } catch (const Exception& exception) {
        // On the run thread: the run waits until the message is dismissed.
        showMessageWithTitleAndWait("Error", exception.description());
        return KPTaskResult::Failed;
    }
}

// An unknown link and a missing system app end in a message and Failed. For other apps the user is
// asked about the store, and only a yes leads to Suspended.
KPTaskResult KPTask::showUnableToOpenURLMessage(const URL& url, const String& errorTitle, bool useCompletion)
{
    RefPtr<KPAppDirectoryEntry> entry = appDirectory()->entryByURL(url.absoluteString());
    if (!entry) {
        showMessageWithTitleAndWait("Unable to Open URL", url.absoluteString());
        return KPTaskResult::Failed;
    }
    if (entry->system()) {
        showMessageWithTitleAndWait(errorTitle, format("'%@' app is not installed.", { entry->name() }));
        return KPTaskResult::Failed;
    }
    // Stays false when the question could not be asked, which is then handled like a no. The
    // callback writes to this local by reference, so the question has to be over before the call
    // returns; the variant that does not wait cannot be used here.
    bool download = false;
    showQuestionWithTitleAndWait(errorTitle,
        format("'%@' app is not installed.\n\nWould like to download it from AppStore?", { entry->name() }),
        [&download](int32_t option) { download = option == 1; });
    if (!download)
        return KPTaskResult::Failed;
    RefPtr<URL> storeURL = entry->storeURL();
    // With useCompletion the store opens when the completion runs, as an ordinary link would;
    // otherwise it is handed to the main loop at once.
    if (useCompletion)
        setCompletion([storeURL] { openThroughHost(storeURL); });
    else
        openThroughHost(storeURL);
    return KPTaskResult::Suspended;
}
