#pragma once

#include "engine/KPTask.h"
#include "photos/PhotoLibrary.h"
#include "tasks/KPOptionTable.h"
#include "tasks/media/KPAlbumChooser.h"
#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPImageGalleryController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "ui/Presenter.h"
#include <functional>
#include <optional>

namespace Orvex {
class Array;
} // namespace Orvex

class KPActionContext;

inline constexpr const char* TASK_PROP_CHOOSE_PHOTO_SOURCE = "choosePhotoSource";
inline constexpr const char* TASK_PROP_CHOOSE_PHOTO_SOURCE_VARIABLE = "choosePhotoSourceVariable";
inline constexpr const char* TASK_PROP_CHOOSE_PHOTO_ALBUM = "album";
inline constexpr const char* TASK_PROP_CHOOSE_PHOTO_LIMIT = "photosLimit";
inline constexpr const char* TASK_PROP_CHOOSE_PHOTO_STORE_TYPE = "imageStoreType";

// Choose Photos: photos of the library selected by a rule (the newest, today's, the new ones since the
// last run of that album, the last 7 or 30 days, all), the clipboard's images, or the input as it came;
// output as image holders of the task's format; or the photos the person picks in the photo picker or
// collects in the image gallery, or the picture taken with the camera, while the run waits for the
// screen; without a camera the camera sources open the picker. Also what the photo-library tasks share:
// the access request, the album lookup and the per-album dates of the last "New Photos" and "New
// Videos" runs.
class KPTask_ChooseMedia : public KPTask,
                           public KPPhotoPickerControllerDelegate,
                           public KPCameraPickerControllerDelegate,
                           public KPImageGalleryControllerDelegate,
                           public KPAlbumChooser {
    ORVEX_OBJECT(KPTask_ChooseMedia, KPTask)
public:
    KP_OPTION_TABLE(chooseMediaSourceTable, chooseMediaSources, chooseMediaSourceNames, chooseMediaSourceNamesMap, chooseMediaSourceName)
    static size_t chooseMediaSourceCount() { return chooseMediaSourceTable().count(); }

    static constexpr const char* noAccessFailMessage = "No access to Photos. You should enable it in Settings";

    // Asks for read-and-write access to the photo library and answers exactly once, on the calling
    // thread; limited access counts as refused. A refusal is shown first (not in the intents extension),
    // waited for where a screen shows it.
    static void requestPermissionsForTask(KPTask&, const std::function<void(bool granted)>&);
    // The camera roll for an empty title; else the first regular album, then the first smart album,
    // whose title equals it ignoring case.
    static std::optional<Orvex::PhotoCollection> getAssetCollection(const Orvex::String& title);
    // Whole days between two dates.
    static int64_t daysDifferenceBetweenDate(Orvex::Date, Orvex::Date);
    // "s:newPhotoDates" for 0, "s:newVideoDates" for 1, else null.
    static Orvex::String newMediaDateVariable(int64_t mediaType);
    // The stored date of the album ("Camera Roll" when empty) and kind, in seconds since 2001; 0 when none.
    static double newMediaDate(const Orvex::String& album, int64_t mediaType, KPActionContext&);
    static void updateNewMediaDate(double seconds, const Orvex::String& album, int64_t mediaType, KPActionContext&);

    KPTask_ChooseMedia();

    int64_t choosePhotoSource() const { return m_choosePhotoSource; }
    void setChoosePhotoSource(int64_t value) { setField<&KPTask_ChooseMedia::m_choosePhotoSource>(value); }
    const Orvex::String& choosePhotoSourceVariable() const { return m_choosePhotoSourceVariable; }
    void setChoosePhotoSourceVariable(Orvex::String value) { setField<&KPTask_ChooseMedia::m_choosePhotoSourceVariable>(std::move(value)); }
    const Orvex::String& album() const { return m_album; }
    void setAlbum(Orvex::String value) { setField<&KPTask_ChooseMedia::m_album>(std::move(value)); }
    int64_t photosLimit() const { return m_photosLimit; }
    void setPhotosLimit(int64_t value) { setField<&KPTask_ChooseMedia::m_photosLimit>(value); }
    int64_t imageStoreType() const { return m_imageStoreType; }
    void setImageStoreType(int64_t value) { setField<&KPTask_ChooseMedia::m_imageStoreType>(value); }

    // Whether the camera can take a picture here.
    static bool isCameraAvailable() { return KPCameraPickerController::isCameraAvailable(); }

    // 0 photos, 1 videos.
    virtual int64_t mediaType() const { return 0; }
    // Whether the gallery opens in compose mode (a tap edits).
    virtual bool composeMode() const { return false; }
    // The screen of the run, while it is shown (main thread).
    Orvex::RefPtr<KPPhotoPickerController> photoPicker() const { return m_photoPicker; }
    Orvex::RefPtr<KPImageGalleryController> gallery() const { return m_gallery; }
    Orvex::RefPtr<KPCameraPickerController> cameraPicker() const { return m_cameraPicker; }
    // The source, unless the source variable holds a number of the table.
    int64_t smartChooseMediaSource();

    // A rule of the library sources: whether to take the asset, given what was taken so far.
    using SelectionRule = std::function<bool(const Orvex::PhotoAsset&, const Orvex::Array& accepted)>;
    // The rule and the order of the fetch by creation date of a library source (3, 4, 5, 8, 9, 10).
    std::optional<std::pair<SelectionRule, bool>> selectionRule(int64_t source);
    // The accepted photos of the album, visited from the end of the fetch (newest first when ascending).
    virtual Orvex::RefPtr<Orvex::Array> useMediaFromAssetCollection(const Orvex::PhotoCollection&, const SelectionRule&, bool ascending);
    // The display name of a source value in this task's table.
    virtual Orvex::String sourceName(int64_t source) const { return chooseMediaSourceName(Orvex::Value(source)); }
    virtual const KPOptionTable& sourceTable() const { return chooseMediaSourceTable(); }
    // Whether a source needs no screen: the library rules and the clipboard.
    static bool isBackgroundWorkflowCompatible(int64_t source);
    // The sources (and their names) the editor offers in a workflow of that type: in background, Siri
    // and location workflows only those that need no screen, in table order; elsewhere all.
    Orvex::RefPtr<Orvex::Array> chooseMediaSources(int64_t tasksType) const;
    Orvex::RefPtr<Orvex::Array> chooseMediaSourceNames(int64_t tasksType) const;

    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    void setValueForOutVariable(const Orvex::Value&) override;
    Orvex::String mandatoryMessage() const override;
    // "Getting %@" with the stored source's name: the library rules' progress.
    Orvex::String progressTitle() const;
    Orvex::String taskFunctionName() const override;
    Orvex::String decorationAppUID() const override;
    Orvex::String descriptionMarkup() const override;
    bool hasValue(const Orvex::Value&) const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;
    void photoPickerCancelled(KPPhotoPickerController&) override;
    void imageGalleryControllerDidFinishImageChoosing(KPImageGalleryController&, const Orvex::RefPtr<Orvex::Array>&) override;
    void imageGalleryControllerCancelled(KPImageGalleryController&) override;
    // The picture becomes a holder of the task's format with the capture's metadata and, when the
    // location manager has a recent fix, its position.
    void cameraPickerFinished(KPCameraPickerController&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::RefPtr<Orvex::Dictionary>& metadata) override;
    void cameraPickerCancelled(KPCameraPickerController&) override;

    // The album field opens the album chooser; edited in a background, Siri or location workflow the
    // source choice offers only the sources that need no screen.
    void obtainPropertyDescriptors() override;

protected:
    // Shows the picker (source 0), the camera (1 rear, 2 front) or the gallery (7) and waits for its answer.
    KPTaskResult useScreen(int64_t source, KPRuntimeActionContext&, const Orvex::Value& parent);
    // Sets the result, stores the output when there is one and ends the wait for the screen.
    void screenAnswered(KPTaskResult, const Orvex::Value& output);
    // The assets of the task's media type that the rule accepts, in the order visited.
    std::vector<Orvex::RefPtr<Orvex::PhotoAsset>> acceptedAssets(const Orvex::PhotoCollection&, const SelectionRule&, bool ascending);
    // The description's opening for a source.
    virtual Orvex::String sourceFragment(int64_t source) const;
    // The source of the run under way, else the stored one.
    int64_t decoratedSource() const { return m_runSource >= 0 ? m_runSource : m_choosePhotoSource; }

private:
    // Whether the camera sources open the camera. The camera screen takes still pictures and nothing
    // here records video, so a video task keeps the picker for them.
    bool takesPictures() const { return mediaType() == 0 && isCameraAvailable(); }
    void useLibrary(int64_t source, KPRuntimeActionContext&);
    void useClipboard(KPRuntimeActionContext&);
    void finishWith(const Orvex::RefPtr<Orvex::Array>&, KPRuntimeActionContext&);

    int64_t m_choosePhotoSource { 0 };
    Orvex::String m_choosePhotoSourceVariable;
    Orvex::String m_album;
    int64_t m_photosLimit { 5 };
    int64_t m_imageStoreType { -1 };
    // The run's New Photos state: the album's stored date when it began, the newest photo taken.
    double m_newMediaDateAtStart { 0 };
    std::optional<double> m_newestAcceptedDate;
    int64_t m_runSource { -1 };
    Orvex::Presenter::Done m_screenDone;
    Orvex::RefPtr<KPPhotoPickerController> m_photoPicker;
    Orvex::RefPtr<KPImageGalleryController> m_gallery;
    Orvex::RefPtr<KPCameraPickerController> m_cameraPicker;
};
