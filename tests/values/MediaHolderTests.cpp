/*
 * Checks the holders and queries that carry media items and collections as values: how they list,
 * filter, title, store and fetch. MusicHome writes tagged files into a fresh folder and points
 * ORVEX_HOME at it, so the default library has known contents. A holder made from an item or
 * collection keeps that object, while one made from an identity looks it up in the library when
 * its value is read, so those tests create a MusicHome first. Titles and descriptions that need no
 * library are checked on items built in memory.
 */
#include "engine/KPActionContext.h"
#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "media/MediaQuery.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "utilities/DateTestSupport.h"
#include "utilities/KPMediaItemCollectionValueHolder.h"
#include "utilities/KPMediaItemValueHolder.h"
#include "utilities/KPMediaQuery.h"
#include "utilities/MPMediaItemExtended.h"
#include "values/AudioFileFixtures.h"
#include "values/ValueTestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;
using MediaTest::AudioFileWriter;

namespace {

using Texts = std::vector<std::string>;

// A music folder that is the default library of a fresh data root: two albums of one artist, a
// compilation, a podcast, an audiobook, a file without tags and a playlist.
struct MusicHome {
    // Must stay before the environment: members are initialised in this order, and the environment
    // takes its path from this folder. They are destroyed in reverse, so the folder outlives the
    // variable that names it.
    MediaTest::MusicFolder music;
    DateTestSupport::ScopedEnvironment environment { { "ORVEX_HOME", music.home().c_str() } };

