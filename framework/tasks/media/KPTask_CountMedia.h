#pragma once

#include "engine/KPTask.h"
#include "tasks/media/KPAlbumChooser.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

inline constexpr const char* TASK_PROP_COUNT_NEW_MEDIA_SOURCE = "mediaSource";
inline constexpr const char* TASK_PROP_COUNT_NEW_MEDIA_SOURCE_VARIABLE = "mediaSourceVariable";
inline constexpr const char* TASK_PROP_COUNT_NEW_MEDIA_ALBUM = "album";

// Count Media: how many photos of an album were taken today (4), are new since Choose Photos last took
// the new ones of that album (5), or how many images lie on the clipboard (6). The photo and video
// forms below say which media they count.
class KPTask_CountMedia : public KPTask, public KPAlbumChooser {
    ORVEX_OBJECT(KPTask_CountMedia, KPTask)
public:
    KPTask_CountMedia();

    int64_t mediaSource() const { return m_mediaSource; }
    void setMediaSource(int64_t value) { setField<&KPTask_CountMedia::m_mediaSource>(value); }
    const Orvex::String& mediaSourceVariable() const { return m_mediaSourceVariable; }
    void setMediaSourceVariable(Orvex::String value) { setField<&KPTask_CountMedia::m_mediaSourceVariable>(std::move(value)); }
    const Orvex::String& album() const { return m_album; }
    void setAlbum(Orvex::String value) { setField<&KPTask_CountMedia::m_album>(std::move(value)); }

    // The photo library's media type counted (1 images, 2 videos) and the kind of the new-media dates
    // (0 photos, 1 videos).
    virtual int64_t assetMediaType() const { return 1; }
    virtual int64_t mediaType() const { return 0; }
    // The sources this class counts, with their names.
    virtual Orvex::RefPtr<Orvex::Array> mediaSources() const;
    virtual Orvex::RefPtr<Orvex::Dictionary> mediaSourceNamesMap() const;
    bool isSupportedMediaSource(int64_t) const;
    // The source, unless the source variable holds a number from 0 to 6.
    int64_t smartMediaSource();

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;

    // The album field opens the album chooser.
    void obtainPropertyDescriptors() override;

private:
    // The images on the general clipboard: items holding any image type.
    static int64_t clipboardImageCount();
    std::optional<int64_t> countLibraryItems(int64_t source, KPRuntimeActionContext&);

    int64_t m_mediaSource { 5 };
    Orvex::String m_mediaSourceVariable;
    Orvex::String m_album;
};
