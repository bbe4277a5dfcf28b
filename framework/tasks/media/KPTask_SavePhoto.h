#pragma once

#include "tasks/KPOptionTable.h"
#include "tasks/media/KPTask_SaveMedia.h"

namespace Orvex {
class Data;
class Dictionary;
class Image;
} // namespace Orvex

inline constexpr const char* TASK_PROP_SAVE_PHOTO_AS = "saveImageAs";
inline constexpr const char* TASK_PROP_SAVE_PHOTO_FILE_NAME = "fileName";

// Save Photos: each input image into the photo library, in order, and into the album when one is named
// (made when missing). JPEG and HEIF carry the image's metadata, depth and matte; a JPEG also carries
// "fileName" as its IPTC object name; PNG carries none; a GIF keeps its own bytes. The image formats
// (0 "Default", 1 "JPEG", 2 "PNG", 3 "HEIF") are offered by Save Files too.
class KPTask_SavePhoto final : public KPTask_SaveMedia {
    ORVEX_OBJECT(KPTask_SavePhoto, KPTask_SaveMedia)
public:
    KP_OPTION_TABLE(saveImageAsTable, saveImageAsValues, saveImageAsNames, saveImageAsNamesMap, saveImageAsName)

    KPTask_SavePhoto() = default;

    int64_t saveImageAs() const { return m_saveImageAs; }
    void setSaveImageAs(int64_t value) { setField<&KPTask_SavePhoto::m_saveImageAs>(value); }
    const Orvex::String& fileName() const { return m_fileName; }
    void setFileName(Orvex::String value) { setField<&KPTask_SavePhoto::m_fileName>(std::move(value)); }

    // The bytes saved for one value: null, with the reason, when it gives no image.
    Orvex::RefPtr<Orvex::Data> encodedPhoto(const Orvex::Value&, Orvex::String* error);
    // The metadata with the IPTC object name set from the expanded "fileName"; unchanged without one.
    Orvex::RefPtr<Orvex::Dictionary> addFileName(const Orvex::RefPtr<Orvex::Dictionary>& metadata);

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;

private:
    int64_t m_saveImageAs { 0 };
    Orvex::String m_fileName;
};
