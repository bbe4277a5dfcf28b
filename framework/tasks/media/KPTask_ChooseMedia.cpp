/*
 * Gathers images from the chosen source and stores them as a list of image holders. perform
 * settles the source and takes one of three routes: sources with a selection rule scan a photo
 * library album, source 6 reads the pasteboard, and the rest show a screen and wait for its
 * delegate call. The results meet in setValueForOutVariable, which wraps plain images and, for
 * source 5, saves the newest creation date taken so that the next run starts after it.
 * m_runSource, m_newMediaDateAtStart and m_newestAcceptedDate carry that state through a run and
 * must be set before assets are filtered.
 */
#include "tasks/media/KPTask_ChooseMedia.h"

#include "engine/KPActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPSystemVariables.h"
#include "engine/KPTask.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "runtime/Log.h"
#include "services/KPLocationManager.h"
#include "services/KPNavigationController.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPBasicChoiceModel.h"
#include "forms/KPPropertyEditor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "viewers/KPChooserView.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "privacy/PrivacyAccess.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "services/KPOrvexSupport.h"
#include "tasks/media/KPAlbumChooser.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/textweb/KPShownProgress.h"
#include "time/Calendar.h"
#include "ui/Pasteboard.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <cmath>
#include <iterator>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseMedia,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Photos", .taskFunctionName = "choosePhotos" });
    table.hide(KPTaskRows::defaultValue);
    table.group();
    table.field<&KPTask_ChooseMedia::m_choosePhotoSource>("choosePhotoSource")
        .form("Photo Source", KPEditors::options<&KPTask_ChooseMedia::chooseMediaSourceTable>(0), 0, "NSNumber");
    table.field<&KPTask_ChooseMedia::m_choosePhotoSourceVariable>("choosePhotoSourceVariable")
        .form("└ variable", KPEditors::variable("variable", 1), KPPropertyRecipe::Advanced);
    table.group();
    table.field<&KPTask_ChooseMedia::m_album>("album").expanded().form("Album", KPEditors::text("\"Camera Roll\" if left blank", 2).showButton());
    table.field<&KPTask_ChooseMedia::m_photosLimit>("photosLimit").form("Photos Limit", KPEditors::stepper(1, 5000, 1), 0, "NSNumber");
    table.field<&KPTask_ChooseMedia::m_imageStoreType>("imageStoreType"))

const KPOptionTable& KPTask_ChooseMedia::chooseMediaSourceTable()
{
    // The numbers are what the choosePhotoSource field holds. They also index the names in
    // taskFunctionName and select the cases in selectionRule, so a new source belongs at the end
    // and has to be added there too.
    static const KPOptionTable table {
        { 0, "Photos" },
        { 1, "Photo" },
        { 2, "Selfie" },
        { 3, "Last Photo" },
        { 4, "Today's Photos" },
        { 5, "New Photos" },
        { 6, "Clipboard" },
        { 7, "Gallery" },
        { 8, "Last 7 Days Photos" },
        { 9, "Last 30 Days Photos" },
        { 10, "All Photos" },
    };
    return table;
}

void KPTask_ChooseMedia::requestPermissionsForTask(KPTask& task, const std::function<void(bool granted)>& block)
{
    bool answer = false;
    // The answer is read right after this call, so the code relies on the callback having run by
    // the time requestAccess returns.
    PrivacyAccess::requestAccess(PrivacyAccess::Kind::Photos, [&](bool granted) { answer = granted; });
    if (!answer) {
        // In the intents extension the refusal is passed on without a message; elsewhere, or when
        // the project type cannot be learned, it is shown.
        auto support = KPOrvexSupport::orvexSupport();
        if (!support || support->projectType() != KPProjectTypeIntentsExtension)
            task.showMessageWithTitleAndWait("No Access to Photos", "You should enable access to Photos in the Settings");
    }
    block(answer);
}

std::optional<PhotoCollection> KPTask_ChooseMedia::getAssetCollection(const String& title)
{
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    // A blank title means the whole user library, found by its subtype and not by its name.
    if (title.isEmpty()) {
        for (auto& album : library.smartAlbums()) {
            if (album.subtype == PhotoCollection::SmartAlbumUserLibrary)
                return album;
        }
        return std::nullopt;
    }
    // Ordinary albums are searched before smart ones and case is ignored, so an album titled
    // "favorites" wins over a smart album titled "Favorites".
    for (auto& album : library.fetchAlbums()) {
        if (album.title.equalsIgnoringCase(title))
            return album;
    }
    for (auto& album : library.smartAlbums()) {
        if (album.title.equalsIgnoringCase(title))
            return album;
    }
    return std::nullopt;
}

