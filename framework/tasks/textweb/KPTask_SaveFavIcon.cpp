/*
 * Finds the icon of the site behind the input's link and files it in the app directory under the
 * link's domain. perform resolves the link, has KPTask_GetFavIcon fetch the icon, and passes both
 * to saveAppDirectoryEntry, which updates an entry or creates one.
 */
#include "tasks/textweb/KPTask_SaveFavIcon.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "image/Image.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Format.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "tasks/textweb/KPTask_GetFavIcon.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/NSURLExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_SaveFavIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Save FavIcon", .taskFunctionName = "saveFavIcon", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting))
// clang-format on

String KPTask_SaveFavIcon::descriptionMarkup() const
{
    return format("Save FavIcon for %@ URL", { Value(taggedVariable(inVariableTitle())) });
}

void KPTask_SaveFavIcon::saveAppDirectoryEntry(const URL& url, const Image& icon)
{
    // Changes the title of the progress perform has put up; a direct caller may have none.
    if (auto shown = progress())
        shown->setTitle("Saving FavIcon...");
    String domain = NSURLExtended::domain(url);
    if (domain.isEmpty())
        return;
    auto directory = KPAppDirectory::appDirectory();
    // A known host just gets the new icon; its name and other fields stay as they are.
    if (auto entry = directory->entryByHost(domain)) {
        directory->storeIcon(*entry, &icon);
        return;
    }
    auto entry = make<KPAppDirectoryEntry>();
    // The domain serves as identifier, name and host. The host has to be the same text that
    // entryByHost is asked for above, or a later run would add a second entry.
    entry->setUid(domain);
    entry->setName(domain);
    entry->setHost(domain);
    entry->setBuiltIn(false);
    directory->addEntry(entry, &icon);
    directory->storeUserAppDirectory();
}

KPTaskResult KPTask_SaveFavIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    {
        KPShownProgress shown(*this, "Getting FavIcon...");
        if (RefPtr<URL> link = KPWebDocuments::linkForValue(valueForInVariable())) {
            if (RefPtr<Image> icon = KPTask_GetFavIcon::favIconForURL(*link))
                saveAppDirectoryEntry(*link, *icon);
        }
    }
    // Finding no link or no icon is not a failure: the run succeeds with nothing stored.
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
