#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Media Query: builds a query over the music library (a query type and text filters on title, album,
// artist, album artist, genre and composer) and hands it on as a `KPMediaQuery`, unresolved: Play Media
// Items or a viewer runs it later. Needs no screen and no library access of its own.
class KPTask_MediaQuery final : public KPTask {
    ORVEX_OBJECT(KPTask_MediaQuery, KPTask)
public:
    KP_OPTION_TABLE(mediaQueryTypeTable, mediaQueryTypeValues, mediaQueryTypeNames, mediaQueryTypeNamesMap, mediaQueryTypeName)

    int64_t mediaQueryType() const { return m_mediaQueryType; }
    void setMediaQueryType(int64_t value) { setField<&KPTask_MediaQuery::m_mediaQueryType>(value); }
    const Orvex::String& mediaQueryTypeVariable() const { return m_mediaQueryTypeVariable; }
    void setMediaQueryTypeVariable(Orvex::String value) { setField<&KPTask_MediaQuery::m_mediaQueryTypeVariable>(std::move(value)); }
    const Orvex::String& mediaTitle() const { return m_mediaTitle; }
    void setMediaTitle(Orvex::String value) { setField<&KPTask_MediaQuery::m_mediaTitle>(std::move(value)); }
    const Orvex::String& albumTitle() const { return m_albumTitle; }
    void setAlbumTitle(Orvex::String value) { setField<&KPTask_MediaQuery::m_albumTitle>(std::move(value)); }
    const Orvex::String& artist() const { return m_artist; }
    void setArtist(Orvex::String value) { setField<&KPTask_MediaQuery::m_artist>(std::move(value)); }
    const Orvex::String& albumArtist() const { return m_albumArtist; }
    void setAlbumArtist(Orvex::String value) { setField<&KPTask_MediaQuery::m_albumArtist>(std::move(value)); }
    const Orvex::String& genre() const { return m_genre; }
    void setGenre(Orvex::String value) { setField<&KPTask_MediaQuery::m_genre>(std::move(value)); }
    const Orvex::String& composer() const { return m_composer; }
    void setComposer(Orvex::String value) { setField<&KPTask_MediaQuery::m_composer>(std::move(value)); }
    bool exactMatch() const { return m_exactMatch; }
    void setExactMatch(bool value) { setField<&KPTask_MediaQuery::m_exactMatch>(value); }

    // The stored type, or the override variable's whole number when it names a type of the table.
    int64_t smartMediaQueryType() const;

    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    bool takesInput() const override;
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    Orvex::String decorationAppUID() const override { return "apple-music"; }
    Orvex::String descriptionMarkup() const override;

private:
    int64_t m_mediaQueryType { 0 };
    Orvex::String m_mediaQueryTypeVariable;
    Orvex::String m_mediaTitle;
    Orvex::String m_albumTitle;
    Orvex::String m_artist;
    Orvex::String m_albumArtist;
    Orvex::String m_genre;
    Orvex::String m_composer;
    bool m_exactMatch { false };
};
