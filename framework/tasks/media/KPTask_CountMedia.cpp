/*
 * Counts images on the clipboard, or the items of an album that date from today or are newer than
 * the date newMediaDate gives. perform settles the source with smartMediaSource, checks it against
 * the option table and goes on to clipboardImageCount or countLibraryItems. The latter asks for
 * access before it touches the library; on failure it sets the fail message and returns no value,
 * and perform adds the Failed result.
 */
#include "tasks/media/KPTask_CountMedia.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/KPOptionTable.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "time/Calendar.h"
#include "types/TypeDatabase.h"
#include "ui/Pasteboard.h"
#include <algorithm>

using namespace Orvex;

namespace {

// Sources 4 to 6 of Choose Photos, under the same names.
const KPOptionTable& countPhotoSourceTable()
{
    static const KPOptionTable table {
        { 4, "Today's Photos" },
        { 5, "New Photos" },
        { 6, "Clipboard" },
    };
    return table;
}

} // namespace

ORVEX_DEFINE_CLASS(KPTask_CountMedia,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Count Media", .taskFunctionName = "countMedia", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_CountMedia::m_mediaSource>("mediaSource")
        .form("Photo Source", KPEditors::options<&countPhotoSourceTable>(0));
    table.field<&KPTask_CountMedia::m_mediaSourceVariable>("mediaSourceVariable")
        .form("└ variable", KPEditors::variable("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_CountMedia::m_album>("album")
        .expanded()
        .form("Album", KPEditors::text("\"Camera Roll\" if left blank", 2).showButton()))

KPTask_CountMedia::KPTask_CountMedia() = default;

RefPtr<Array> KPTask_CountMedia::mediaSources() const
{
    return countPhotoSourceTable().values();
}

RefPtr<Dictionary> KPTask_CountMedia::mediaSourceNamesMap() const
{
    return countPhotoSourceTable().namesMap();
}

bool KPTask_CountMedia::isSupportedMediaSource(int64_t source) const
{
    // The option table alone decides what is let through. A row added there also needs its own
    // handling in countLibraryItems, which treats whatever is not source 5 as counting from
    // midnight.
    return mediaSources()->contains(Value(source));
}

int64_t KPTask_CountMedia::smartMediaSource()
{
    if (!m_mediaSourceVariable.isEmpty()) {
        Value held = valueForVariable(m_mediaSourceVariable);
        if (held.isNumber()) {
            int64_t source = held.longLongValue();
            // The cast turns negative numbers into huge ones, so one comparison checks for 0 to 6.
            // A held 9 falls back to the stored source, while a held 2 is returned and then
            // refused by perform.
            if (uint64_t(source) <= 6)
                return source;
        }
    }
    return m_mediaSource;
}

RefPtr<KPVariableClass> KPTask_CountMedia::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_CountMedia::descriptionMarkup() const
{
    // The album is shown as typed, macros included, whereas the count uses the expanded name.
    String album = m_album.isEmpty() ? String("Camera Roll") : m_album;
    return format("Count %@ from %@ and assign result to %@",
        { Value(taggedVariable(m_mediaSourceVariable, mediaSourceNamesMap()->get(Value(m_mediaSource)))),
            Value(taggedText(album)), Value(taggedVariable(outVariableTitle())) });
}

int64_t KPTask_CountMedia::clipboardImageCount()
{
    const auto& imageTypes = KPTask::imageUTIs();
    auto& types = TypeDatabase::shared();
    auto isImageType = [&](const String& type) {
        return std::find(imageTypes.begin(), imageTypes.end(), type) != imageTypes.end()
            || types.conformsTo(type, "public.image");
    };
    auto items = Pasteboard::generalPasteboard()->items();
    // Items are counted, not their formats: one picture offered as both PNG and JPEG adds 1. A
    // type passes by being in the list or by conforming to public.image.
    return std::count_if(items.begin(), items.end(), [&](const RefPtr<Dictionary>& item) {
        return std::any_of(item->entries().begin(), item->entries().end(),
            [&](const Dictionary::Entry& entry) { return entry.first.isString() && isImageType(entry.first.string()); });
    });
}

std::optional<int64_t> KPTask_CountMedia::countLibraryItems(int64_t source, KPRuntimeActionContext& run)
{
    // The answer is read right after the call and the lambda writes to a local, so the callback
    // has to run before requestPermissionsForTask returns. Starting from false makes a missing
    // answer count as a refusal.
    bool granted = false;
    KPTask_ChooseMedia::requestPermissionsForTask(*this, [&](bool answer) { granted = answer; });
    if (!granted) {
        run.setFailMessage(KPTask_ChooseMedia::noAccessFailMessage);
        return std::nullopt;
    }
    String album = run.expandMacro(m_album, true);
    auto collection = KPTask_ChooseMedia::getAssetCollection(album);
    if (!collection) {
        run.setFailMessage(format("Album '%@' not found", { Value(album) }));
        return std::nullopt;
    }
    PhotoLibrary::FetchOptions options;
    options.mediaType = PhotoAsset::MediaType(assetMediaType());
    auto assets = PhotoLibrary::sharedPhotoLibrary().fetchAssetsInAlbum(*collection, options);
    Date now = Date::now();
    double since;
    bool inclusive;
    if (source == 5) {
        since = KPTask_ChooseMedia::newMediaDate(album, mediaType(), run);
        inclusive = false;
    } else {
        auto calendar = Calendar::current();
        auto components = calendar->components(now);
        components.hour = 0;
        components.minute = 0;
        components.second = 0;
        // With now at 15:30, this is 00:00 of the same day in the current calendar; if no date can
        // be built, now itself is used.
        since = calendar->dateFromComponents(components).value_or(now).timeIntervalSinceReferenceDate();
        inclusive = true;
    }
    double until = now.timeIntervalSinceReferenceDate();
    return std::count_if(assets.begin(), assets.end(), [&](const RefPtr<PhotoAsset>& asset) {
        double created = asset->creationDate().timeIntervalSinceReferenceDate();
        // Today's items have an upper bound too, so a photo dated tomorrow is left out. One made
        // exactly at midnight counts, while a new item must be later than its date, not equal to
        // it.
        if (source == 4 && created > until)
            return false;
        return inclusive ? created >= since : created > since;
    });
}

KPTaskResult KPTask_CountMedia::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    int64_t source = smartMediaSource();
    if (!isSupportedMediaSource(source)) {
        // An unsupported source is the one failure here that writes an output, -1; after a failed
        // library count perform leaves the variable alone.
        setValueForOutVariable(Value(int64_t(-1)));
        run->setFailMessage(format("Unsupported source %@", { Value(source) }));
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    // Handled before the library branch, so counting the clipboard asks for no photo access.
    if (source == 6) {
        setValueForOutVariable(Value(clipboardImageCount()));
        return KPTaskResult::Success;
    }
    std::optional<int64_t> count = countLibraryItems(source, *run);
    if (!count) {
        run->setTaskResult(KPTaskResult::Failed);
        return KPTaskResult::Failed;
    }
    setValueForOutVariable(Value(*count));
    return KPTaskResult::Success;
}

void KPTask_CountMedia::obtainPropertyDescriptors()
{
    KPTask::obtainPropertyDescriptors();
    listenToAlbumField();
}
