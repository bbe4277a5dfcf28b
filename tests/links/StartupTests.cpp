/*
 * Checks what KPFrameworkStartup::start() connects for the whole process: an app directory,
 * contact photos and the loader for "lfile:" links. Each test first shows that the service finds
 * nothing, calls start(), and then asks again, so the change comes from that call. This works only
 * while the process starts out unconnected, which is why the fixture undoes the connections after
 * each test.
 */
#include "LinksTestSupport.h"
#include "crypto/Base64.h"
#include "engine/KPLocalActionContext.h"
#include "fs/FileSystem.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPAppActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPContactActionIcon.h"
#include "model/KPContactPhotoProvider.h"
#include "model/KPIconDataSource.h"
#include "net/URLLoader.h"
#include "net/URLProtocol.h"
#include "runtime/Data.h"
#include "services/KPAppDirectory.h"
#include "services/KPFrameworkStartup.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPLocalStorageDataSourceURLProtocol.h"
#include "utilities/KPContactValueHolder.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

constexpr const char* contactUID = "7C1F3B2A-5D4E-4F60-9A8B-1C2D3E4F5A6B";

class Startup : public testing::Test {
protected:
    void TearDown() override
    {
        KPAppDirectoryProvider::setAppDirectory(nullptr);
        KPContactPhotoProvider::setContactPhotos(nullptr);
        URLProtocol::unregisterClass<KPLocalStorageDataSourceURLProtocol>();
        KPAppDirectory::releaseAppDirectory();
    }

    LinksTest::DataRoot m_root;
};

} // namespace

TEST_F(Startup, AppIconsComeFromTheShippedCatalogue)
{
    // The provider answers an object even before a directory is set; it just finds no entry.
    EXPECT_FALSE(KPAppDirectoryProvider::appDirectory()->entryByUID("apple-mail"));
    KPFrameworkStartup::start();
    auto directory = KPAppDirectoryProvider::appDirectory();
    Value mail = directory->entryByUID("apple-mail");
    ASSERT_TRUE(mail);
    EXPECT_EQ(directory->name(mail), "Mail");
    EXPECT_TRUE(directory->isBuiltIn(mail));
    EXPECT_EQ(directory->name(directory->entryByURLScheme("mailto")), "Mail");

    bool listed = false;
    for (const auto& icon : KPIconDataSource::listAppIcons())
        listed = listed || icon->fileName() == "apple-mail";
    EXPECT_TRUE(listed);
}

TEST_F(Startup, ContactIconsShowTheContactsPhoto)
{
    // The 4 by 4 size is what the end of the test looks for, to tell that this picture was read
    // from the card.
    auto png = ImageCodec::encodePNG(*Image::create(Bitmap::create(4, 4), 1));
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Example;Ann;;;\r\nFN:Ann Example\r\nUID:" + std::string(contactUID)
        + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + Base64::encode(png->span()) + "\r\nEND:VCARD\r\n";
    std::filesystem::create_directories(m_root.path() / "Contacts");
    ASSERT_TRUE(FileSystem::writeAtomically(String((m_root.path() / "Contacts" / "ann.vcf").string()), card));

    auto action = KPAction::actionWithUid("5E2D1C0B-4A39-4827-9615-0F1E2D3C4B5A", "Call Ann", nullptr, 0);
    // The variable holds the contact's UID, and the card carries the same UID; that match leads
    // from the icon to the photo.
    action->actionContext()->setValueForVariable("a:friend", KPValueHolder::holderWithId<KPContactValueHolder>(contactUID));

    EXPECT_FALSE(KPContactActionIcon::entryWithVariable("a:friend", 1, {})->imageForAction(action));
    KPFrameworkStartup::start();
    // A fresh icon is made after startup, so nothing the earlier one may have kept can affect the
    // result.
    auto icon = KPContactActionIcon::entryWithVariable("a:friend", 1, {});
    RefPtr<Image> photo = icon->imageForAction(action);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->bitmap().width(), 4);
    EXPECT_EQ(icon->title(), "Ann Example");
}

TEST_F(Startup, LocalStorageLinksLoad)
{
    // The file is stored before the first request, so the error there means that no loader takes
    // the scheme, not that the file is absent.
    KPLocalStorageDataSource::localStorageDataSource()->addFile("/note.txt", *Data::create(std::string_view("hi")));
    URLRequest request(URL::create("lfile:/note.txt"));
    EXPECT_TRUE(URLLoader::sendSynchronousRequest(request).error);
    KPFrameworkStartup::start();
    EXPECT_FALSE(URLLoader::sendSynchronousRequest(request).error);
}