int64_t KPTask_ChooseMedia::daysDifferenceBetweenDate(Date first, Date second)
{
    // The order of the dates does not matter, and part days are cut off: 47 hours are 169200
    // seconds, or 1.96 days, and give 1. Midnights play no part.
    double seconds = std::fabs(first.timeIntervalSinceReferenceDate() - second.timeIntervalSinceReferenceDate());
    return int64_t(seconds / 24 / 60 / 60);
}

String KPTask_ChooseMedia::newMediaDateVariable(int64_t mediaType)
{
    if (mediaType == 0)
        return KPSystemActionContext::prefixedVariable(VAR_SYSTEM_NEW_PHOTO_DATES);
    if (mediaType == 1)
        return KPSystemActionContext::prefixedVariable(VAR_SYSTEM_NEW_VIDEO_DATES);
    // Other media types have no variable; the null name makes newMediaDate return 0 and
    // updateNewMediaDate do nothing.
    return {};
}

namespace {

String newMediaDateKey(const String& album)
{
    // A blank album and one entered as "Camera Roll" share one saved date.
    return album.isEmpty() ? String("Camera Roll") : album;
}

} // namespace

double KPTask_ChooseMedia::newMediaDate(const String& album, int64_t mediaType, KPActionContext& context)
{
    String variable = newMediaDateVariable(mediaType);
    if (variable.isNull())
        return 0;
    Value dates = context.valueForVariable(variable);
    auto* map = dates.as<Dictionary>();
    Value date = map ? map->get(newMediaDateKey(album)) : Value();
    // 0 stands for no saved date. Source 5 then accepts whatever was created after the reference
    // date, up to the limit.
    return date.isDate() ? date.date().timeIntervalSinceReferenceDate() : 0;
}

void KPTask_ChooseMedia::updateNewMediaDate(double seconds, const String& album, int64_t mediaType, KPActionContext& context)
{
    String variable = newMediaDateVariable(mediaType);
    if (variable.isNull())
        return;
    // The whole map is written back, so a title holding quotes or brackets needs no subscript syntax.
    Value current = context.valueForVariable(variable);
    auto* map = current.as<Dictionary>();
    // Copying the map keeps the dates of the other albums; if the variable holds no map yet, a new
    // one is started.
    RefPtr<Dictionary> dates = map ? map->mutableCopy() : Dictionary::create();
    dates->set(newMediaDateKey(album), Date(seconds));
    context.setValueForVariable(variable, Value(dates));
}

KPTask_ChooseMedia::KPTask_ChooseMedia()
{
    // Mandatory makes an empty result a failure in finishWith, and while the prompt flag is on,
    // perform does not pass an input image straight through.
    setMandatory(true);
    setAlwaysPrompt(true);
}

void KPTask_ChooseMedia::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Type 8 is one of the workflow types without a screen, so its tasks start with the last
    // photo; the picker of source 0 could not be answered there.
    m_choosePhotoSource = tasksType == 8 ? 3 : 0;
}

RefPtr<Set> KPTask_ChooseMedia::accessRequired() const
{
    // Photos and the camera.
    return Set::create({ Value(int64_t(1)), Value(int64_t(13)) });
}

RefPtr<KPVariableClass> KPTask_ChooseMedia::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

bool KPTask_ChooseMedia::hasValue(const Value& value) const
{
    // A value counts only if an image can be made from it; perform relies on this before it hands
    // the input on as the output.
    return bool(UIImageExtended::imageWithValue(value));
}

int64_t KPTask_ChooseMedia::smartChooseMediaSource()
{
    if (!m_choosePhotoSourceVariable.isEmpty()) {
        Value held = valueForVariable(m_choosePhotoSourceVariable);
        // The variable counts only when it holds a number found in the source table. With 5 in it
        // the new photos are fetched; with 42, or with text, the source set in the form is used.
        if (held.isNumber() && chooseMediaSources()->contains(Value(held.longLongValue())))
            return held.longLongValue();
    }
    return m_choosePhotoSource;
}

