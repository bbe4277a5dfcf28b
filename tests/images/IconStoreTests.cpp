/*
 * Checks how KPIconDataSource turns icon names into paths and images, and where the image files
 * end up. Tests write PNG files into folders under the documents or data root, or use the bundle's
 * own, then look icons up by name and type. They then check both the disk and KPImageValueHolder,
 * which finds the suite's copy by file name. The app directory filled by a test decides which app
 * icons count as built in. Looking up an icon can therefore change the disk, so the order of
 * lookups and checks matters.
 */
#include "IconTestSupport.h"
#include "fs/Paths.h"
#include "model/KPActionIcon.h"
#include "model/KPAppActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPNamedIndex.h"
#include "model/KPPhotoActionIcon.h"
#include "runtime/Array.h"
#include "utilities/KPValueHolder.h"
#include <set>

using namespace Orvex;
using namespace ImageTest;

namespace {

// Adds path and file helpers to IconTest, whose directory member the app icon tests fill in.
class IconStoreTest : public IconTest {
protected:
    static String documents(const char* folder) { return Paths::join(Paths::documentsFolder(), folder); }
    static String bundle(const char* folder)
    {
        return Paths::join(Paths::join(Paths::resourcesFolder(), "App Data"), folder);
    }
    // Creates the parent folders first, so a test can write to a folder that doesn't exist yet. A
    // failed ASSERT here leaves this helper but not the calling test, which runs on.
    static void writePNG(const String& path, const RefPtr<Image>& image)
    {
        std::filesystem::create_directories(std::filesystem::path(path.utf8()).parent_path());
        ASSERT_TRUE(FileSystem::writeAtomically(path, ImageCodec::encodePNG(*image)->span()));
    }
    // Keeps the order of the icons, so callers can check sorting and spot duplicates as well as
    // compare names.
    static std::vector<std::string> fileNames(const std::vector<RefPtr<KPActionIcon>>& icons)
    {
        std::vector<std::string> names;
        for (const auto& icon : icons)
            names.push_back(icon->fileName().utf8());
        return names;
    }
};

} // namespace

