#pragma once

#include "engine/KPTask.h"
#include "photos/PhotoLibrary.h"
#include "tasks/media/KPAlbumChooser.h"
#include <optional>

// What Save Photos and Save Videos share: the album to add the saved items to, and whether to make it
// when the library has none of that title. No album puts the items in the library only.
class KPTask_SaveMedia : public KPTask, public KPAlbumChooser {
    ORVEX_OBJECT(KPTask_SaveMedia, KPTask)
public:
    KPTask_SaveMedia() = default;

    const Orvex::String& album() const { return m_album; }
    void setAlbum(Orvex::String value) { setField<&KPTask_SaveMedia::m_album>(std::move(value)); }
    bool createAlbum() const { return m_createAlbum; }
    void setCreateAlbum(bool value) { setField<&KPTask_SaveMedia::m_createAlbum>(value); }

    void initializeNewTask(int64_t tasksType) override;
    Orvex::RefPtr<Orvex::Set> accessRequired() const override;
    std::vector<Orvex::String> utis() const override { return imageUTIs(); }
    Orvex::String descriptionMarkup() const override;

    // The album field opens the album chooser.
    void obtainPropertyDescriptors() override;

protected:
    // Items are saved into regular albums only.
    Albums offeredAlbums() const override { return Albums::Regular; }
    // "photo" or "video", for the description.
    virtual const char* mediaNoun() const { return "photo"; }
    // The regular album of exactly this title; made when there is none and `create` is set. None for an
    // empty title, or when it could not be made (the reason in `error`).
    static std::optional<Orvex::PhotoCollection> albumForTitle(const Orvex::String& title, bool create, Orvex::String* error);
    // Access to the library, waited for; a refusal fails the run with the no-access message.
    bool accessGranted(KPRuntimeActionContext&);

private:
    Orvex::String m_album;
    // A stored task without the key does not make albums; a new one does.
    bool m_createAlbum { false };
};
