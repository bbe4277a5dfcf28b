#pragma once

#include "tasks/media/KPTask_ChooseMedia.h"

// Choose Video: the sources of Choose Photos for videos (no gallery, 7), giving file links to copies of
// the videos in the run's temporary folder. The copies are made on the run's thread after the screen
// has answered; a video whose bytes cannot be read or written is left out and reported. The camera
// sources (Video, Selfie) open the picker: the camera screen takes still pictures and nothing here
// records video.
class KPTask_ChooseVideo final : public KPTask_ChooseMedia {
    ORVEX_OBJECT(KPTask_ChooseVideo, KPTask_ChooseMedia)
public:
    KP_OPTION_TABLE(chooseMediaSourceTable, chooseMediaSources, chooseMediaSourceNames, chooseMediaSourceNamesMap, chooseMediaSourceName)
    static size_t chooseMediaSourceCount() { return chooseMediaSourceTable().count(); }
    using KPTask_ChooseMedia::chooseMediaSourceNames;
    using KPTask_ChooseMedia::chooseMediaSources;

    int64_t mediaType() const override { return 1; }
    Orvex::String sourceName(int64_t source) const override { return chooseMediaSourceName(Orvex::Value(source)); }
    const KPOptionTable& sourceTable() const override { return chooseMediaSourceTable(); }
    void initializeNewTask(int64_t tasksType) override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool hasValue(const Orvex::Value&) const override;
    Orvex::String decorationAppUID() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::RefPtr<Orvex::Array> useMediaFromAssetCollection(const Orvex::PhotoCollection&, const SelectionRule&, bool ascending) override;
    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;

protected:
    Orvex::String sourceFragment(int64_t source) const override;

private:
    // File links to copies of the videos; those that cannot be copied are logged and left out.
    Orvex::RefPtr<Orvex::Array> copyVideos(const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&);

    std::optional<std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>> m_pickedVideos;
};