    MusicHome()
    {
        using W = AudioFileWriter;
        music.write("Nora Lind/Northern Lights/01 Aurora.mp3",
            W::mp3({ { "TIT2", "Aurora" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TCON", "Folk" },
                { "TCOM", "Nora Lind" }, { "TRCK", "1" } }));
        music.write("Nora Lind/Northern Lights/02 Fjord.mp3",
            W::mp3({ { "TIT2", "Fjord" }, { "TPE1", "Nora Lind" }, { "TALB", "Northern Lights" }, { "TCON", "Folk" },
                { "TRCK", "2" } }));
        music.write("Nora Lind/Tides/01 Ebb.flac",
            W::flac({ { "TITLE", "Ebb" }, { "ARTIST", "Nora Lind" }, { "ALBUM", "Tides" }, { "GENRE", "Folk" },
                { "COMPOSER", "Jan Berg" } }));
        music.write("Various/Summer Hits/01 Sunny.flac",
            W::flac({ { "TITLE", "Sunny" }, { "ARTIST", "The Beams" }, { "ALBUM", "Summer Hits" },
                { "ALBUMARTIST", "Various Artists" }, { "GENRE", "Pop" }, { "COMPILATION", "1" } }));
        music.write("Podcasts/Tech Talk/Episode 12.mp3",
            W::mp3({ { "TIT2", "Episode 12: Batteries" }, { "TPE1", "Tech Talk" }, { "TALB", "Tech Talk" },
                { "TCON", "Podcast" } }));
        music.write("Books/Long Story.flac",
            W::flac({ { "TITLE", "Long Story, Part 1" }, { "ARTIST", "A. Writer" }, { "GENRE", "Audiobook" } }));
        // With no tags to read, the title comes from the file name. The item is listed as
        // "untitled", under an album, artist and genre whose title is empty.
        music.write("Unknown/untitled.flac", W::flac({}));
        // The entries are paths relative to the music folder. Their order matters: Fjord comes
        // first, and the playlist's items and its fallback title below depend on that.
        music.writeText("Road Trip.m3u8",
            "#EXTM3U\n#PLAYLIST:Road Trip\nNora Lind/Northern Lights/02 Fjord.mp3\n"
            "Various/Summer Hits/01 Sunny.flac\n");
    }

    RefPtr<MediaItem> item(const char* title)
    {
        // Returns the first item whose title matches exactly. A miss is recorded as a failure but
        // does not stop the test, so the caller still receives the null.
        for (const auto& item : MediaLibrary::defaultLibrary()->contents().items) {
            if (item->title() == title)
                return item;
        }
        ADD_FAILURE() << "no item " << title;
        return nullptr;
    }
};

Texts texts(const Array& array)
{
    Texts result;
    // An element that is not a string appears as its class name in angle brackets, so a wrong type
    // shows up in the failed comparison instead of breaking the helper.
    for (const auto& element : array)
        result.push_back(element.isString() ? element.string().utf8() : "<" + element.className().utf8() + ">");
    return result;
}

Texts itemTitles(const Array& holders)
{
    Texts result;
    for (const auto& element : holders) {
        // The cast gives null for any other type; that and a holder without an item both become a
        // marker text that no title in these tests matches.
        auto* holder = element.as<KPMediaItemValueHolder>();
        result.push_back(holder && holder->mediaItem() ? holder->mediaItem()->title().utf8() : "<not a holder>");
    }
    return result;
}

RefPtr<KPMediaQuery> query(
    int64_t type, std::initializer_list<std::pair<const char*, const char*>> filter = {}, bool exactMatch = true)
{
    auto made = make<KPMediaQuery>();
    made->setMediaQueryType(type);
    made->setExactMatch(exactMatch);
    // With no entries the filter stays unset instead of becoming an empty dictionary. The stored
    // form depends on this: a query made without a filter writes no "filter" key.
    if (filter.size()) {
        auto entries = Dictionary::create();
        for (const auto& [key, value] : filter)
            entries->set(key, value);
        made->setFilter(entries);
    }
    return made;
}

RefPtr<MediaItem> itemWith(const char* title, const char* album, const char* artist, const char* genre = nullptr)
{
    MediaItem::Fields fields;
    fields.persistentID = MediaItem::persistentIDFor("test", String(title ? title : "") + album + artist);
    // A null argument becomes a null String, not an empty one, so that titles can tell a missing
    // part from an empty one.
    fields.title = title ? String(title) : String();
    fields.albumTitle = album ? String(album) : String();
    fields.artist = artist ? String(artist) : String();
    fields.genre = genre ? String(genre) : String();
    return MediaItem::create(std::move(fields));
}

} // namespace

TEST(MediaQueryValue, ListsAndFiltersByType)
{
    MusicHome home;
    struct Case {
        int64_t type;
        std::initializer_list<std::pair<const char*, const char*>> filter;
        bool exactMatch;
        Texts collectionTitles;
        Texts items;
    };
    // The rows show what the types list: 0 albums, 1 artists, 2 songs, 3 playlists, 7 composers
    // and 8 genres. Collections are sorted by title with the untitled one last, and items follow
    // the order of their collections, so Sunny comes before Ebb by album but after it by artist.
    // An inexact filter matches part of a text without regard to case: "nora" finds "Nora Lind",
    // but finds nothing when the match must be exact.
    const Case cases[] = {
        { 0, {}, true, { "Northern Lights", "Summer Hits", "Tides", "" },
            { "Aurora", "Fjord", "Sunny", "Ebb", "untitled" } },
        { 0, { { "artist", "nora" } }, false, { "Northern Lights", "Tides" }, { "Aurora", "Fjord", "Ebb" } },
        { 0, { { "artist", "nora" } }, true, {}, {} },
        // Every entry must hold.
        { 0, { { "artist", "Nora Lind" }, { "albumTitle", "Tides" } }, true, { "Tides" }, { "Ebb" } },
        { 1, {}, true, { "Nora Lind", "The Beams", "" }, { "Aurora", "Fjord", "Ebb", "Sunny", "untitled" } },
        { 1, { { "mediaTitle", "Ebb" } }, true, { "Nora Lind" }, { "Ebb" } },
        { 2, { { "mediaTitle", "Fjord" } }, true, { "Fjord" }, { "Fjord" } },
        { 2, { { "mediaTitle", "fjo" } }, false, { "Fjord" }, { "Fjord" } },
        { 2, { { "mediaTitle", "fjo" } }, true, {}, {} },
        { 2, { { "genre", "Pop" } }, true, { "Sunny" }, { "Sunny" } },
        { 3, {}, true, { "Road Trip" }, { "Fjord", "Sunny" } },
        { 3, { { "mediaTitle", "road" } }, false, { "Road Trip" }, { "Fjord", "Sunny" } },
        { 3, { { "mediaTitle", "Road" } }, true, {}, {} },
        { 4, {}, true, { "Episode 12: Batteries" }, { "Episode 12: Batteries" } },
        { 5, {}, true, { "Long Story, Part 1" }, { "Long Story, Part 1" } },
        { 6, {}, true, { "Sunny" }, { "Sunny" } },
        { 7, { { "composer", "Jan Berg" } }, true, { "Jan Berg" }, { "Ebb" } },
        { 8, {}, true, { "Folk", "Pop", "" }, { "Aurora", "Fjord", "Ebb", "Sunny", "untitled" } },
        { 8, { { "albumArtist", "Various" } }, false, { "Pop" }, { "Sunny" } },
        // Unknown types list songs.
        { 42, {}, true, { "Aurora", "Ebb", "Fjord", "Sunny", "untitled" },
            { "Aurora", "Ebb", "Fjord", "Sunny", "untitled" } },
    };
    for (const auto& test : cases) {
        auto mediaQuery = query(test.type, test.filter, test.exactMatch);
        // The type, the number of entries and the match mode identify the row when a shared
        // assertion fails.
        SCOPED_TRACE(testing::Message() << "type " << test.type << ", " << test.filter.size()
                                        << " filter entries, exact " << test.exactMatch);
        EXPECT_EQ(texts(*mediaQuery->collectionTitles()), test.collectionTitles);
        EXPECT_EQ(itemTitles(*mediaQuery->items()), test.items);
        // An untitled collection counts like the others, so both lists have the same length.
        EXPECT_EQ(mediaQuery->collections()->count(), test.collectionTitles.size());
    }
}

TEST(MediaQueryValue, CollectionsAreTitledHoldersOfTheQuerysGrouping)
{
    MusicHome home;
    auto albums = query(0)->collections();
    // Four, because the file without tags forms an album of its own; the podcast and the audiobook
    // are not among the albums.
    ASSERT_EQ(albums->count(), 4u);
    auto* first = albums->at(0).as<KPMediaItemCollectionValueHolder>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Northern Lights");
    // The holder's grouping uses other numbers than the query's type: type 0 gives grouping 1,
    // type 3 gives 6 and type 8 gives 5.
    EXPECT_EQ(first->mediaGrouping(), 1);
    // The holder is identified by the album's persistent ID, which each track of the album can
    // supply, so the lookup goes through Aurora.
    EXPECT_EQ(first->valueID(), Value(home.item("Aurora")->albumPersistentID()));
    ASSERT_TRUE(first->mediaItemCollection());
    EXPECT_EQ(first->mediaItemCollection()->count(), 2);

    auto playlists = query(3)->collections();
    ASSERT_EQ(playlists->count(), 1u);
    EXPECT_EQ(playlists->at(0).as<KPMediaItemCollectionValueHolder>()->mediaGrouping(), 6);
    EXPECT_EQ(query(8)->collections()->at(0).as<KPMediaItemCollectionValueHolder>()->mediaGrouping(), 5);

    // The property names that expressions read.
    auto artists = query(1);
    // Reads the same lists by property name, including the empty title of the untagged file's
    // artist.
    EXPECT_EQ(
        texts(*Value(artists).valueForKey("collectionTitles").as<Array>()), (Texts { "Nora Lind", "The Beams", "" }));
    EXPECT_EQ(Value(artists).valueForKey("items").as<Array>()->count(), 5u);
    EXPECT_EQ(Value(artists).valueForKey("collections").as<Array>()->count(), 3u);

    // A query made anew at every read sees the library's present state.
    auto songs = query(2);
    EXPECT_EQ(songs->items()->count(), 5u);
    // The file is added while the query object lives on. The same object then counts 6 songs
    // instead of 5, so it holds no cached result.
    home.music.write("Nora Lind/Tides/02 Flow.flac",
        AudioFileWriter::flac({ { "TITLE", "Flow" }, { "ARTIST", "Nora Lind" }, { "ALBUM", "Tides" } }));
    EXPECT_EQ(songs->items()->count(), 6u);
    // Without a collection there is no title to give, and the call must cope with that.
    EXPECT_EQ(songs->titleForCollection(nullptr), String());
}

TEST(MediaQueryValue, StoredRestoredAndCloned)
{
    auto original = query(3, { { "mediaTitle", "Road" }, { "artist", "Nora" } }, false);
    auto record = original->store({});
    EXPECT_EQ(ValueTest::keysOf(*record), (Texts { "$class$", "mediaQueryType", "filter", "exactMatch" }));
    // The type is set from a 64-bit integer but stored as a 32-bit one, and the match mode is
    // stored as a boolean rather than a number.
    EXPECT_TRUE(record->get("mediaQueryType").type() == Value::Type::Int32);
    EXPECT_TRUE(record->get("exactMatch").isBoolean());

    String json;
    Value back = ValueTest::roundTrip(Value(original), &json);
    auto* restored = back.as<KPMediaQuery>();
    ASSERT_TRUE(restored) << json.utf8();
    EXPECT_EQ(restored->mediaQueryType(), 3);
    EXPECT_FALSE(restored->exactMatch());
    ASSERT_TRUE(restored->filter());
    EXPECT_TRUE(restored->filter()->isEqual(*original->filter()));
    // Checked in addition to equality because the order of the entries has to survive too: the
    // platform query builds its predicates in that order.
    EXPECT_EQ(ValueTest::keysOf(*restored->filter()), (Texts { "mediaTitle", "artist" }));

    auto bare = query(7, {}, true);
    EXPECT_EQ(ValueTest::keysOf(*bare->store({})), (Texts { "$class$", "mediaQueryType", "exactMatch" }));
    auto bareBack = ValueTest::roundTrip(Value(bare)).asRef<KPMediaQuery>();
    ASSERT_TRUE(bareBack);
    EXPECT_EQ(bareBack->mediaQueryType(), 7);
    EXPECT_TRUE(bareBack->exactMatch());
    // A missing key restores as no filter at all, not as an empty dictionary.
    EXPECT_FALSE(bareBack->filter());

    auto copy = original->clone();
    auto* cloned = dynamic_cast<KPMediaQuery*>(copy.get());
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, original.get());
    // The clone is a new query but shares the filter dictionary, so changing that dictionary in
    // place would affect both.
    EXPECT_EQ(cloned->filter().get(), original->filter().get());
    EXPECT_EQ(cloned->mediaQueryType(), 3);
    EXPECT_FALSE(cloned->exactMatch());