String KPTask_ChooseMedia::taskFunctionName() const
{
    // Listed in the order of the source numbers, so 3 gives "chooseLastPhoto"; a number outside
    // the list gives a null string.
    static const char* const names[] = { "choosePhotos", "takePhoto", "takeSelfie", "chooseLastPhoto", "chooseTodaysPhotos",
        "chooseNewPhotos", "clipboard", "gallery", "chooseLast7DaysPhotos", "chooseLast30DaysPhotos", "chooseAllPhotos" };
    return m_choosePhotoSource >= 0 && m_choosePhotoSource < int64_t(std::size(names)) ? String(names[m_choosePhotoSource]) : String();
}

String KPTask_ChooseMedia::decorationAppUID() const
{
    static const char* const identifiers[] = { "apple-camera", "apple-camera", "apple-photos-last", "apple-photos-new", "apple-photos-new" };
    int64_t source = decoratedSource();
    // The list starts at source 1, hence the shift: source 3 reads entry 2, "apple-photos-last".
    // Sources outside 1 to 5 get the general identifier.
    return source >= 1 && source <= 5 ? String(identifiers[source - 1]) : String("apple-photos");
}

String KPTask_ChooseMedia::progressTitle() const
{
    String name = sourceName(m_choosePhotoSource);
    return format("Getting %@", { Value(name.isNull() ? String::empty() : name) });
}

String KPTask_ChooseMedia::mandatoryMessage() const
{
    // During a run the source in use may come from the variable and differ from the field, so the
    // message names that one; -1 means that no source has been settled.
    int64_t source = m_runSource >= 0 ? m_runSource : m_choosePhotoSource;
    if (source == 6)
        return "Clipboard contains no photos";
    return format("There are no '%@'", { Value(sourceName(source)) });
}

String KPTask_ChooseMedia::sourceFragment(int64_t source) const
{
    String name = sourceName(source);
    String lower = name.isNull() ? String() : name.lowercased();
    // These sources can yield many photos, so the limit is part of the text: source 4 with a limit
    // of 10 reads "Get max 10 of today's photos". Source 3 takes one photo and shows no limit.
    if (source == 4 || source == 5 || source == 8 || source == 9)
        return format("Get max %@ of %@", { Value(taggedNumber(Value(m_photosLimit))), Value(lower) });
    if (source == 6)
        return "Get photos from clipboard";
    if (source == 10)
        return format("Get max %@ photos", { Value(taggedNumber(Value(m_photosLimit))) });
    if (source == 1 || source == 2)
        return format("Take %@", { Value(lower) });
    if (source == 3)
        return format("Get %@", { Value(lower) });
    return "Choose photos";
}

String KPTask_ChooseMedia::descriptionMarkup() const
{
    int64_t source = m_choosePhotoSource;
    String fragment = sourceFragment(source);
    if (source >= 3 && source <= 5)
        fragment = fragment + format(" from %@ album", { Value(taggedText(m_album.isEmpty() ? String("Camera Roll") : m_album)) });
    // Sources 1 to 3 yield a single picture, hence "it".
    return fragment + format(" and assign %@ to %@", { Value(String(source >= 1 && source <= 3 ? "it" : "them")), Value(taggedVariable(outVariableTitle())) });
}

