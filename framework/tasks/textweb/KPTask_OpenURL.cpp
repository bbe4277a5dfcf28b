/*
 * Opens a link, rewriting http and https links for a chosen browser. perform takes the link from
 * the field, or from the input variable when the field is empty, and passes it through browserURL
 * to the base class's openURL. browserURL asks resolveBrowserType for a type number and fills that
 * type's template from the table below. The descriptions and decoration icons go through the same
 * lookups, so a change to the table or to the numbering reaches them as well.
 */
#include "tasks/textweb/KPTask_OpenURL.h"

#include "engine/KPActionPerformer.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "utilities/KPFeedItem.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_OpenURL,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Open URL", .taskFunctionName = "openURL", .isVoidTaskFunction = true });
    table.field<&KPTask_OpenURL::m_url>("url").expanded();
    table.field<&KPTask_OpenURL::m_browserTypeVariable>("browserTypeVariable");
    table.field<&KPTask_OpenURL::m_browserType>("browserType");
    table.field<&KPTask_OpenURL::m_resolveAppLinks>("resolveAppLinks"))
// clang-format on

namespace {

// Added to a type to reach its https template, which keeps such entries outside the range a user
// can pick: type 2 becomes 1002.
constexpr int64_t secureVariantOffset = 1000;

struct Browser {
    int64_t type;
    const char* urlTemplate;
};

// Types 0 and 1 have no entry on purpose: browserTypeURL then gives null, and browserURL leaves
// the link as it is.
constexpr Browser browsers[] = {
    { 2, "googlechrome://%@" },
    { 3, "ophttp://%@" },
    { 4, "atomic://%@" },
    { 5, "atomiclite://%@" },
    { 6, "perfect://%@" },
    { 7, "icabmobile://%@" },
    { 8, "merc://%@" },
    { 9, "360://%@" },
    { 10, "sleipnir://%@" },
    { 2 + secureVariantOffset, "googlechromes://%@" },
};

} // namespace

// The exclusive upper bound for browserTypes and for numbers read from a variable. A new browser
// numbered 11 needs both a table entry and a higher count here.
size_t KPTask_OpenURL::browserTypeCount()
{
    return 11;
}

RefPtr<Array> KPTask_OpenURL::browserTypes()
{
    // Built on the first call and shared by later callers.
    static const RefPtr<Array> types = [] {
        std::vector<Value> numbers;
        for (int32_t type = 1; type < static_cast<int32_t>(browserTypeCount()); ++type)
            numbers.push_back(type);
        return Array::create(std::move(numbers), false);
    }();
    return types;
}

String KPTask_OpenURL::browserTypeName(int64_t browserType)
{
    if (browserType == 0)
        return "Default";
    if (browserType == 1)
        return "Safari";
    String urlTemplate = browserTypeURL(browserType);
    return urlTemplate.isNull() ? String() : KPAppDirectoryProvider::appDirectory()->nameForURLTemplate(urlTemplate);
}

String KPTask_OpenURL::browserTypeURL(int64_t browserType)
{
    for (const auto& browser : browsers) {
        if (browser.type == browserType)
            return browser.urlTemplate;
    }
    return {};
}

String KPTask_OpenURL::excludeScheme(const String& link)
{
    int32_t colon = link.find(u':');
    if (colon < 0)
        return link;
    String rest = link.substring(static_cast<size_t>(colon) + 1);
    return rest.startsWith("//") ? rest.substring(2) : rest;
}

RefPtr<KPTask_OpenURL> KPTask_OpenURL::taskWithTitle(const String& title, const String& url)
{
    auto task = make<KPTask_OpenURL>();
    task->initWithTitle(title, url);
    return task;
}

void KPTask_OpenURL::initWithTitle(const String& title, const String& url)
{
    setTitle(title);
    setUrl(url);
    setResolveAppLinks(false);
}

void KPTask_OpenURL::openURL(const String& link)
{
    auto task = taskWithTitle(String::empty(), link);
    // The action gets a fresh uid and an empty name, and holds just this task.
    auto action = KPAction::actionWithUid(KPTask::nextUUID(), String::empty(), nullptr, -1, nullptr,
        KPTasks::tasksWithTaskArray({ task }), nullptr);
    KPActionPerformer::actionPerformer()->queueAction(action, nullptr, nullptr, nullptr);
}