    // The platform query: "mediaTitle" is the playlist's name for playlists, the item's title else.
    auto predicates = original->mediaQuery()->filterPredicates();
    // One predicate for each filter entry, in filter order: the playlists query adds none of its
    // own. The inexact match turns into Contains.
    ASSERT_EQ(predicates.size(), 2u);
    EXPECT_EQ(predicates[0].property, "name");
    EXPECT_EQ(predicates[0].comparison, MediaPropertyPredicate::Comparison::Contains);
    EXPECT_EQ(predicates[1].property, "artist");
    // Index 1, because the albums query already has a predicate of its own in front of the single
    // filter entry.
    EXPECT_EQ(query(0, { { "mediaTitle", "x" } })->mediaQuery()->filterPredicates()[1].property, "title");
}

TEST(MediaItemValueHolder, KeepsOrFetchesItsItem)
{
    MusicHome home;
    auto aurora = home.item("Aurora");
    ASSERT_TRUE(aurora);
    auto holder = KPMediaItemValueHolder::holderWithMediaItem(aurora);
    EXPECT_EQ(holder->valueID(), Value(aurora->persistentID()));
    // The holder returns the very object it was given, without a lookup.
    EXPECT_EQ(holder->mediaItem().get(), aurora.get());
    EXPECT_TRUE(holder->preferRawValue());
    EXPECT_EQ(holder->description(), "Aurora (Nora Lind - Northern Lights)");
    EXPECT_EQ(Value(holder).valueForKey("mediaDescription"), Value("Aurora (Nora Lind - Northern Lights)"));
    // "artist" is a property of the item, and it can be read straight through the holder.
    EXPECT_EQ(Value(holder).valueForKey("artist"), Value("Nora Lind"));

    String json;
    auto restored = ValueTest::roundTrip(Value(holder), &json).asRef<KPMediaItemValueHolder>();
    ASSERT_TRUE(restored) << json.utf8();
    // Only the identity is stored. The restored holder therefore has to fetch its item from the
    // library, and this works because the MusicHome is still alive.
    EXPECT_EQ(ValueTest::keysOf(*holder->store({})), (Texts { "$class$", "valueID" }));
    // The identity must come back from JSON as a number, the form in which the original holder
    // keeps it.
    EXPECT_TRUE(restored->valueID().isNumber());
    EXPECT_TRUE(restored->isEqual(*holder));
    ASSERT_TRUE(restored->mediaItem());
    // Compared by value: the item is fetched anew, so it need not be the same object.
    EXPECT_TRUE(restored->mediaItem()->isEqual(*aurora));
    EXPECT_EQ(restored->description(), "Aurora (Nora Lind - Northern Lights)");

    // An identity that matches no item gives no value and an empty description rather than a
    // failure; a nil identity, below, behaves alike.
    auto unknown = KPValueHolder::holderWithId<KPMediaItemValueHolder>(Value(int64_t(12345)));
    EXPECT_FALSE(unknown->value());
    EXPECT_EQ(unknown->description(), String());
    EXPECT_FALSE(KPValueHolder::holderWithId<KPMediaItemValueHolder>(Value())->value());

    // Variables wrap plain items and collections into holders.
    auto context = make<KPActionContext>();
    context->setValueForVariable("song", aurora);
    // The variable was set to a plain item but reads back as a holder around that same item.
    auto* wrapped = context->valueForVariable("song").as<KPMediaItemValueHolder>();
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->mediaItem().get(), aurora.get());
    auto albums = MediaQuery::albumsQuery()->collectionList();
    // front() on an empty list is undefined, so the test has to stop here if the library found no
    // albums.
    ASSERT_FALSE(albums.empty());
    context->setValueForVariable("album", albums.front());
    auto* wrappedAlbum = context->valueForVariable("album").as<KPMediaItemCollectionValueHolder>();
    ASSERT_TRUE(wrappedAlbum);
    EXPECT_EQ(wrappedAlbum->mediaItemCollection().get(), albums.front().get());
    // Wrapping records no grouping: it is 0 even though the collection came from the albums query.
    EXPECT_EQ(wrappedAlbum->mediaGrouping(), 0);
}