// Gives the test for one asset and the fetch order as a flag. No value means that the source does
// not read the library, which perform uses to choose its route. The rule for source 5 captures
// this task and writes to it, so it must not outlive the task.
std::optional<std::pair<KPTask_ChooseMedia::SelectionRule, bool>> KPTask_ChooseMedia::selectionRule(int64_t source)
{
    // A negative limit is raised to 0 before the cast; as an unsigned number it would turn into a
    // huge one.
    size_t limit = size_t(std::max<int64_t>(m_photosLimit, 0));
    // Read once, so all assets of a scan are measured against the same moment.
    Date now = Date::now();
    auto withinDays = [now, limit](int64_t days) {
        return [now, limit, days](const PhotoAsset& asset, const Array& accepted) {
            return accepted.count() < limit && daysDifferenceBetweenDate(asset.creationDate(), now) < days;
        };
    };
    switch (source) {
    case 3:
        // Accepts an asset only while nothing has been taken, which leaves the first one of the
        // wanted type that acceptedAssets meets.
        return std::pair { SelectionRule([](const PhotoAsset&, const Array& accepted) { return !accepted.count(); }), true };
    case 4: {
        auto calendar = Calendar::current();
        auto today = calendar->components(now);
        // Compares calendar days and uses the modification date: an old photo edited today counts,
        // while one last changed at 23:59 yesterday does not count at 00:01.
        return std::pair { SelectionRule([calendar, today, limit](const PhotoAsset& asset, const Array& accepted) {
            auto day = calendar->components(asset.modificationDate());
            return accepted.count() < limit && day.year == today.year && day.month == today.month && day.day == today.day;
        }),
            false };
    }
    case 5:
        return std::pair { SelectionRule([this, limit](const PhotoAsset& asset, const Array& accepted) {
            double created = asset.creationDate().timeIntervalSinceReferenceDate();
            // The comparison is strict, so the photo whose date was saved last time is not taken
            // again.
            if (accepted.count() >= limit || created <= m_newMediaDateAtStart)
                return false;
            // Keeps the highest date among the accepted assets: after 500 and then 480 it is still
            // 500. setValueForOutVariable saves it later.
            m_newestAcceptedDate = std::max(m_newestAcceptedDate.value_or(created), created);
            return true;
        }),
            false };
    case 8:
        // Whole days are compared with "less than", so 8 lets differences of 0 to 7 through: an
        // asset 7 days and 23 hours old is taken, one of exactly 8 days is not.
        return std::pair { SelectionRule(withinDays(8)), true };
    case 9:
        // By the same count 31 lets differences of 0 to 30 whole days through.
        return std::pair { SelectionRule(withinDays(31)), true };
    case 10:
        return std::pair { SelectionRule([limit](const PhotoAsset&, const Array& accepted) { return accepted.count() < limit; }), true };
    default:
        return std::nullopt;
    }
}

std::vector<RefPtr<PhotoAsset>> KPTask_ChooseMedia::acceptedAssets(const PhotoCollection& collection, const SelectionRule& rule, bool ascending)
{
    PhotoLibrary::FetchOptions options;
    options.ascending = ascending;
    auto assets = PhotoLibrary::sharedPhotoLibrary().fetchAssetsInAlbum(collection, options);
    // Media type 0 selects images; any other value selects videos.
    auto wanted = mediaType() == 0 ? PhotoAsset::Image : PhotoAsset::Video;
    // The rule counts what was taken so far; the list holds the assets themselves.
    auto taken = Array::create();
    std::vector<RefPtr<PhotoAsset>> accepted;
    // Walks the fetched list from its end, so a limit keeps the last assets and the result is in
    // reverse order: A, B, C with a limit of 2 gives C, B. The ascending flag therefore decides
    // which assets a limit keeps.
    for (auto asset = assets.rbegin(); asset != assets.rend(); ++asset) {
        // The type is tested before the rule, because the rule for source 5 records the date of
        // what it accepts and must not see assets of the other type.
        if ((*asset)->mediaType() != wanted || !rule(**asset, *taken))
            continue;
        taken->append(Value(*asset));
        accepted.push_back(*asset);
    }
    return accepted;
}

RefPtr<Array> KPTask_ChooseMedia::useMediaFromAssetCollection(const PhotoCollection& collection, const SelectionRule& rule, bool ascending)
{
    auto holders = Array::create();
    for (const auto& asset : acceptedAssets(collection, rule, ascending)) {
        // The holder is made from the asset's identifiers, pixel size and type; no image is loaded
        // in this loop.
        holders->append(Value(KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
            double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(), m_imageStoreType)));
    }
    return holders;
}

void KPTask_ChooseMedia::finishWith(const RefPtr<Array>& values, KPRuntimeActionContext& run)
{
    // No list at all (an album that is not there) stores nothing, and fails only a mandatory task.
    if ((values && values->count()) || !mandatory()) {
        // An optional task succeeds with an empty list too, and that list is stored, replacing
        // what the variable held.
        run.setTaskResult(KPTaskResult::Success);
        if (values)
            setValueForOutVariable(Value(values));
        return;
    }
    String message = mandatoryMessage();
    // Kept on the run and also shown; the message names the source in use through m_runSource.
    run.setFailMessage(message);
    showMessageWithTitleAndWait(displayTitle(), message);
    run.setTaskResult(KPTaskResult::Failed);
}

