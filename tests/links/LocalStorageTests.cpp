/*
 * Exercises the app's local file folder from two sides: directly through the store, which adds,
 * reads, renames and deletes by name, and through lfile links loaded by way of a registered
 * protocol class. Names come with or without the lfile: prefix and a leading slash, and both sides
 * must find the same files. Many checks read the disk as well as the returned value, so a wrong
 * file touched along the way is noticed. Every fixture has a data root of its own, so the counts
 * start from an empty folder.
 */
#include "LinksTestSupport.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "net/URLLoader.h"
#include "net/URLProtocol.h"
#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Members are built in the order they are declared. m_root must stay ahead of m_store, so that
// ORVEX_HOME names the fresh folder before the store is asked for.
class LocalStorage : public testing::Test {
protected:
    RefPtr<Data> bytes(const char* text) { return Data::create(std::string_view(text)); }
    // Gives the path on disk without asking the store to resolve the name, so the checks do not
    // depend on the code they test.
    String stored(const String& name) { return Paths::join(KPLocalStorageDataSource::localStorageFolder(), name); }
    std::string contents(const String& path)
    {
        auto data = FileSystem::readFile(path);
        // The marker keeps a missing file apart from an empty one.
        return data ? std::string(data->span().begin(), data->span().end()) : std::string("<missing>");
    }

    LinksTest::DataRoot m_root;
    RefPtr<KPLocalStorageDataSource> m_store = KPLocalStorageDataSource::localStorageDataSource();
};

URLLoadResult load(const char* link)
{
    return URLLoader::sendSynchronousRequest(URLRequest(URL::create(link)));
}

} // namespace

TEST_F(LocalStorage, AddedNamesAreNumberedWhenTaken)
{
    // The number goes before the extension and counts up to the first free name: photo.jpg,
    // photo-1.jpg, photo-2.jpg. A leading slash is kept in the returned name, while the lfile:
    // prefix is dropped.
    EXPECT_EQ(m_store->addFile("photo.jpg", *bytes("one")), "photo.jpg");
    EXPECT_EQ(m_store->addFile("lfile:photo.jpg", *bytes("two")), "photo-1.jpg");
    EXPECT_EQ(m_store->addFile("/photo.jpg", *bytes("three")), "/photo-2.jpg");
    EXPECT_EQ(contents(stored("photo-1.jpg")), "two");
    // The size is that of "three", 5 bytes. A missing file has size 0, so the size alone does not
    // show whether a file exists.
    EXPECT_EQ(m_store->fileSize("lfile:/photo-2.jpg"), 5);
    EXPECT_EQ(m_store->fileSize("missing.jpg"), 0);
    EXPECT_FALSE(m_store->fileDate("missing.jpg"));

    // Written past the store, as a file from another program would be. It must not show up in the
    // listing.
    std::ofstream(std::string(stored(".DS_Store").utf8())) << "finder";
    // A file another process is still writing is not listed; one stored under a name of that shape is.
    std::ofstream(std::string(stored(".new-file.Ab12Cd").utf8())) << "half";
    // The name was free, yet it gets a number. That takes it out of the pattern of half-written
    // files, which the listing leaves out.
    EXPECT_EQ(m_store->addFile(".new-file.Xy34Zw", *bytes("whole")), ".new-file-1.Xy34Zw");
    EXPECT_EQ(m_store->listFiles(), (std::vector<String> { ".new-file-1.Xy34Zw", "photo-1.jpg", "photo-2.jpg", "photo.jpg" }));
    EXPECT_EQ(m_store->count(), 4u);
}

TEST_F(LocalStorage, NamesNeverLeaveTheFolder)
{
    String outside = Paths::join(String(m_root.path().string()), "secret.txt");
    ASSERT_TRUE(FileSystem::writeAtomically(outside, std::string_view("private")));
    // The folder is <root>/Containers/<group>/Local Storage, so three levels up is the data root.
    for (const char* name : { "../../../secret.txt", "lfile:/../../../secret.txt", "a/../../../../secret.txt", ".." }) {
        // Reading gives null and adding gives a null name. Deleting reports nothing that is
        // checked here, so the untouched text outside is the proof for it.
        EXPECT_FALSE(m_store->fileData(name)) << name;
        EXPECT_TRUE(m_store->addFile(name, *bytes("overwritten")).isNull()) << name;
        m_store->deleteFile(name);
        EXPECT_EQ(contents(outside), "private") << name;
    }
    // A refused name must not end up inside the folder in some shortened form either.
    EXPECT_EQ(m_store->count(), 0u);
}