TEST(MediaItemCollectionValueHolder, StoredWithTitleAndGroupingAndFoundUnderAnotherGrouping)
{
    MusicHome home;
    auto aurora = home.item("Aurora");
    auto sunny = home.item("Sunny");
    auto ebb = home.item("Ebb");
    auto episode = home.item("Episode 12: Batteries");
    // The table below dereferences all four while it is being built, so a missing item has to end
    // the test first.
    ASSERT_TRUE(aurora && sunny && ebb && episode);
    auto playlists = MediaQuery::playlistsQuery()->collectionList();
    ASSERT_EQ(playlists.size(), 1u);

    // Restored with grouping 0: the first grouping under which the identity names a collection wins
    // and is recorded.
    struct Case {
        const char* name;
        uint64_t persistentID;
        int64_t grouping;
        const char* title;
    };
    // Each identity is taken from a track or from the playlist, together with the grouping under
    // which it must be found. Sunny serves for both artist and album artist because the two differ
    // there: "The Beams" and "Various Artists". An album's title joins album and artist, so it
    // reads "Northern Lights, Nora Lind".
    const Case cases[] = {
        { "item", aurora->persistentID(), 0, "Aurora" },
        { "album", aurora->albumPersistentID(), 1, "Northern Lights, Nora Lind" },
        { "artist", sunny->artistPersistentID(), 2, "The Beams" },
        { "album artist", sunny->albumArtistPersistentID(), 3, "Various Artists" },
        { "composer", ebb->composerPersistentID(), 4, "Jan Berg" },
        { "genre", sunny->genrePersistentID(), 5, "Pop" },
        { "playlist", playlists[0]->persistentID(), 6, "Road Trip" },
        { "podcast", episode->podcastPersistentID(), 7, "Tech Talk" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto stored = KPValueHolder::holderWithId<KPMediaItemCollectionValueHolder>(Value(test.persistentID));
        auto holder = ValueTest::roundTrip(Value(stored)).asRef<KPMediaItemCollectionValueHolder>();
        ASSERT_TRUE(holder);
        // Still 0 here, because nothing has been looked up yet. Reading the collection on the next
        // line runs the search and records the grouping, so these checks depend on their order.
        EXPECT_EQ(holder->mediaGrouping(), 0);
        ASSERT_TRUE(holder->mediaItemCollection());
        EXPECT_EQ(holder->mediaGrouping(), test.grouping);
        EXPECT_EQ(holder->title(), test.title);
        // Stored after the lookup, so the record holds the grouping and title that were found, not
        // the 0 that was restored.
        auto record = holder->store({});
        EXPECT_EQ(record->get("mediaGrouping"), Value(int32_t(test.grouping)));
        EXPECT_TRUE(record->get("mediaGrouping").type() == Value::Type::Int32);
        EXPECT_EQ(record->get("title"), Value(test.title));
    }

    // Restored with its grouping and title: found directly, the stored title kept.
    auto album = KPValueHolder::holderWithId<KPMediaItemCollectionValueHolder>(Value(aurora->albumPersistentID()));
    // With grouping 1 given, the search over the other groupings is not needed. The title set next
    // must win over the "Northern Lights, Nora Lind" that the collection would supply.
    album->setMediaGrouping(1);
    album->setTitle("My favourite");
    auto record = album->store({});
    EXPECT_EQ(ValueTest::keysOf(*record), (Texts { "$class$", "valueID", "title", "mediaGrouping" }));
    auto back = ValueTest::roundTrip(Value(album)).asRef<KPMediaItemCollectionValueHolder>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "My favourite");
    EXPECT_EQ(back->mediaGrouping(), 1);
    ASSERT_TRUE(back->mediaItemCollection());
    EXPECT_EQ(back->mediaItemCollection()->count(), 2);
    // The description is that of the collection's representative item; the holder's own title
    // plays no part in it.
    EXPECT_EQ(back->description(), back->mediaItemCollection()->representativeItem()->description());
    EXPECT_TRUE(back->preferRawValue());
    EXPECT_TRUE(back->isEqual(*album));

    auto copy = back->clone();
    auto* cloned = dynamic_cast<KPMediaItemCollectionValueHolder*>(copy.get());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->title(), "My favourite");
    EXPECT_EQ(cloned->mediaGrouping(), 1);
    // The collection was already fetched above, and the clone takes over that same object.
    EXPECT_EQ(cloned->mediaItemCollection().get(), back->mediaItemCollection().get());

    // Made from a collection: kept, grouping 0, no title until read; grouping 0 titles by the collection's
    // title, which a collection takes from its first item.
    auto made = KPMediaItemCollectionValueHolder::holderWithMediaItemCollection(playlists[0]);
    EXPECT_EQ(ValueTest::keysOf(*made->store({})), (Texts { "$class$", "valueID", "mediaGrouping" }));
    EXPECT_EQ(made->mediaItemCollection().get(), playlists[0].get());
    EXPECT_EQ(made->title(), "Fjord");
    // Reading the title just above also kept it, so the same holder now writes a "title" key that
    // it left out before.
    EXPECT_EQ(ValueTest::keysOf(*made->store({})), (Texts { "$class$", "valueID", "title", "mediaGrouping" }));

    // An identity the library does not know: nothing, the grouping unchanged, asked again later.
    auto unknown = KPValueHolder::holderWithId<KPMediaItemCollectionValueHolder>(Value(int64_t(777)));
    unknown->setMediaGrouping(2);
    EXPECT_FALSE(unknown->value());
    // A failed search leaves the grouping as it was set, so a later read can start from the same
    // state.
    EXPECT_EQ(unknown->mediaGrouping(), 2);
    EXPECT_EQ(unknown->title(), String());
    EXPECT_EQ(unknown->description(), String());
    EXPECT_FALSE(KPValueHolder::holderWithId<KPMediaItemCollectionValueHolder>(Value())->value());
}

