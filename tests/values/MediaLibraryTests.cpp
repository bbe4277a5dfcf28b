/*
 * Builds small music folders on disk and checks what the media library and its queries make of
 * them. fillLibrary writes a fixed set of tagged files and a playlist, and the first two tests
 * compare indexed tags, IDs, groupings and predicate results with that set, so changing a file or
 * tag there shifts the expected lists in both. titlesOf turns item lists into ordered text lists
 * for these comparisons. The last test starts from an empty folder and changes it under a single
 * query.
 */
#include "fs/FileSystem.h"
#include "media/MediaQuery.h"
#include "support/TestSupport.h"
#include "values/AudioFileFixtures.h"
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace Orvex;

namespace {

namespace fs = std::filesystem;
using MediaTest::AudioFileWriter;
using MediaTest::MusicFolder;

// Two albums of one artist (one from MP3s, one from FLACs), a compilation, a podcast episode, an
// audiobook and a playlist.
void fillLibrary(MusicFolder& music)
{
    using W = AudioFileWriter;
    auto cover = W::tinyJPEG(600, 400);
    music.write("Nora Lind/Northern Lights/01 Aurora.mp3",
        W::mp3({ { "TIT2", "Aurora" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TCON", "Folk" },
                   { "TCOM", "Nora Lind" }, { "TRCK", "1/2" }, { "TDRC", "2019-04-12" } },
            cover));
    music.write("Nora Lind/Northern Lights/02 Fjord.mp3",
        W::mp3({ { "TIT2", "Fjord" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TCON", "Folk" },
            { "TRCK", "2/2" } }));
    music.write("Nora Lind/Tides/01 Ebb.flac",
        W::flac({ { "TITLE", "Ebb" }, { "ARTIST", "Nora Lind" }, { "ALBUM", "Tides" }, { "GENRE", "Folk" },
                    { "TRACKNUMBER", "1" }, { "COMPOSER", "Jan Berg" }, { "DATE", "2021" } },
            cover));
    music.write("Nora Lind/Tides/02 Flow.flac",
        W::flac({ { "TITLE", "Flow" }, { "ARTIST", "Nora Lind" }, { "ALBUM", "Tides" }, { "GENRE", "Folk" },
            { "TRACKNUMBER", "2" } }));
    // ARTIST and ALBUMARTIST differ here, which lets the artists query show that it groups by the
    // first: it expects The Beams and no Various Artists.
    music.write("Various/Summer Hits/01 Sunny.flac",
        W::flac({ { "TITLE", "Sunny" }, { "ARTIST", "The Beams" }, { "ALBUM", "Summer Hits" },
            { "ALBUMARTIST", "Various Artists" }, { "GENRE", "Pop" }, { "COMPILATION", "1" },
            { "TRACKNUMBER", "1" } }));
    music.write("Podcasts/Tech Talk/Episode 12.mp3",
        W::mp3({ { "TIT2", "Episode 12: Batteries" }, { "TPE1", "Tech Talk" }, { "TALB", "Tech Talk" },
            { "TCON", "Podcast" } }));
    music.write("Books/Long Story.flac",
        W::flac({ { "TITLE", "Long Story, Part 1" }, { "ARTIST", "A. Writer" }, { "GENRE", "Audiobook" } }));
    // With no tags, this file falls into the empty group of the album, artist and genre queries,
    // which sorts last.
    music.write("Unknown/untitled.flac", W::flac({}));
    // Nine bytes of plain text under an audio extension: the scan has to leave the file out, so
    // nine audio paths give eight items.
    music.write("Broken/not-audio.mp3", { 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o' });
    // The entries are relative to the folder that holds the playlist. One line ends in a carriage
    // return and line feed, and the last names a file that does not exist; the expected list is
    // still Fjord and Sunny, so the ending is stripped and the missing entry dropped.
    music.writeText("Road Trip.m3u8",
        "#EXTM3U\n#PLAYLIST:Road Trip\n#EXTINF:3,Nora Lind - Fjord\nNora Lind/Northern Lights/02 Fjord.mp3\n"
        "Various/Summer Hits/01 Sunny.flac\r\nmissing/file.mp3\n");
}

// Keeps the order of the items, so comparing the result with a Titles list checks sorting as well
// as content.
std::vector<std::string> titlesOf(const std::vector<RefPtr<MediaItem>>& items)
{
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item->title().utf8());
    return titles;
}

using Titles = std::vector<std::string>;

} // namespace

TEST(MediaLibrary, IndexesTheTagsOfAudioFiles)
{
    MusicFolder music;
    fillLibrary(music);
    auto contents = music.library()->contents();
    ASSERT_EQ(contents.items.size(), 8u);
    // Looking items up by title keeps the checks independent of the scan order; it works because
    // the eight titles differ. at() throws for a title that was not indexed, which ends the test
    // at once.
    std::map<std::string, RefPtr<MediaItem>> byTitle;
    for (const auto& item : contents.items)
        byTitle[item->title().utf8()] = item;

    auto aurora = byTitle.at("Aurora");
    EXPECT_EQ(aurora->artist(), "Nora Lind");
    EXPECT_EQ(aurora->albumTitle(), "Northern Lights");
    EXPECT_EQ(aurora->genre(), "Folk");
    EXPECT_EQ(aurora->composer(), "Nora Lind");
    // The TRCK tag is 1/2, and only the part before the slash is the track number.
    EXPECT_EQ(aurora->albumTrackNumber(), 1);
    EXPECT_EQ(aurora->mediaType(), uint32_t(MediaType::Music));
    EXPECT_GT(aurora->playbackDuration(), 0.3);
    ASSERT_TRUE(aurora->artwork());
    EXPECT_EQ(aurora->artwork()->bounds().size, (Size { 600, 400 }));
    // 1555027200 is 17998 days of 86400 seconds, which is midnight UTC on the day in the TDRC tag,
    // so a date without a time must be read as UTC and not as local time.
    EXPECT_EQ(Value(aurora).valueForKey("releaseDate"), Value(Date::fromUnixTime(1555027200)));
    EXPECT_EQ(Value(aurora).className(), "MPMediaItem");

    auto ebb = byTitle.at("Ebb");
    EXPECT_EQ(ebb->composer(), "Jan Berg");
    ASSERT_TRUE(ebb->artwork());
    EXPECT_EQ(ebb->artwork()->bounds().size, (Size { 600, 400 }));
    EXPECT_DOUBLE_EQ(ebb->playbackDuration(), 1.0);
    // The artist ID must agree between an MP3 and a FLAC, so it cannot depend on the file or its
    // format; the two albums still get different IDs.
    EXPECT_EQ(ebb->artistPersistentID(), aurora->artistPersistentID());
    EXPECT_NE(ebb->albumPersistentID(), aurora->albumPersistentID());

    EXPECT_TRUE(byTitle.at("Sunny")->isCompilation());
    EXPECT_EQ(byTitle.at("Episode 12: Batteries")->mediaType(), uint32_t(MediaType::Podcast));
    EXPECT_EQ(byTitle.at("Episode 12: Batteries")->podcastTitle(), "Tech Talk");
    EXPECT_EQ(byTitle.at("Long Story, Part 1")->mediaType(), uint32_t(MediaType::AudioBook));
    // Without tags the file's name is the title.
    EXPECT_TRUE(byTitle.count("untitled"));

    ASSERT_EQ(contents.playlists.size(), 1u);
    EXPECT_EQ(contents.playlists[0]->name(), "Road Trip");
    EXPECT_EQ(titlesOf(contents.playlists[0]->itemList()), (Titles { "Fjord", "Sunny" }));

    // Persistent IDs stay across scans and libraries over the same folder.
    auto again = MediaLibrary::create(String(music.root.string()))->contents();
    // Items are paired by index, so both scans must list them in the same order.
    for (size_t i = 0; i < again.items.size(); ++i) {
        EXPECT_EQ(again.items[i]->persistentID(), contents.items[i]->persistentID());
        EXPECT_GT(again.items[i]->persistentID(), 0u);
        // Below 2^63 an ID fits a signed 64-bit integer without turning negative, which matters to
        // the predicates in the next test that cast it to int64_t.
        EXPECT_LT(again.items[i]->persistentID(), uint64_t(1) << 63);
    }
    EXPECT_EQ(again.playlists[0]->playlistPersistentID(), contents.playlists[0]->playlistPersistentID());

    // A missing folder is an empty library.
    auto none = MediaLibrary::create(String((music.root / "nothing").string()))->contents();
    EXPECT_TRUE(none.items.empty() && none.playlists.empty());
}

TEST(MediaLibrary, AnswersQueriesOfEachKindWithTheirGroupings)
{
    MusicFolder music;
    fillLibrary(music);
    auto library = music.library();
    auto collectionTitles = [](const RefPtr<MediaQuery>& query, MediaGrouping grouping) {
        Titles titles;
        for (const auto& collection : query->collectionList())
            titles.push_back(collection->representativeItem()->textForGrouping(grouping).utf8());
        return titles;
    };

    auto albums = MediaQuery::albumsQuery(library);
    EXPECT_EQ(albums->groupingType(), MediaGrouping::Album);
    EXPECT_EQ(
        collectionTitles(albums, MediaGrouping::Album), (Titles { "Northern Lights", "Summer Hits", "Tides", "" }));
    // Items come out album by album: two from Northern Lights, one from Summer Hits, two from
    // Tides, then the file without an album. The audiobook has no album either, but it is not
    // music and stays out, as does the podcast.
    EXPECT_EQ(titlesOf(albums->itemList()), (Titles { "Aurora", "Fjord", "Sunny", "Ebb", "Flow", "untitled" }));
    auto firstAlbum = albums->collectionList()[0];
    EXPECT_EQ(firstAlbum->persistentID(), firstAlbum->representativeItem()->albumPersistentID());
    EXPECT_EQ(firstAlbum->count(), 2);

    EXPECT_EQ(collectionTitles(MediaQuery::artistsQuery(library), MediaGrouping::Artist),
        (Titles { "Nora Lind", "The Beams", "" }));
    EXPECT_EQ(titlesOf(MediaQuery::songsQuery(library)->itemList()),
        (Titles { "Aurora", "Ebb", "Fjord", "Flow", "Sunny", "untitled" }));
    EXPECT_EQ(titlesOf(MediaQuery::podcastsQuery(library)->itemList()), (Titles { "Episode 12: Batteries" }));
    EXPECT_EQ(
        collectionTitles(MediaQuery::podcastsQuery(library), MediaGrouping::PodcastTitle), (Titles { "Tech Talk" }));
    EXPECT_EQ(titlesOf(MediaQuery::audiobooksQuery(library)->itemList()), (Titles { "Long Story, Part 1" }));
    EXPECT_EQ(titlesOf(MediaQuery::compilationsQuery(library)->itemList()), (Titles { "Sunny" }));
    EXPECT_EQ(collectionTitles(MediaQuery::composersQuery(library), MediaGrouping::Composer).front(), "Jan Berg");
    EXPECT_EQ(collectionTitles(MediaQuery::genresQuery(library), MediaGrouping::Genre), (Titles { "Folk", "Pop", "" }));

    auto playlists = MediaQuery::playlistsQuery(library)->collectionList();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists[0]->valueForProperty("name"), Value("Road Trip"));
    EXPECT_EQ(Value(playlists[0]).className(), "MPMediaPlaylist");

    // Predicates: equal and contains on texts, persistent IDs, playlist names.
    using Comparison = MediaPropertyPredicate::Comparison;
    auto songs = MediaQuery::songsQuery(library);
    // Contains ignores case: nora finds Nora Lind, which drops Sunny and untitled from the six
    // songs.
    songs->addFilterPredicate({ "artist", Value("nora"), Comparison::Contains });
    EXPECT_EQ(titlesOf(songs->itemList()), (Titles { "Aurora", "Ebb", "Fjord", "Flow" }));
    // Predicates add up, and a query that has already been read must still apply a new one: of the
    // four songs left, two are on Tides.
    songs->addFilterPredicate({ "albumTitle", Value("Tides"), Comparison::EqualTo });
    EXPECT_EQ(titlesOf(songs->itemList()), (Titles { "Ebb", "Flow" }));
    auto exact = MediaQuery::songsQuery(library);
    // EqualTo, unlike Contains, respects case, so tides does not match Tides.
    exact->addFilterPredicate({ "albumTitle", Value("tides"), Comparison::EqualTo });
    EXPECT_TRUE(exact->itemList().empty());

    auto byID = MediaQuery::create(library);
    auto fjord = MediaQuery::songsQuery(library)->itemList().at(2);
    ASSERT_EQ(fjord->title(), "Fjord");
    byID->addFilterPredicate(
        { "persistentID", Value(static_cast<int64_t>(fjord->persistentID())), Comparison::EqualTo });
    EXPECT_EQ(titlesOf(byID->itemList()), (Titles { "Fjord" }));
    auto byAlbumID = MediaQuery::create(library);
    byAlbumID->addFilterPredicate(
        { "albumPersistentID", Value(static_cast<int64_t>(fjord->albumPersistentID())), Comparison::EqualTo });
    byAlbumID->setGroupingType(MediaGrouping::Album);
    ASSERT_EQ(byAlbumID->collectionList().size(), 1u);
    EXPECT_EQ(byAlbumID->collectionList()[0]->count(), 2);

    auto namedPlaylist = MediaQuery::playlistsQuery(library);
    namedPlaylist->addFilterPredicate({ "name", Value("trip"), Comparison::Contains });
    EXPECT_EQ(namedPlaylist->collectionList().size(), 1u);
    // On a playlists query, name selects playlists while title filters the items inside them: Road
    // Trip stays, but its list shrinks from Fjord and Sunny to Sunny.
    namedPlaylist->addFilterPredicate({ "title", Value("Sunny"), Comparison::EqualTo });
    ASSERT_EQ(namedPlaylist->collectionList().size(), 1u);
    EXPECT_EQ(titlesOf(namedPlaylist->collectionList()[0]->itemList()), (Titles { "Sunny" }));
    auto otherPlaylist = MediaQuery::playlistsQuery(library);
    otherPlaylist->addFilterPredicate({ "name", Value("Workout"), Comparison::EqualTo });
    EXPECT_TRUE(otherPlaylist->collectionList().empty());

    // Key-value reading as workflow expressions do it.
    Value query(MediaQuery::albumsQuery(library));
    EXPECT_EQ(query.className(), "MPMediaQuery");
    Value collections = query.valueForKey("collections");
    ASSERT_TRUE(collections.isArray());
    EXPECT_EQ(collections.asArray()->count(), 4u);
    EXPECT_EQ(collections.asArray()->at(0).valueForKeyPath("representativeItem.albumTitle"), Value("Northern Lights"));
    EXPECT_EQ(query.valueForKey("items").asArray()->count(), 6u);
}

TEST(MediaLibrary, SeesFilesChangeBetweenQueries)
{
    MusicFolder music;
    // The query is created once, while the folder is empty, and kept through the changes below.
    // Each itemList call must reflect the files as they are at that moment, so a result held from
    // an earlier call would fail here.
    auto query = MediaQuery::songsQuery(music.library());
    EXPECT_TRUE(query->itemList().empty());
    music.write("a.flac", AudioFileWriter::flac({ { "TITLE", "First" } }));
    EXPECT_EQ(titlesOf(query->itemList()), (Titles { "First" }));
    // The path stays the same and only the tag differs, so noticing added or removed paths would
    // not be enough.
    music.write("a.flac", AudioFileWriter::flac({ { "TITLE", "Renamed" } }));
    EXPECT_EQ(titlesOf(query->itemList()), (Titles { "Renamed" }));
    fs::remove(music.root / "a.flac");
    EXPECT_TRUE(query->itemList().empty());
}