void KPTask_ChooseMedia::useLibrary(int64_t source, KPRuntimeActionContext& run)
{
    // This object lives until the method returns, so it spans the access request, the scan and the
    // storing of the result.
    KPShownProgress shown(*this, progressTitle());
    bool granted = false;
    requestPermissionsForTask(*this, [&](bool answer) { granted = answer; });
    // finishWith is skipped here, so a refusal fails an optional task as well.
    if (!granted) {
        run.setFailMessage(noAccessFailMessage);
        run.setTaskResult(KPTaskResult::Failed);
        return;
    }
    // This text is also the key of the saved date; setValueForOutVariable expands m_album in the
    // same way to reach the same entry.
    String album = run.expandMacro(m_album, true);
    // Both fields must be ready before the rule runs: it compares with the first and raises the
    // second. A date left from an earlier run would otherwise be saved again as this run's newest.
    m_newMediaDateAtStart = newMediaDate(album, mediaType(), run);
    m_newestAcceptedDate.reset();
    // Read below without a check, because perform comes here only for sources that have a rule.
    auto rule = selectionRule(source);
    auto collection = getAssetCollection(album);
    // An album that cannot be found is passed on as a null list, which differs from an album
    // without matches.
    finishWith(collection ? useMediaFromAssetCollection(*collection, rule->first, rule->second) : nullptr, run);
}

void KPTask_ChooseMedia::useClipboard(KPRuntimeActionContext& run)
{
    auto images = Array::create();
    // Plain images are enough here; setValueForOutVariable wraps them in holders.
    for (const auto& image : Pasteboard::generalPasteboard()->images())
        images->append(Value(image));
    finishWith(images, run);
}

KPTaskResult KPTask_ChooseMedia::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Cleared before the input can be passed through. If 5 were left from an earlier run, storing
    // that input would write the saved date again.
    m_runSource = -1;
    Value input = rawValueForInVariable();
    // With prompting off, an input that already holds an image becomes the output and no source is
    // consulted.
    if (!alwaysPrompt() && hasValue(input)) {
        run->setTaskResult(KPTaskResult::Success);
        setValueForOutVariable(input);
        return KPTaskResult::Success;
    }
    int64_t source = smartChooseMediaSource();
    m_runSource = source;
    // The rule is built here only to see whether there is one; useLibrary builds its own after
    // loading the saved date.
    if (selectionRule(source)) {
        useLibrary(source, *run);
    } else if (source == 6) {
        useClipboard(*run);
    } else if ((source == 1 || source == 2) && takesPictures()) {
        return useScreen(source, *run, parent);
    } else {
        // Without a camera the camera sources fall back to the picker, as does any unknown source.
        return useScreen(source == 7 ? 7 : 0, *run, parent);
    }
    return run->taskResult();
}