TEST(MediaItemCollectionValueHolder, Titles)
{
    // The two items share album and genre but differ in title and artist. This decides which
    // values can stand in for a missing title further down.
    auto one = itemWith("One", "Blue", "Ann", "Jazz");
    auto two = itemWith("Two", "Blue", "Bob", "Jazz");
    auto titled = MediaItemCollection::create({ one, two }, MediaGrouping::Album, 1);
    auto untitled = MediaItemCollection::create(
        { itemWith(nullptr, "Blue", "Ann", "Jazz"), itemWith(nullptr, "Blue", "Bob", "Jazz") }, MediaGrouping::Album,
        2);
    auto noAlbum = MediaItemCollection::create({ itemWith(nullptr, nullptr, "Ann") }, MediaGrouping::Artist, 3);
    auto empty = MediaItemCollection::create({}, MediaGrouping::Album, 4);
    auto playlist = MediaPlaylist::create("Evening", 5, { one });
    struct Case {
        // A plain pointer: the collections are owned by the variables above, which live until the
        // test ends.
        const MediaItemCollection* collection;
        int64_t grouping;
        const char* title;
    };
    // Grouping 1 joins album and artist, the artist being the first item's: "Blue, Ann". Unknown
    // groupings such as 99, and those whose value is missing, fall back to the collection's own
    // title. For the untitled pair that is "Blue, Jazz", since Ann and Bob each occur only once.
    // An empty collection still gives placeholders for grouping 1 but nothing for grouping 2.
    const Case cases[] = {
        { titled.get(), 0, "One" },
        { titled.get(), 1, "Blue, Ann" },
        { titled.get(), 2, "Ann" },
        // No album artist, composer or playlist name: the collection's title.
        { titled.get(), 3, "One" },
        { titled.get(), 4, "One" },
        { titled.get(), 5, "Jazz" },
        { titled.get(), 6, "One" },
        { titled.get(), 99, "One" },
        { playlist.get(), 6, "Evening" },
        // Without titles, the values most items share, in the order they first appear.
        { untitled.get(), 0, "Blue, Jazz" },
        { untitled.get(), -1, "Blue, Jazz" },
        { untitled.get(), 2, "Ann" },
        // A missing part shows as the placeholder.
        { noAlbum.get(), 1, "(null), Ann" },
        { noAlbum.get(), 7, "Ann" },
        { empty.get(), 1, "(null), (null)" },
        { empty.get(), 2, nullptr },
        { nullptr, 1, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "grouping " << test.grouping);
        String title = KPMediaItemCollectionValueHolder::titleForMediaItemCollection(test.collection, test.grouping);
        // A null entry demands a null String, so an empty title would fail here; the text is
        // printed to show what came instead.
        if (test.title)
            EXPECT_EQ(title, test.title);
        else
            EXPECT_TRUE(title.isNull()) << title.utf8();
    }
}

