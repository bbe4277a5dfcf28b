/*
 * Supplies the album and access handling for tasks that save media to the photo library. A
 * subclass calls accessGranted() before it touches the library and albumForTitle() to find or make
 * the target album. Failures go back through the run context or the caller's error text.
 */
#include "tasks/media/KPTask_SaveMedia.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "runtime/Set.h"
#include "tasks/media/KPTask_ChooseMedia.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SaveMedia,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Save Photos", .taskFunctionName = "savePhotos", .isVoidTaskFunction = true });
    table.redescribe(KPPropertyRecipe("localInVariable", "Photo(s)", KPEditors::variable("variable", 7), KPPropertyRecipe::Advanced));
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.group();
    table.field<&KPTask_SaveMedia::m_album>("album").expanded().form("Album", KPEditors::text("library only if left blank", 2).showButton());
    table.field<&KPTask_SaveMedia::m_createAlbum>("createAlbum").form("Create Album if Needed", KPEditors::boolean()))

void KPTask_SaveMedia::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    m_createAlbum = true;
}

RefPtr<Set> KPTask_SaveMedia::accessRequired() const
{
    // Photos.
    return Set::create({ Value(int64_t(1)) });
}

String KPTask_SaveMedia::descriptionMarkup() const
{
    String destination = m_album.isEmpty() ? String("the library") : format("%@ album", { Value(taggedText(m_album)) });
    return format("Save <var>%@</var> %@(s) to %@", { Value(inVariableTitle()), Value(String(mediaNoun())), Value(destination) });
}

std::optional<PhotoCollection> KPTask_SaveMedia::albumForTitle(const String& title, bool create, String* error)
{
    if (title.isEmpty())
        return std::nullopt;
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    // The comparison is exact, so "Trip" does not match "trip", and of two albums with the same
    // title the first one fetched is taken.
    for (auto& album : library.fetchAlbums()) {
        if (album.title == title)
            return album;
    }
    // Without `create` a missing album gives no value and leaves `error` untouched.
    return create ? library.createAlbum(title, error) : std::nullopt;
}

bool KPTask_SaveMedia::accessGranted(KPRuntimeActionContext& run)
{
    // Starts as refused, so only a positive answer lets the task go on. The result is set to
    // failed here because the caller returns the run's result as it stands.
    bool granted = false;
    KPTask_ChooseMedia::requestPermissionsForTask(*this, [&](bool answer) { granted = answer; });
    if (!granted) {
        run.setFailMessage(KPTask_ChooseMedia::noAccessFailMessage);
        run.setTaskResult(KPTaskResult::Failed);
    }
    return granted;
}

void KPTask_SaveMedia::obtainPropertyDescriptors()
{
    // The base call comes first, so the descriptors are there when the album field is hooked up.
    KPTask::obtainPropertyDescriptors();
    listenToAlbumField();
}