KPTaskResult KPTask_ChooseMedia::useScreen(int64_t source, KPRuntimeActionContext& run, const Value& parent)
{
    // The copied reference keeps the task alive while the screen holds it as its delegate.
    RefPtr<KPTask_ChooseMedia> self(this);
    RefPtr<ViewController> over(parent.as<ViewController>());
    String title = displayTitle();
    RefPtr<Array> shown;
    if (source == 7) {
        Value input = rawValueForInVariable();
        // The gallery works on a list of its own: a list is copied, a single value becomes a list
        // of one, and no input gives an empty list. The list is never null for source 7, which is
        // how the block below recognises it.
        if (auto* list = input.as<Array>())
            shown = list->copy();
        else
            shown = input ? Array::create({ input }) : Array::create();
    }
    String album = source == 7 ? String() : run.expandMacro(m_album, true);
    // The floor is 1 here, while selectionRule lets a limit of 0 through and then accepts nothing.
    size_t limit = size_t(std::max<int64_t>(m_photosLimit, 1));
    int64_t kind = mediaType();
    bool compose = composeMode();
    bool isMandatory = mandatory();
    // Set before the screen appears, so one that goes away without an answer counts as cancelled;
    // screenAnswered overwrites it.
    run.setTaskResult(KPTaskResult::Cancelled);
    // The block copies the values read above and does not read the task's settings again. The
    // calling thread waits here until the done callback is called or the screen turns out not to
    // be presentable.
    auto outcome = Presenter::presentAndWait(run.condition(), [=](Presenter::Done done) -> RefPtr<ViewController> {
        // Stored before anything is shown, so a delegate call finds it however early it comes.
        self->m_screenDone = done;
        // The task answers the screen it keeps while shown; a screen that cannot be shown is forgotten.
        auto present = [&](auto screen, auto& kept) -> RefPtr<ViewController> {
            // The delegate is set before presenting and taken back on failure, so a screen that
            // never appeared cannot answer for the task.
            screen->setDelegate(self.get());
            if (!KPNavigationController::presentViewController(screen, over, true)) {
                screen->setDelegate(nullptr);
                return nullptr;
            }
            kept = screen;
            return screen;
        };
        RefPtr<ViewController> screen;
        if (shown) {
            auto gallery = KPImageGalleryController::imageGalleryController();
            gallery->setTitle(title);
            gallery->setImages(*shown);
            gallery->setComposeMode(compose);
            gallery->setMandatory(isMandatory);
            screen = present(gallery, self->m_gallery);
        } else if (source == 1 || source == 2) {
            auto camera = KPCameraPickerController::newInstance();
            camera->setTitle(title);
            camera->setFacing(source == 2 ? Camera::Facing::front : Camera::Facing::rear);
            screen = present(camera, self->m_cameraPicker);
        } else {
            auto picker = KPPhotoPickerController::newInstance();
            picker->setUp(kind, limit, album, title);
            screen = present(picker, self->m_photoPicker);
        }
        if (!screen)
            return nullptr;
        // When the screen sits in a navigation controller, that controller is what was presented,
        // so it is the one handed back.
        return screen->navigationController() ? RefPtr<ViewController>(screen->navigationController()) : screen;
    });
    // The screens are let go on the main thread, where they are used. Clearing m_screenDone keeps
    // a late delegate call from finishing the wait a second time.
    RunLoop::performOnMainAndWait([&] {
        m_screenDone = nullptr;
        m_photoPicker = nullptr;
        m_gallery = nullptr;
        m_cameraPicker = nullptr;
    });
    // Turns the Cancelled set above into a failure with a reason, so a missing screen is not
    // mistaken for the person's own choice.
    if (outcome == Presenter::Outcome::CannotPresent) {
        String message = format("'%@' needs a screen to choose from, and none can be shown here", { Value(sourceName(source)) });
        run.setFailMessage(message);
        run.setTaskResult(KPTaskResult::Failed);
        Log::write(message);
    }
    return run.taskResult();
}

void KPTask_ChooseMedia::screenAnswered(KPTaskResult result, const Value& output)
{
    if (auto* run = runtimeContext().get()) {
        // The result and the output are stored before m_screenDone is called, because that call
        // releases the thread waiting in useScreen, which then returns the result.
        run->setTaskResult(result);
        if (result == KPTaskResult::Success && output)
            setValueForOutVariable(output);
    }
    if (m_screenDone)
        m_screenDone();
}

void KPTask_ChooseMedia::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    auto values = Array::create();
    for (const auto& asset : picked) {
        values->append(Value(KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
            double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(), m_imageStoreType)));
    }
    // An empty selection is still reported as Success, with an empty list as the output.
    screenAnswered(KPTaskResult::Success, Value(values));
}

void KPTask_ChooseMedia::photoPickerCancelled(KPPhotoPickerController&)
{
    screenAnswered(KPTaskResult::Cancelled, Value());
}

void KPTask_ChooseMedia::imageGalleryControllerDidFinishImageChoosing(KPImageGalleryController&, const RefPtr<Array>& images)
{
    screenAnswered(KPTaskResult::Success, Value(images));
}

void KPTask_ChooseMedia::imageGalleryControllerCancelled(KPImageGalleryController&)
{
    screenAnswered(KPTaskResult::Cancelled, Value());
}

void KPTask_ChooseMedia::cameraPickerFinished(KPCameraPickerController&, const RefPtr<Image>& picture, const RefPtr<Dictionary>& metadata)
{
    auto holder = KPImageValueHolder::holderWithImage(picture, m_imageStoreType);
    // The dictionary is copied before location data is added, so the camera's own stays as it was;
    // without metadata a new one is started.
    RefPtr<Dictionary> kept = metadata ? metadata->mutableCopy() : Dictionary::create();
    // An older fix is where the device was, not where the picture was taken.
    if (auto location = KPLocationManager::locationManager()->recentLocation())
        location->updateGpsMetadata(*kept);
    holder->setMetadata(kept);
    screenAnswered(KPTaskResult::Success, Value(Array::create({ Value(holder) })));
}

