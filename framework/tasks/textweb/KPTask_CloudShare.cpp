#include "tasks/textweb/KPTask_CloudShare.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "core/CurrentProcess.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "tasks/textweb/KPCloudShareService.h"
#include "tasks/textweb/KPTask_Messaging.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "utilities/NSStringExtended.h"
#include <mutex>
#include <thread>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_CloudShare,
    KPFieldTableBuilder table(b);
    table.field<&KPTask_CloudShare::m_shareType>("shareType");
    table.field<&KPTask_CloudShare::m_shareTypeVariable>("shareTypeVariable");
    table.field<&KPTask_CloudShare::m_shareTitle>("shareTitle").expanded();
    table.field<&KPTask_CloudShare::m_shareText>("shareText").expanded();
    table.field<&KPTask_CloudShare::m_attachments>("attachments");
    table.field<&KPTask_CloudShare::m_urls>("urls");
    table.field<&KPTask_CloudShare::m_topic>("topic");
    table.field<&KPTask_CloudShare::m_tags>("tags");
    table.field<&KPTask_CloudShare::m_returnLink>("returnLink");
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.describe(KPPropertyRecipe("shareTitle", "Share Title", KPEditors::text("text", 2)));
    table.describe(KPPropertyRecipe("shareText", "Text", KPEditors::note("text", 2)));
    table.describe(KPPropertyRecipe("attachments", "Attachment", KPEditors::text("variable", 1)));
    table.describe(KPPropertyRecipe("urls", "URL", KPEditors::text("variable", 1)));
    table.describe(KPPropertyRecipe("topic", "Topic", KPEditors::text("e.g. Album(s) or Notebook(s)", 1).showButton()));
    table.describe(KPPropertyRecipe("tags", "Tags", KPEditors::text("comma-delimited list of tags", 1).showButton()));
    table.group();
    table.describe(KPPropertyRecipe("shareType", "Share on", KPEditors::options<&KPTask_CloudShare::shareTypeTable>(0)).ofClass("NSNumber"));
    table.describe(KPPropertyRecipe("shareTypeVariable", "\u2514 variable", KPEditors::text("variable", 1), KPPropertyRecipe::Advanced));
    table.group(nullptr, "Link to posted document can be returned for sharing on 'Evernote' only. For other services this task produces no result.");
    table.describe(KPPropertyRecipe("returnLink", "Return Link", KPEditors::options<&KPTask_CloudShare::returnLinkTable>(1)).ofClass("NSNumber")))

namespace {

std::mutex shareFactoryLock;
std::shared_ptr<KPCloudShareServiceFactory>& installedShareFactory()
{
    static std::shared_ptr<KPCloudShareServiceFactory> factory;
    return factory;
}

const char* shareAppUID(int64_t type)
{
    switch (type) {
    case 0:
        return "284882215";
    case 1:
        return "333903271";
    case 2:
        return "281796108";
    case 5:
        return "328407587";
    case 6:
        return "335703880";
    default:
        return nullptr;
    }
}

} // namespace

const KPOptionTable& KPTask_CloudShare::shareTypeTable()
{
    static const KPOptionTable options {
        { 0, "Facebook" },
        { 1, "Twitter" },
        { 2, "Evernote" },
        { 3, "Sina Weibo" },
        { 4, "Tencent Weibo" },
        { 5, "Flickr" },
    };
    return options;
}

const KPOptionTable& KPTask_CloudShare::returnLinkTable()
{
    static const KPOptionTable options {
        { 0, "None" },
        { 1, "Private" },
        { 2, "Public" },
        { 3, "App" },
    };
    return options;
}

size_t KPTask_CloudShare::shareTypeCount()
{
    return shareTypeTable().count();
}

String KPTask_CloudShare::shareTypeName(int64_t shareType)
{
    return shareTypeTable().name(shareType);
}

void KPTask_CloudShare::setCloudShareServiceFactory(std::shared_ptr<KPCloudShareServiceFactory> factory)
{
    std::lock_guard lock(shareFactoryLock);
    installedShareFactory() = std::move(factory);
}

std::shared_ptr<KPCloudShareServiceFactory> KPTask_CloudShare::cloudShareServiceFactory()
{
    std::lock_guard lock(shareFactoryLock);
    return installedShareFactory();
}

int64_t KPTask_CloudShare::smartShareType() const
{
    auto context = actionContext();
    return KPTextTaskSupport::optionOverride(context.get(), m_shareTypeVariable, m_shareType, 0, 5);
}

String KPTask_CloudShare::smartAttachments() const
{
    if (!NSStringExtended::isEmptyText(m_attachments))
        return m_attachments;
    if (!NSStringExtended::isEmptyText(m_shareText) && KPTask_Messaging::textNamesInput(m_shareText))
        return {};
    return localInVariable().isEmpty() ? String("input") : localInVariable();
}