TEST_F(IconStoreTest, NamesResolveIntoTheFolderOfTheirKind)
{
    // A name without an extension gets ".png", while "person.jpg" keeps its own. The flag matters
    // for app icons, which switch between documents and bundle. The contact photo goes to
    // documents although its flag is false, and the glyph to the bundle although its flag is true.
    // A name with a slash comes back unchanged.
    struct Case {
        const char* name;
        KPActionIconType type;
        bool inDocuments;
        String expected;
    } cases[] = {
        { "person", KPActionIconTypeContactPhoto, false, documents("Contact Icons") + "/person.png" },
        { "person.jpg", KPActionIconTypePhoto, true, documents("Photo Icons") + "/person.jpg" },
        { "app", KPActionIconTypeAppIcon, true, documents("Icons") + "/app.png" },
        { "app", KPActionIconTypeAppIcon, false, bundle("Icons") + "/app.png" },
        { "769-male.png", KPActionIconTypeGlyph, true, bundle("Glyphs") + "/769-male.png" },
        { "Icons/foo.png", KPActionIconTypeGlyph, false, "Icons/foo.png" },
        { "/a/b.png", KPActionIconTypePhoto, true, "/a/b.png" },
        { "", KPActionIconTypePhoto, true, String() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPIconDataSource::resolveIconPath(c.name, c.type, c.inDocuments), c.expected) << c.name;
    // This test writes nothing to the contact folder, yet it must exist on disk after the lookups
    // above.
    EXPECT_TRUE(FileSystem::isDirectory(documents("Contact Icons")));

    // The capture has to exist before the call whose message it checks. 7 stands outside the valid
    // types: the folder is null and a plain name finds no image.
    OrvexTest::LogCapture log;
    EXPECT_TRUE(KPIconDataSource::iconsFolder(static_cast<KPActionIconType>(7), true).isNull());
    EXPECT_TRUE(log.contains("Invalid KPActionIconType: 7"));
    EXPECT_FALSE(KPIconDataSource::iconWithName("x", static_cast<KPActionIconType>(7)));
    // A name with a path is still read from that path, inside the system's folders.
    String inside = String(root().string()) + "/elsewhere/pic.png";
    writePNG(inside, solidImage(4, 4, red));
    // A full path needs no folder for its type, so even type 7 can be read this way.
    EXPECT_TRUE(KPIconDataSource::iconWithName(inside, static_cast<KPActionIconType>(7)));
}

TEST_F(IconStoreTest, IconFilesOfOlderVersionsMoveIntoTheSuite)
{
    // A fresh UUID ensures that the suite holds no asset of this name beforehand.
    String name = KPValueHolder::newUUID() + ".png";
    String legacy = documents("Photo Icons") + "/" + name;
    writePNG(legacy, twoColourImage(8, 8));

    RefPtr<Image> first = KPIconDataSource::iconWithName(name, KPActionIconTypePhoto);
    ASSERT_TRUE(first);
    // The first lookup returns the image and also moves the file: it leaves the photo folder and
    // can be loaded from the suite.
    EXPECT_FALSE(FileSystem::fileExists(legacy));
    ASSERT_TRUE(KPImageValueHolder::loadAsset(name));
    // With the file gone, this lookup has to be served from the suite. The two corner colours show
    // that the picture survived the move.
    RefPtr<Image> second = KPIconDataSource::iconWithName(name, KPActionIconTypePhoto);
    ASSERT_TRUE(second);
    EXPECT_TRUE(near(second->bitmap().pixel(0, 0), red));
    EXPECT_TRUE(near(second->bitmap().pixel(7, 7), blue));

    // Removing a photo icon's assets deletes a file left in its folder, and only there.
    writePNG(legacy, twoColourImage(8, 8));
    KPActionIcon::iconWithFileName<KPPhotoActionIcon>(name, KPActionIconTypePhoto)->removeAssets();
    EXPECT_FALSE(FileSystem::fileExists(legacy));
    EXPECT_TRUE(KPImageValueHolder::loadAsset(name)) << "the suite's copy stays";
}

TEST_F(IconStoreTest, StoredNamesWithPathsNeverDeleteOrReadOutsideTheSystemsFolders)
{
    // This directory is separate from the test's data root. The file in it is a valid PNG, so a
    // null result comes from its location and not from its content.
    OrvexTest::TemporaryDirectory outside;
    String foreign = String(outside.path().string()) + "/secret.png";
    writePNG(foreign, solidImage(4, 4, red));
    EXPECT_FALSE(KPIconDataSource::iconWithName(foreign, KPActionIconTypePhoto));
    // An icon object can still be made for such a path, so removeAssets() has to check the
    // location itself before deleting.
    KPActionIcon::iconWithFileName<KPPhotoActionIcon>(foreign, KPActionIconTypePhoto)->removeAssets();
    EXPECT_TRUE(FileSystem::fileExists(foreign));

    // Inside the data root but outside the icon folders: read and kept in the suite, never deleted.
    String inside = String(root().string()) + "/Other/pic.png";
    writePNG(inside, solidImage(4, 4, blue));
    EXPECT_TRUE(KPIconDataSource::iconWithName(inside, KPActionIconTypePhoto));
    // Reading leaves this file in place, unlike a file in the photo icon folder, which is moved.
    EXPECT_TRUE(FileSystem::fileExists(inside));
    KPActionIcon::iconWithFileName<KPPhotoActionIcon>(inside, KPActionIconTypePhoto)->removeAssets();
    EXPECT_TRUE(FileSystem::fileExists(inside));
}

TEST_F(IconStoreTest, AppIconsOfBuiltInAppsStayInTheBundle)
{
    // The last argument marks an entry as built in. That decides whether a lookup may copy the
    // app's bundle icon into the suite.
    directory->builtIn.push_back(make<FakeAppEntry>("folder", "Files", true));
    directory->userAdded.push_back(make<FakeAppEntry>("user-app", "Mine", false));

    RefPtr<Image> builtIn = KPIconDataSource::iconWithName("folder", KPActionIconTypeAppIcon);
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(builtIn->pixelWidth(), 120);
    // The icon was read straight from the bundle, so the suite must hold no copy under its file
    // name.
    EXPECT_FALSE(KPImageValueHolder::loadAsset("folder.png"));

    // An app the directory does not count as built in: its bundle icon is copied into the suite, and
    // the bundle file stays.
    String mail = bundle("Icons") + "/apple-mail.png";
    ASSERT_TRUE(FileSystem::fileExists(mail));
    // "apple-mail" is in neither directory list here, so it isn't treated as built in although the
    // bundle has an icon for it.
    EXPECT_TRUE(KPIconDataSource::iconWithName("apple-mail", KPActionIconTypeAppIcon));
    EXPECT_TRUE(KPImageValueHolder::loadAsset("apple-mail.png"));
    EXPECT_TRUE(FileSystem::fileExists(mail));

    // A user app's icon, stored by the app directory, comes from the suite.
    KPIconDataSource::storeIcon(*solidImage(120, 120, green), "user-app.png", KPActionIconTypeAppIcon);
    RefPtr<Image> user = KPIconDataSource::iconWithName("user-app", KPActionIconTypeAppIcon);
    ASSERT_TRUE(user);
    EXPECT_TRUE(near(user->bitmap().pixel(60, 60), green));
}

TEST_F(IconStoreTest, AppIconsListBuiltInAppsWithFilesThenUserApps)
{
    // "no-file" has an entry but no icon file, so it must be missing from the list. The others
    // keep their directory order, built-in apps first.
    directory->builtIn = { make<FakeAppEntry>("folder", "Files", true), make<FakeAppEntry>("no-file", "Gone", true),
        make<FakeAppEntry>("apple-mail", "Mail", true) };
    directory->userAdded = { make<FakeAppEntry>("user-app", "Mine", false) };
    writePNG(documents("Icons") + "/user-app.png", solidImage(120, 120, green));

    auto source = make<KPIconDataSource>();
    std::vector<std::string> names;
    for (const auto& icon : source->appIcons())
        names.push_back(icon->displayName().utf8());
    EXPECT_EQ(names, (std::vector<std::string> { "Files", "Mail", "Mine" }));
    // A second call must not append the apps again.
    EXPECT_EQ(source->appIcons().size(), 3u);

    // Reloading reads every image, which moves the user app's icon file into the suite.
    source->appIcons(true);
    EXPECT_FALSE(FileSystem::fileExists(documents("Icons") + "/user-app.png"));
    EXPECT_TRUE(KPImageValueHolder::loadAsset("user-app.png"));
}

TEST_F(IconStoreTest, GlyphsAreListedOncePerNameWhateverTheirScale)
{
    // Collects the scale 1 file names as the expected list, read directly from the folder and not
    // through the data source.
    std::set<std::string> plainFiles;
    for (const auto& entry : std::filesystem::directory_iterator(bundle("Glyphs").utf8())) {
        std::string name = entry.path().filename().string();
        if (name.find('@') == std::string::npos && entry.path().extension() == ".png")
            plainFiles.insert(name);
    }
    ASSERT_FALSE(plainFiles.empty());

    auto source = make<KPIconDataSource>();
    auto glyphs = source->glyphIcons();
    auto names = fileNames(glyphs);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), plainFiles);
    // The set comparison above would hide a glyph listed once for each scale; comparing the counts
    // reveals it.
    EXPECT_EQ(names.size(), plainFiles.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const auto& glyph : glyphs)
        EXPECT_EQ(glyph->type(), KPActionIconTypeGlyph);

    // Filter 1 gives the plain glyphs and filter 2 the selected ones. Together they must add up to
    // the full list, so no glyph is lost or counted twice.
    auto plain = fileNames(source->filteredGlyphIcons(1));
    auto selected = fileNames(source->filteredGlyphIcons(2));
    EXPECT_EQ(plain.size() + selected.size(), names.size());
    EXPECT_FALSE(selected.empty());
    for (const auto& name : selected)
        EXPECT_NE(name.find("-selected.png"), std::string::npos) << name;
    for (const auto& name : plain)
        EXPECT_EQ(name.find("selected"), std::string::npos) << name;
    // 0 means no filtering, and a number beyond the known filters, such as 7, also gives the full
    // list in the same order.
    EXPECT_EQ(fileNames(source->filteredGlyphIcons(0)), names);
    EXPECT_EQ(fileNames(source->filteredGlyphIcons(7)), names);

    auto filters = source->filters(KPActionIconTypeGlyph);
    ASSERT_TRUE(filters);
    ASSERT_EQ(filters->count(), 3u);
    // The entry's position matches the number filteredGlyphIcons() takes: 2 for the selected
    // glyphs.
    EXPECT_TRUE(filters->at(2).isEqual(KPNamedIndex::indexWithIndex(2, "Selected")));
    EXPECT_FALSE(filters->at(1).isEqual(KPNamedIndex::indexWithIndex(1, "Selected")));
    EXPECT_EQ(KPNamedIndex(1, "Plain").hash(), String("Plain").hash() + 31);
    // App icons offer no filters, and the result is null, not an empty array.
    EXPECT_FALSE(source->filters(KPActionIconTypeAppIcon));
}

TEST_F(IconStoreTest, GlyphsAreReadAtTheScreensScale)
{
    for (double scale : { 1.0, 2.0, 3.0 }) {
        // The scale must be set before the lookup, since it selects the glyph file. The size in
        // points stays 30: at scale 2 that is a 60 pixel image.
        Screen::setMainScale(scale);
        RefPtr<Image> glyph = KPIconDataSource::iconWithName("769-male.png", KPActionIconTypeGlyph);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->scale(), scale);
        EXPECT_EQ(glyph->size().width, 30);
    }
    EXPECT_FALSE(KPIconDataSource::iconWithName("0-no-such-glyph.png", KPActionIconTypeGlyph));
    // Repeated calls must return the same shared object.
    EXPECT_EQ(KPIconDataSource::iconDataSource().get(), KPIconDataSource::iconDataSource().get());
}