int64_t KPTask_OpenURL::resolveBrowserType(bool isHTTPS) const
{
    // The lowest priority comes first: the settings' default, replaced by a browser type set on
    // the task, replaced in turn by a usable number in the variable.
    int64_t type = m_browserType != 0 ? m_browserType : KPSettings::getInstance().defaultBrowser();
    if (!m_browserTypeVariable.isEmpty()) {
        if (auto context = actionContext()) {
            Value value = context->valueForVariable(m_browserTypeVariable, Value(type));
            std::string text = value ? value.description().trimmed().utf8() : std::string();
            char* end = nullptr;
            long long parsed = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
            // The whole text must be a number from 1 to 10. "3" selects type 3, while "3x", "0",
            // "11" and an empty text keep the type found so far; an overflowing number is clamped
            // by strtoll and fails the range check.
            if (end && *end == 0 && parsed > 0 && parsed < static_cast<long long>(browserTypeCount()))
                type = parsed;
        }
    }
    // Type 2 is the one with a separate https template. The shift comes after the range check,
    // which would reject 1002.
    if (isHTTPS && type == 2)
        type += secureVariantOffset;
    return type;
}

String KPTask_OpenURL::browserURL(const String& link) const
{
    int32_t colon = link.find(u':');
    // Lowercased so that "HTTPS:" also counts as a web link.
    String scheme = colon < 0 ? String() : link.substring(0, static_cast<size_t>(colon)).lowercased();
    bool isWeb = scheme == "http" || scheme == "https";
    int64_t type = resolveBrowserType(scheme == "https");
    String urlTemplate = browserTypeURL(type);
    if (!isWeb || type == 1 || urlTemplate.isNull())
        return link;
    return format(urlTemplate, { Value(excludeScheme(link)) });
}

KPTaskResult KPTask_OpenURL::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value value = m_url.isEmpty() ? valueForInVariable() : Value(run->expandMacro(m_url, true));
    // A feed item stands for its link.
    if (auto* item = value.as<KPFeedItem>())
        value = Value(item->link());
    RefPtr<URL> url = NSURLExtended::urlForValue(value);
    String link = url ? url->absoluteString().trimmed() : String();
    // A value that yields no URL arrives here as an empty link, which browserURL passes on
    // unchanged. The base class is named because this class's one-argument openURL hides the base
    // function.
    KPTaskResult result = KPTask::openURL(browserURL(link), "Unable to Open URL");
    run->setTaskResult(result);
    return result;
}

String KPTask_OpenURL::description() const
{
    if (descriptionSet())
        return KPTask::description();
    auto context = actionContext();
    String url = context ? context->expandMacro(m_url, true) : m_url;
    return format("%@(%@)", { Value("openURL"), Value(url.isEmpty() ? String("$in") : url) });
}

String KPTask_OpenURL::descriptionMarkup() const
{
    String browser;
    String name = browserTypeName(m_browserType);
    // The default shows the browser behind it: "Safari (Default)" when the settings hold 1.
    if (m_browserType == 0)
        name = format("%@ (%@)", { Value(browserTypeName(KPSettings::getInstance().defaultBrowser())), Value("Default") });
    if (!m_browserTypeVariable.isEmpty())
        browser = format("%@ (%@)", { Value(taggedVariable(m_browserTypeVariable)), Value(taggedProp(name)) });
    else
        browser = taggedProp(name);
    if (m_url.isEmpty())
        return format("Open %@ URL in %@", { Value(taggedVariable(inVariableTitle())), Value(browser) });
    return format("Open URL %@ in %@", { Value(taggedText(m_url)), Value(browser) });
}

std::vector<String> KPTask_OpenURL::dslStatementArguments() const
{
    if (m_url.isEmpty())
        return KPTask::dslStatementArguments();
    return { NSStringExtended::escapeAndQuote(m_url) };
}

String KPTask_OpenURL::decorationAppUID() const
{
    auto context = actionContext();
    String link = m_url.isEmpty() ? String("http://123") : (context ? context->expandMacro(m_url, true) : m_url);
    if (m_url.isEmpty() && context)
        link = context->expandMacro(link, true);
    return KPTask::decorationAppUID(browserURL(link));
}

RefPtr<Array> KPTask_OpenURL::decorationAppUIDs() const
{
    auto uids = Array::create();
    // The browser's app comes first, then the app the directory lists for the link's host. Either
    // can be absent, which leaves a shorter or empty array.
    String browser = decorationAppUID();
    if (!browser.isEmpty())
        uids->append(Value(browser));
    auto context = actionContext();
    String link = context ? context->expandMacro(m_url, true) : m_url;
    if (RefPtr<URL> url = URL::create(link.trimmed())) {
        if (auto entry = KPAppDirectory::appDirectory()->entryByHost(url->host()))
            uids->append(Value(entry->uid()));
    }
    return uids;
}