String KPTask_CloudShare::smartShareText()
{
    auto context = actionContext();
    String text = context ? context->expandMacro(m_shareText.isNull() ? String::empty() : m_shareText, true) : m_shareText;
    if (NSStringExtended::isEmptyText(text) && NSStringExtended::isEmptyText(m_attachments)) {
        Value input = valueForInVariable();
        return input ? KPTextTaskSupport::textForm(input) : String::empty();
    }
    return text.isNull() ? String::empty() : text;
}

void KPTask_CloudShare::shareFinished()
{
    auto* run = runtimeContext().get();
    if (run && !m_finished.exchange(true))
        run->resume();
}

KPTaskResult KPTask_CloudShare::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    m_finished = false;
    int64_t type = smartShareType();
    String name = shareTypeName(type);
    if (type != 2 && type != 5 && type != 6) {
        // No compose sheet of the system exists here for any service.
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait("Error", format("'%@' service unavailable.", { name.isNull() ? String::empty() : name }));
        return KPTaskResult::Failed;
    }
    auto factory = cloudShareServiceFactory();
    m_service = factory ? factory->createService(type, *this) : nullptr;
    if (!m_service) {
        Log::write("No Cloud Share service: %@", { name.isNull() ? String::number(type) : name });
        return KPTaskResult::Failed;
    }
    auto service = m_service;
    bool authenticated = false;
    if (CurrentProcess::isMainThread())
        authenticated = service->isAuthenticated();
    else
        RunLoop::performOnMainAndWait([&] { authenticated = service->isAuthenticated(); });
    if (!authenticated) {
        run->setTaskResult(KPTaskResult::Failed);
        RefPtr<KPTask_CloudShare> self(this);
        RunLoop::main().post([self, service] { service->noAccountPrompt(*self); });
        run->wait();
        return run->taskResult();
    }
    m_postTitle = run->expandMacro(m_shareTitle.isNull() ? String::empty() : m_shareTitle, true);
    m_postText = smartShareText();
    if (isShareTitleMandatory() && NSStringExtended::isEmptyText(m_postTitle)) {
        run->setTaskResult(KPTaskResult::Failed);
        showMessageWithTitleAndWait("Error", "Title should be specified");
        return KPTaskResult::Failed;
    }
    RefPtr<KPTask_CloudShare> self(this);
    std::thread([self, service] { service->share(*self); }).detach();
    run->wait();
    return run->taskResult();
}

void KPTask_CloudShare::cleanupAfterPerform()
{
    m_postTitle = {};
    m_postText = {};
    KPTask::cleanupAfterPerform();
}

bool KPTask_CloudShare::takesInput() const
{
    bool textNamesNoInput = !NSStringExtended::isEmptyText(m_shareText) && !KPTask_Messaging::textNamesInput(m_shareText);
    bool attachmentsNameNoInput = !NSStringExtended::isEmptyText(m_attachments) && !KPTask_Messaging::textNamesInput(m_attachments)
        && m_attachments.trimmed() != "input" && m_attachments.trimmed() != "$in";
    return !(textNamesNoInput && attachmentsNameNoInput);
}

String KPTask_CloudShare::defaultTitle() const
{
    String name = shareTypeName(smartShareType());
    return format("Share on %@", { name.isNull() ? String::empty() : name });
}

String KPTask_CloudShare::taskFunctionName() const
{
    String name = shareTypeName(smartShareType());
    return format("shareOn%@", { name.isNull() ? String::empty() : name });
}

String KPTask_CloudShare::decorationAppUID() const
{
    const char* uid = shareAppUID(smartShareType());
    return uid ? String(uid) : String();
}

RefPtr<KPVariableClass> KPTask_CloudShare::primaryVariableType() const
{
    return smartShareType() == 2 ? KPVariableClass::variableClass(&Classes::NSString()) : nullptr;
}

String KPTask_CloudShare::descriptionMarkup() const
{
    std::vector<String> parts { "Share" };
    if (!NSStringExtended::isEmptyText(m_shareText))
        parts.push_back(taggedText(encodeExpression(m_shareText)));
    parts.push_back("on");
    String name = shareTypeName(m_shareType);
    parts.push_back(taggedProp(Value(name.isNull() ? String::empty() : name)));
    bool hasAttachments = !NSStringExtended::isEmptyText(m_attachments);
    if (hasAttachments)
        parts.push_back(format("with %@ attachments", { taggedVariable(Value(encodeExpression(m_attachments))) }));
    if (!NSStringExtended::isEmptyText(m_urls))
        parts.push_back(format("%@with %@ URLs", { String(hasAttachments ? "and " : ""), taggedVariable(Value(encodeExpression(m_urls))) }));
    StringBuilder joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            joined.append(u' ');
        joined.append(parts[i]);
    }
    bool noText = NSStringExtended::isEmptyText(m_shareText);
    if (noText || !hasAttachments) {
        String missing = noText && !hasAttachments ? String("text or attachments") : String(noText ? "text" : "attachments");
        joined.append(taggedNote(Value(format(". Note: %@ may compose %@%@, depending on actual input data",
            { taggedVariable(Value(String("input"))), String(noText && !hasAttachments ? "either " : ""), missing }))));
    }
    return joined.toString();
}