void KPTask_ChooseMedia::cameraPickerCancelled(KPCameraPickerController&)
{
    screenAnswered(KPTaskResult::Cancelled, Value());
}

void KPTask_ChooseMedia::setValueForOutVariable(const Value& value)
{
    // The date is saved only for source 5 and only if an asset was accepted, so a run that found
    // nothing leaves the old date in force.
    if (m_runSource == 5 && m_newestAcceptedDate) {
        if (auto* run = runtimeContext().get())
            updateNewMediaDate(*m_newestAcceptedDate, run->expandMacro(m_album, true), mediaType(), *run);
    }
    // Plain images are wrapped with the task's store type; holders and other items pass through
    // unchanged.
    auto holderOf = [&](const Value& item) -> Value {
        if (auto* image = item.as<Image>())
            return Value(KPImageValueHolder::holderWithImage(image, m_imageStoreType));
        return item;
    };
    if (auto* list = value.as<Array>()) {
        auto shaped = Array::create();
        for (const Value& item : list->items())
            shaped->append(holderOf(item));
        KPTask::setValueForOutVariable(Value(shaped));
    } else if (value.as<Image>() || value.as<KPImageValueHolder>()) {
        // A single image is put into a list of one, so whoever reads the output finds a list here
        // too.
        KPTask::setValueForOutVariable(Value(Array::create({ holderOf(value) })));
    } else {
        // Values that are neither a list nor an image are stored as they came, such as an input of
        // another type passed straight through.
        KPTask::setValueForOutVariable(value);
    }
}

bool KPTask_ChooseMedia::isBackgroundWorkflowCompatible(int64_t source)
{
    // Leaves out 0, 1, 2 and 7, the picker, the camera and the gallery, which need someone at a
    // screen.
    return (source >= 3 && source <= 6) || (source >= 8 && source <= 10);
}

namespace {

// Background, Siri and location workflows run where no screen can be answered.
bool isScreenlessWorkflowType(int64_t tasksType)
{
    return tasksType == 8 || tasksType == 1024 || tasksType == 2048;
}

} // namespace

RefPtr<Array> KPTask_ChooseMedia::chooseMediaSources(int64_t tasksType) const
{
    const KPOptionTable& table = sourceTable();
    if (!isScreenlessWorkflowType(tasksType))
        return table.values();
    auto offered = Array::create();
    // Keeps the table's order: with the sources listed above, a type 8 workflow is offered 3, 4,
    // 5, 6, 8, 9 and 10.
    for (const Value& source : *table.values()) {
        if (isBackgroundWorkflowCompatible(source.longLongValue()))
            offered->append(source);
    }
    return offered;
}

RefPtr<Array> KPTask_ChooseMedia::chooseMediaSourceNames(int64_t tasksType) const
{
    const KPOptionTable& table = sourceTable();
    if (!isScreenlessWorkflowType(tasksType))
        return table.names();
    auto names = Array::create();
    // Names are looked up from the filtered sources, so both lists have the same length and order;
    // the choice model in obtainPropertyDescriptors pairs them by position.
    RefPtr<Array> sources = chooseMediaSources(tasksType);
    for (const Value& source : *sources)
        names->append(Value(table.name(source)));
    return names;
}

void KPTask_ChooseMedia::obtainPropertyDescriptors()
{
    // The base class has to run first, since the descriptor looked up below comes from it.
    KPTask::obtainPropertyDescriptors();
    if (auto descriptor = propertyDescriptorByName(TASK_PROP_CHOOSE_PHOTO_SOURCE); descriptor && isScreenlessWorkflowType(editorTasksType())) {
        // Only the choices on offer are replaced, and only if the field's editor is a choice
        // editor; the other workflow types keep the full table.
        if (auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(descriptor->propertyEditor().get()))
            choice->setChoiceModel(KPBasicChoiceModel::modelWithValues(chooseMediaSources(editorTasksType()), chooseMediaSourceNames(editorTasksType())));
    }
    listenToAlbumField();
}