TEST_F(LocalStorage, RenameKeepsDateAndNumbersTakenNames)
{
    // A date well in the past makes it visible if renaming stamped the file with the current time.
    Date old = Date::fromUnixTime(1'600'000'000);
    ASSERT_EQ(m_store->addFile("/report.txt", *bytes("report"), old), "/report.txt");
    ASSERT_EQ(m_store->addFile("/summary.txt", *bytes("summary")), "/summary.txt");

    // The new name has no extension, so .txt is carried over from the old one. That gives
    // summary.txt, which is taken, and so the file becomes summary-1.txt.
    EXPECT_EQ(m_store->renameFile("lfile:/report.txt", "summary"), "/summary-1.txt");
    EXPECT_FALSE(FileSystem::fileExists(stored("report.txt")));
    EXPECT_EQ(contents(stored("summary-1.txt")), "report");
    EXPECT_EQ(m_store->fileDate("summary-1.txt")->timeIntervalSinceReferenceDate(), old.timeIntervalSinceReferenceDate());
    EXPECT_EQ(contents(stored("summary.txt")), "summary");

    // A new name that cannot be written leaves the file where it was.
    EXPECT_TRUE(m_store->renameFile("/summary-1.txt", "../../../escaped").isNull());
    EXPECT_EQ(contents(stored("summary-1.txt")), "report");
    EXPECT_TRUE(m_store->renameFile("/missing.txt", "other").isNull());
}

TEST_F(LocalStorage, LinksLoadThroughTheProtocolRegistry)
{
    // The protocol class has to be registered before the first load, because the loader finds it
    // through the registry.
    URLProtocol::registerClass<KPLocalStorageDataSourceURLProtocol>();
    m_store->addFile("My File.txt", *bytes("hello"));
    m_store->addFile("a+b.txt", *bytes("plus"));
    String outside = Paths::join(String(m_root.path().string()), "secret.txt");
    FileSystem::writeAtomically(outside, std::string_view("private"));

    // A null body means that the load must fail. The scheme is matched without regard to case, and
    // a plus sign stays a plus whether written as + or %2B. In the last case %2F hides the slashes
    // of a path that leads to secret.txt, and the answer is the same as for a missing file.
    struct Case {
        const char* link;
        const char* body;
    } cases[] = {
        { "lfile:/My%20File.txt", "hello" },
        { "LFILE:My%20File.txt", "hello" },
        { "lfile:/a+b.txt", "plus" },
        { "lfile:/a%2Bb.txt", "plus" },
        { "lfile:/missing.txt", nullptr },
        { "lfile:/..%2F..%2F..%2Fsecret.txt", nullptr },
    };
    for (const auto& c : cases) {
        URLLoadResult result = load(c.link);
        if (!c.body) {
            ASSERT_TRUE(result.error) << c.link;
            EXPECT_EQ(result.error->domain, "localStorage.fileNotFound") << c.link;
            EXPECT_EQ(result.error->code, -1) << c.link;
            continue;
        }
        ASSERT_FALSE(result.error) << c.link;
        ASSERT_TRUE(result.data) << c.link;
        EXPECT_EQ(std::string(result.data->span().begin(), result.data->span().end()), c.body) << c.link;
        EXPECT_EQ(result.response->mimeType(), "text/plain") << c.link;
        // The length is counted in bytes, for example 5 for "hello".
        EXPECT_EQ(result.response->expectedContentLength(), static_cast<int64_t>(std::strlen(c.body))) << c.link;
        EXPECT_EQ(result.response->textEncodingName(), "utf-8") << c.link;
    }
    URLProtocol::unregisterClass<KPLocalStorageDataSourceURLProtocol>();
}

TEST(LocalStorageLinks, ProtocolPrefix)
{
    // The space is encoded but the # is left as it is. Text that already has the prefix comes back
    // unchanged, even with a space in it, so a second call does not encode twice.
    EXPECT_EQ(KPLocalStorageDataSource::addProtocolAndEncode("/My File#1.txt"), "lfile:/My%20File#1.txt");
    EXPECT_EQ(KPLocalStorageDataSource::addProtocolAndEncode("lfile:/As Is"), "lfile:/As Is");
    EXPECT_EQ(KPLocalStorageDataSource::stripProtocol("lfile:/a.txt"), "/a.txt");
    EXPECT_EQ(KPLocalStorageDataSource::stripProtocol("/a.txt"), "/a.txt");
    // The scheme is compared without regard to case.
    EXPECT_TRUE(KPLocalStorageDataSource::isLocalStorageFileURL(URL::create("LFile:/a.txt").get()));
    EXPECT_FALSE(KPLocalStorageDataSource::isLocalStorageFileURL(URL::create("file:///a.txt").get()));
}
