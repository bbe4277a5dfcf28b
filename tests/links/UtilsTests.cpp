/*
 * Checks small helpers: the mapping between document types and file extensions in both directions,
 * the numbering of repeated file names, and the conversion between pixels and points. The first
 * works on tables of cases, the second keeps its count in the naming object, and the third depends
 * on the process's current device profile.
 */
#include "LinksTestSupport.h"
#include "services/KPIncrementalFileNaming.h"
#include "services/KPUtils.h"
#include "ui/DeviceProfile.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

TEST(Utils, DocumentTypesAndExtensions)
{
    struct Case {
        const char* uti;
        const char* extension;
    } extensions[] = {
        { "com.61lanterns.orvex.Action", "action" },
        { "COM.61LANTERNS.ORVEX.ACTION", "action" },
        { "com.61lanterns.orvex.Actions", "actions" },
        { "com.61lanterns.orvex.task", "task" },
        { "com.61lanterns.orvex.Backup", "orvexBackup.zip" },
        { "public.url", "url" },
        { "public.png", "png" },
        { "com.example.unknown", nullptr },
    };
    // A null extension in the table becomes a null String, the answer for a type that is not
    // known.
    for (const auto& c : extensions)
        EXPECT_EQ(KPUtils::extensionForUti(c.uti), c.extension ? String(c.extension) : String()) << c.uti;

    // Matching ignores case, and a number between orvexBackup and .zip is accepted, so
    // "Monday.orvexBackup-2.zip" is a backup and not a plain zip.
    struct PathCase {
        const char* path;
        const char* uti;
    } paths[] = {
        { "/tmp/Hello.ACTION", "com.61lanterns.orvex.Action" },
        { "Pair.actions", "com.61lanterns.orvex.Actions" },
        { "step.Task", "com.61lanterns.orvex.Task" },
        { "Example.URL", "public.url" },
        { "Monday.orvexBackup-2.zip", "com.61lanterns.orvex.Backup" },
        { "photo.png", "public.png" },
    };
    for (const auto& c : paths)
        EXPECT_EQ(KPUtils::utiForPath(c.path), String(c.uti)) << c.path;
}

TEST(Utils, IncrementalFileNames)
{
    KPIncrementalFileNaming naming;
    EXPECT_EQ(naming.nextFileName("photo", "jpg"), "photo.jpg");
    EXPECT_EQ(naming.nextFileName("photo", "jpg"), "photo-1.jpg");
    EXPECT_EQ(naming.nextFileName("photo", "jpg"), "photo-2.jpg");
    // Names without an extension have a count of their own: three jpg names were given, yet the
    // first bare name is "photo" with no number.
    EXPECT_EQ(naming.nextFileName("photo", String()), "photo");
    EXPECT_EQ(naming.nextFileName("photo", String()), "photo-1");

    OrvexTest::TemporaryDirectory folder;
    for (const char* taken : { "photo.jpg", "photo-1.jpg" })
        std::ofstream(folder.path() / taken) << "x";
    KPIncrementalFileNaming fresh;
    EXPECT_EQ(fresh.nextFileName("photo", "jpg", String(folder.path().string())), "photo-2.jpg");
    // Nobody wrote photo-2.jpg to the folder, so the 3 shows that the object's own earlier answers
    // count as taken along with the files on disk.
    EXPECT_EQ(fresh.nextFileName("photo", "jpg", String(folder.path().string())), "photo-3.jpg");
}

TEST(Utils, PixelsAndPointsFollowTheDevice)
{
    // The profile is shared by the process, so its name is kept to put it back at the end.
    String before = DeviceProfile::current().name;
    struct Case {
        const char* device;
        float pixelPerInch;
    } cases[] = { { "phone-375", 163 }, { "tablet-1024", 132 } };
    for (const auto& c : cases) {
        ASSERT_TRUE(DeviceProfile::setCurrent(c.device));
        EXPECT_EQ(KPUtils::pixelPerInch(), c.pixelPerInch) << c.device;
        EXPECT_DOUBLE_EQ(KPUtils::pixelToPoints(c.pixelPerInch), POINTS_PER_INCH) << "one inch of pixels is 72 points";
        // On phone-375, 500 pixels are 500 * 72 / 163, about 220.86 points, and the way back must
        // give 500 again.
        EXPECT_DOUBLE_EQ(KPUtils::pointsToPixel(KPUtils::pixelToPoints(500)), 500) << c.device;
    }
    DeviceProfile::setCurrent(before);
}
