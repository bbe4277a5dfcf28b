/*
 * Lets the user pick files from local storage in a file browser and hands the choice on as links.
 * perform expands the filter, runs the browser through KPFileBrowserPrompt and collects the chosen
 * names. The task's own setValueForOutVariable then turns those names into links before the base
 * class stores them, which is why primaryVariableType promises an array of URLs.
 */
#include "tasks/textweb/KPTask_ChooseFiles.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalStorageFileViewDataSource.h"
#include "tasks/textweb/KPFileBrowserPrompt.h"
#include "tasks/textweb/KPTask_FindFiles.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseFiles,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Files", .taskFunctionName = "chooseFiles", .isParameterLessTaskFunction = true, .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.inGroup(1, 2);
    table.field<&KPTask_ChooseFiles::m_filter>("filter").expanded().form("Filter", KPEditors::text("pattern (use wildcards * and ?)", 2));
    table.field<&KPTask_ChooseFiles::m_singleSelection>("singleSelection").form("Single Selection", KPEditors::boolean(), 0, "NSNumber"))

KPTaskResult KPTask_ChooseFiles::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Macros are expanded once, before the browser opens. A blank filter skips the expansion and
    // becomes an empty text.
    String filter = NSStringExtended::isEmptyText(m_filter) ? String::empty() : run->expandMacro(m_filter, true);
    String title = displayTitle();
    bool single = m_singleSelection;
    // The settings are captured as copies, so the setup code reads nothing from the task itself.
    auto answer = KPFileBrowserPrompt::choose(*run, parent, [filter, title, single](KPFileViewController& browser) {
        auto source = make<KPLocalStorageFileViewDataSource>();
        source->setFilter(filter);
        source->setSortByDate(true);
        browser.setDataSource(source);
        browser.setDoneButtonTitle("Open");
        browser.setSingleSelection(single);
        browser.setBrowserTitle(title);
        browser.setPrompt(filter);
    });
    switch (answer.kind) {
    case KPFileBrowserPrompt::Answer::Kind::CannotPresent:
        Log::write("Choose Files: the file browser cannot be shown here");
        return KPTaskResult::Failed;
    // Cancelling leaves before the mandatory check, so it never brings up the mandatory message.
    case KPFileBrowserPrompt::Answer::Kind::Cancelled:
        return KPTaskResult::Cancelled;
    case KPFileBrowserPrompt::Answer::Kind::Chosen:
        break;
    }
    // Confirming without a file is a failure only for a mandatory task; otherwise the run goes on
    // with an empty list of names.
    if (answer.files.empty() && mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    auto names = Array::create();
    for (const String& file : answer.files)
        names->append(Value(file));
    setValueForOutVariable(Value(names));
    return KPTaskResult::Success;
}

// Takes file names, not links. When linksForNames gives nothing, the base class is not called and
// the out variable stays untouched.
void KPTask_ChooseFiles::setValueForOutVariable(const Value& value)
{
    Value links = KPTask_FindFiles::linksForNames(value);
    if (links)
        KPTask::setValueForOutVariable(links);
}

RefPtr<Set> KPTask_ChooseFiles::accessRequired() const
{
    return Set::create({ Value(int64_t(9)) }, false);
}

RefPtr<KPVariableClass> KPTask_ChooseFiles::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &URL::staticClass());
}

String KPTask_ChooseFiles::descriptionMarkup() const
{
    // The space belongs to the filter, so the sentence reads "Choose *.pdf files" with one and
    // "Choose files" without, never with a double space.
    String filter = NSStringExtended::isEmptyText(m_filter) ? String::empty() : taggedExpression(encodeExpression(m_filter)) + " ";
    return format("Choose %@files from the local file storage and assign results to %@",
        { filter, taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