TEST(MediaItemExtended, DescriptionsAndArtwork)
{
    // The fields are title, album, artist and result. In the text the artist comes before the
    // album, and a part that is missing takes its dash with it.
    const std::tuple<const char*, const char*, const char*, const char*> descriptions[] = {
        { "Song", nullptr, nullptr, "Song" },
        { "Song", nullptr, "Artist", "Song (Artist)" },
        { "Song", "Album", nullptr, "Song (Album)" },
        { "Song", "Album", "Artist", "Song (Artist - Album)" },
        { nullptr, "Album", "Artist", " (Artist - Album)" },
    };
    // Without a title the bracketed part still follows its separating blank, so the last row
    // starts with a space.
    for (const auto& [title, album, artist, expected] : descriptions)
        EXPECT_EQ(MPMediaItemExtended::mediaDescription(*itemWith(title, album, artist)), expected) << expected;

    // At scale 1 the drawing is 60 by 40 in points and pixels alike, and the full artwork below
    // must report that size.
    GraphicsContext drawing({ 60, 40 }, 1);
    drawing.setFillColor(*Color::create(0.2, 0.4, 0.8));
    drawing.fillRect({ { 0, 0 }, { 60, 40 } });
    RefPtr<Data> jpeg = ImageCodec::encodeJPEG(*drawing.makeImage(), 0.9);
    ASSERT_TRUE(jpeg);
    auto withArtwork = [](RefPtr<Data> bytes) {
        MediaItem::Fields fields;
        fields.title = "Covered";
        // The condition is evaluated before the bytes are moved, so testing and moving the same
        // pointer here is well defined. Null bytes give an item without artwork.
        fields.artwork = bytes ? MediaItemArtwork::create(std::move(bytes)) : nullptr;
        return MediaItem::create(std::move(fields));
    };

    auto covered = withArtwork(jpeg);
    auto thumbnail = MPMediaItemExtended::artworkThumbnailImage(*covered);
    ASSERT_TRUE(thumbnail);
    // The thumbnail is 120 points square at the screen's scale, whatever the shape of the source;
    // the full image keeps its 60 by 40.
    EXPECT_EQ(thumbnail->size(), (Size { 120, 120 }));
    EXPECT_EQ(thumbnail->scale(), Screen::mainScale());
    auto full = MPMediaItemExtended::artworkImage(*covered);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), (Size { 60, 40 }));
    EXPECT_TRUE(Value(covered).valueForKey("artworkThumbnailImage").as<Image>());
    EXPECT_EQ(Value(covered).valueForKey("mediaDescription"), Value("Covered"));

    // No artwork, artwork without a size, artwork that does not decode: none.
    auto sizeless = withArtwork(Data::create(std::string_view("not a picture")));
    // This data announces a size of 30 by 30 but cannot be decoded, whereas the text before it
    // yields no size at all. The two fail at different stages, and both must end in no image.
    auto undecodable = withArtwork(Data::create(AudioFileWriter::tinyJPEG(30, 30)));
    for (const auto& item : { withArtwork(nullptr), sizeless, undecodable }) {
        EXPECT_FALSE(MPMediaItemExtended::artworkThumbnailImage(*item));
        EXPECT_FALSE(MPMediaItemExtended::artworkImage(*item));
    }
    // Reading the property by name gives an empty value as well, in line with the direct calls.
    EXPECT_FALSE(Value(sizeless).valueForKey("artworkImage"));
}
