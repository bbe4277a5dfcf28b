#include "StartupTestSupport.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "audio/SoundFile.h"
#include "audio/SoundPlayer.h"
#include "calendar/EventStore.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "location/GeoClueLocationSource.h"
#include "location/ReplayLocationSource.h"
#include "modules/SystemLibrary.h"
#include "net/URL.h"
#include "net/URLLoader.h"
#include "net/WiFiConfiguration.h"
#include "runtime/Data.h"
#include "serialization/XMLPropertyListReader.h"
#include "services/KPFilePreviewController.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "text/DataDetector.h"
#include "text/PDFText.h"
#include "ui/Label.h"
#include "ui/WindowPresenter.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSStringMarkdown.h"
#include "web/WebView.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace Orvex;
using OrvexTest::shellQuoted;

// The libraries that only the processes that use them may load: each stands for a module's library
// and what it pulls in, or is one that no process of ours loads of its own. No command of the table
// needs any of them.
const std::vector<std::string>& heavyLibraries()
{
    static const std::vector<std::string> libraries = {
    "liborvex-", // any module
    "libSDL2", "libX11", "libwayland-client", // windows and input
    "libcairo", "libpango", "libfontconfig", "libharfbuzz", // drawing and text layout
    "libpoppler", // PDF text
    "libopencv", // image analysis, faces, document pages, classification, cameras
    "libphonenumber", "libprotobuf", // phone numbers
    "libheif", "libde265", "libx265", "libaom", "libdav1d", // HEIF images
    "libpulse", // sounds
    "libgeoclue", "libgio-2.0", // location
    "libcurl", "libssl", "libgnutls", "libkrb5", "libldap", // web links
    "libwebkit2gtk", "libgtk-3", // web pages
    "libtesseract", "liblept", // text recognition
    "libZXing", // bar codes
    "libpocketsphinx", "libsphinxbase", // speech recognition
    "libespeak-ng", // speech synthesis
    "libavformat", "libavcodec", "libswscale", "libswresample", "libavutil", "libx264", // videos, recorded sound, music
    "libxml2", "liblzma", // XML and HTML documents
    "libminizip", // ZIP archives
    "libical", // calendars and reminders
    "libcmark", // Markdown
    "libpsl", "libidn2", "libunistring", // registrable domains
    "libgif", // GIF images
    "libsqlite3", // none: the platform layer links SQLite in (a web page's engine loads its own)
    };
    return libraries;
}

namespace {

// The paths the map recorder wrote, one a line.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// Each command runs in a process of its own, without a display, on a fresh data root; what it mapped
// is read from its own map as it exits.
TEST(StartupLibraries, CommandsMapNoLibraryTheyDoNotUse)
{
    struct Case {
        const char* arguments;
        const char* output;
        // The help is answered by the launcher alone; every other command loads the framework.
        bool loadsFramework;
    };
    const Case cases[] = {
        { "--help", "usage: orvex", false },
        { "list", "squares", true },
        { "show squares", "Sum of Squares", true },
        // A flow-only action: Set Variables, For Each, Evaluate and If.
        { "run squares", "The squares of 1 to 5 add up to 55", true },
        { "--headless run squares", "The squares of 1 to 5 add up to 55", true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.arguments);
        OrvexTest::TemporaryDirectory home;
        std::filesystem::path mapFile = home.path() / "maps.txt";
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + shellQuoted(home.path().string())
            + " ORVEX_MAP_FILE=" + shellQuoted(mapFile.string()) + " LD_PRELOAD=" + shellQuoted(ORVEX_MAP_RECORDER)
            + " " + shellQuoted(ORVEX_HOST_PROGRAM) + " " + testCase.arguments + " 2>&1; echo exit=$?";
        std::string output = OrvexTest::commandOutput(command);
        EXPECT_NE(output.find(testCase.output), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;

        std::vector<std::string> libraries = linesOf(OrvexTest::readFile(mapFile));
        auto contains = [&](const std::string& name) {
            return std::any_of(libraries.begin(), libraries.end(),
                [&](const std::string& path) { return path.find(name) != std::string::npos; });
        };
        ASSERT_TRUE(contains("libc.so")) << "the map was not recorded";
        EXPECT_EQ(contains("libOrvexFramework"), testCase.loadsFramework);
        if (!testCase.loadsFramework) {
            for (const char* linked : { "libOrvexHost", "libstdc++", "libicu", "libsqlite3" })
                EXPECT_FALSE(contains(linked)) << linked << " is mapped";
        }
        for (const std::string& heavy : heavyLibraries())
            EXPECT_FALSE(contains(heavy)) << heavy << " is mapped";
    }
}

// A library preloaded into `orvex` comes before the host library's own dependencies, as it does before
// those of any program: the launcher binds the host library's tree to its own definitions first only
// when nothing was loaded at start that could stand in for them.
TEST(StartupLibraries, APreloadedLibraryStillStandsInForTheHostLibrarysCalls)
{
    OrvexTest::TemporaryDirectory home;
    std::filesystem::path calls = home.path() / "calls.txt";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY ORVEX_HOME=" + shellQuoted(home.path().string())
        + " ORVEX_INTERPOSER_FILE=" + shellQuoted(calls.string()) + " LD_PRELOAD=" + shellQuoted(ORVEX_PRELOADED_INTERPOSER)
        + " " + shellQuoted(ORVEX_HOST_PROGRAM) + " list 2>&1; echo exit=$?";
    std::string output = OrvexTest::commandOutput(command);
    EXPECT_NE(output.find("squares"), std::string::npos) << output;
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(OrvexTest::readFile(calls).find("group.61lanterns.orvex.actionDataSource.sqlite"), std::string::npos)
        << "the store was opened past the preloaded library";
}

// Without the modules every feature that needs one says so where it is used, and the rest works. The
// modules' loading is decided once a process, so the checks run in a child without them.
TEST(StartupLibraries, MissingModulesAreNamedWhereTheyAreNeeded)
{
    const char* child = std::getenv("ORVEX_TEST_NO_MODULES");
    if (!child) {
        OrvexTest::TemporaryDirectory folder;
        // A HEIF image made here, where the HEIF module is found, for the child to read.
        auto bitmap = Bitmap::create(4, 4);
        ASSERT_TRUE(bitmap);
        RefPtr<Data> heif = ImageCodec::encodeHEIF(*Image::create(bitmap, 1), 0.8);
        ASSERT_TRUE(heif);
        std::ofstream(folder.path() / "image.heic", std::ios::binary)
            .write(reinterpret_cast<const char*>(heif->bytes()), static_cast<std::streamsize>(heif->length()));
        RefPtr<Data> gif = ImageCodec::encodeGIF(*Image::create(bitmap, 1));
        ASSERT_TRUE(gif);
        std::ofstream(folder.path() / "image.gif", std::ios::binary)
            .write(reinterpret_cast<const char*>(gif->bytes()), static_cast<std::streamsize>(gif->length()));
        std::string output = OrvexTest::commandOutput(
            "env ORVEX_MODULES=" + shellQuoted((folder.path() / "none").string()) + " ORVEX_TEST_NO_MODULES="
            + shellQuoted(folder.path().string()) + " " + std::filesystem::read_symlink("/proc/self/exe").string()
            + " --gtest_filter=StartupLibraries.MissingModulesAreNamedWhereTheyAreNeeded 2>&1; echo exit=$?");
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return;
    }
    std::filesystem::path folder = child;
    RefPtr<Data> heif = Data::create(OrvexTest::readFile(folder / "image.heic"));
    String error;
    EXPECT_EQ(ImageCodec::formatOf(heif->span()), ImageFormat::HEIF);
    EXPECT_FALSE(ImageCodec::decode(heif->span(), {}, &error));
    EXPECT_EQ(error, "HEIF images need the module liborvex-heif.so, which is not installed.");
    EXPECT_FALSE(ImageCodec::pixelSize(heif->span()));

    // The file's quick look says so too, rather than showing the bytes.
    auto preview = make<KPFilePreviewController>(URL::fileURLWithPath(String((folder / "image.heic").string())));
    std::function<RefPtr<View>(const RefPtr<View>&)> content = [&](const RefPtr<View>& view) -> RefPtr<View> {
        if (view->accessibilityIdentifier() == "previewContent")
            return view;
        for (const auto& subview : view->subviews()) {
            if (RefPtr<View> found = content(subview))
                return found;
        }
        return nullptr;
    };
    RefPtr<View> shown = content(preview->view());
    ASSERT_TRUE(shown && shown->isKindOf(Label::staticClass()));
    EXPECT_EQ(
        static_cast<Label&>(*shown).text(), "HEIF images need the module liborvex-heif.so, which is not installed.");

    RefPtr<Data> gif = Data::create(OrvexTest::readFile(folder / "image.gif"));
    EXPECT_EQ(ImageCodec::formatOf(gif->span()), ImageFormat::GIF);
    EXPECT_FALSE(ImageCodec::decode(gif->span(), {}, &error));
    EXPECT_EQ(error, "GIF images need the module liborvex-gif.so, which is not installed.");
    EXPECT_FALSE(ImageCodec::encodeGIF(*Image::create(Bitmap::create(2, 2), 1), &error));
    EXPECT_EQ(error, "GIF images need the module liborvex-gif.so, which is not installed.");

    String reason;
    EXPECT_TRUE(NSStringMarkdown::taggedStringWithMarkdown("Some *text*", &reason).isNull());
    EXPECT_EQ(reason, "Markdown texts need the module liborvex-markdown.so, which is not installed.");
    // Without the public suffix list a domain is its host's last two labels.
    EXPECT_EQ(NSStringExtended::domain("mail.example.com"), "example.com");

    // The calendar store keeps its calendars; its items need the module.
    auto store = EventStore::create(String((folder / "Calendars").string()), false);
    auto calendar = store->newCalendar(CalendarEntityType::Event);
    calendar->setTitle("Work");
    EXPECT_TRUE(store->saveCalendar(*calendar, &reason)) << reason.utf8();
    auto event = store->newEvent();
    event->setCalendar(calendar);
    EXPECT_FALSE(store->save(*event, &reason));
    EXPECT_EQ(reason, "Calendars and reminders need the module liborvex-calendar.so, which is not installed.");
    EXPECT_EQ(store->calendars(CalendarEntityType::Event).size(), 1u);
    EXPECT_TRUE(store->events(Date(-1e10), Date(1e10)).empty());

    EXPECT_TRUE(PDFText::textOfDocument(*Data::create(std::string_view("%PDF-1.4\n")), &reason).isNull());
    EXPECT_EQ(reason, "PDF documents need the module liborvex-pdf.so, which is not installed.");
    EXPECT_FALSE(DataDetector::canDetectPhoneNumbers(&reason));
    EXPECT_EQ(reason, "Phone numbers need the module liborvex-phone.so, which is not installed.");
    EXPECT_TRUE(DataDetector::matches(String("call +1 (555) 010-0199"), DataDetector::PhoneNumber).empty());
    String wifiMessage;
    WiFiConfiguration::current()->apply({ String("Home"), String(), false }, [&](int64_t, const String& text) { wifiMessage = text; });
    EXPECT_EQ(wifiMessage, "Joining Wi-Fi networks and advertising as a beacon need the module liborvex-sysbus.so, which is not installed.");

    EXPECT_EQ(make<GeoClueLocationSource>()->unavailableReason(),
        "Positions from the desktop's location service need the module liborvex-location.so, which is not "
        "installed.");

    {
        OrvexTest::ScopedEnvironment display("DISPLAY", ":99");
        EXPECT_FALSE(WindowPresenter::create());
        EXPECT_FALSE(WebView::canShowPages(&reason));
        EXPECT_EQ(reason, "Web pages need the module liborvex-web.so, which is not installed.");
    }

    auto web = URLLoader::sendSynchronousRequest(URLRequest(URL::create("http://127.0.0.1:9/")));
    ASSERT_TRUE(web.error);
    EXPECT_EQ(web.error->localizedDescription(), "Web links need the module liborvex-net.so, which is not installed.");
    // Files load as ever.
    auto file
        = URLLoader::sendSynchronousRequest(URLRequest(URL::fileURLWithPath(String((folder / "image.heic").string()))));
    ASSERT_TRUE(file.data);
    EXPECT_EQ(file.data->length(), heif->length());

    const String xmlMissing = "XML and HTML documents need the module liborvex-xml.so, which is not installed.";
    SerializationError plistError;
    EXPECT_TRUE(XMLPropertyListReader::read(std::string_view("<plist><true/></plist>"), &plistError).isNil());
    EXPECT_EQ(plistError.message, xmlMissing);
    std::ofstream(folder / "track.gpx") << "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
    EXPECT_FALSE(ReplayLocationSource::fromFile(String((folder / "track.gpx").string()), &error));
    EXPECT_EQ(error, xmlMissing);

    // Nothing is written for an archive that cannot be made.
    const String zipMissing = "ZIP archives need the module liborvex-archive.so, which is not installed.";
    ZipWriter writer(String((folder / "out" / "archive.zip").string()));
    EXPECT_FALSE(writer.open(&error));
    EXPECT_EQ(error, zipMissing);
    EXPECT_FALSE(std::filesystem::exists(folder / "out" / "archive.zip"));
    ZipReader reader(String((folder / "image.heic").string()));
    EXPECT_FALSE(reader.open(&error));
    EXPECT_EQ(error, zipMissing);

    // A sound is dropped without a sound server's module, and the player goes on.
    auto sound = std::make_shared<SoundFile>();
    sound->channels = 1;
    sound->sampleRate = 8000;
    sound->samples.assign(80, 0);
    SoundPlayer::shared().play("tick", sound);
    SoundPlayer::shared().waitUntilIdle();

    EXPECT_EQ(OrvexTest::readFile("/proc/self/maps").find("liborvex-"), std::string::npos);
}

// A system library opened at first use that is missing, or lacks a function, fails with the reason.
TEST(StartupLibraries, AMissingSystemLibraryIsNamedWithTheReason)
{
    SystemLibrary missing("liborvex-no-such-library.so.0", "Test features");
    void (*function)() = nullptr;
    missing.bind("orvex_nothing", function);
    EXPECT_FALSE(function);
    String reason = missing.finish();
    EXPECT_TRUE(reason.utf8().starts_with(
        "Test features need liborvex-no-such-library.so.0, which cannot be loaded: liborvex-no-such-library.so.0"))
        << reason.utf8();

    SystemLibrary present("libc.so.6", "Test features");
    size_t (*length)(const char*) = nullptr;
    present.bind("strlen", length);
    ASSERT_TRUE(length);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_TRUE(present.finish().isNull());
    present.bind("orvex_nothing", function);
    EXPECT_EQ(present.finish(), "Test features need libc.so.6, which lacks orvex_nothing.");
}

// A file of the module's name that is no module of ours is refused with the reason, not called.
TEST(StartupLibraries, AFileThatIsNoModuleIsRefused)
{
    const char* child = std::getenv("ORVEX_TEST_FOREIGN_MODULE");
    if (!child) {
        OrvexTest::TemporaryDirectory folder;
        std::filesystem::copy_file(ORVEX_MAP_RECORDER, folder.path() / "liborvex-pdf.so");
        std::string output = OrvexTest::commandOutput("env ORVEX_MODULES=" + shellQuoted(folder.path().string())
            + " ORVEX_TEST_FOREIGN_MODULE=1 " + std::filesystem::read_symlink("/proc/self/exe").string()
            + " --gtest_filter=StartupLibraries.AFileThatIsNoModuleIsRefused 2>&1; echo exit=$?");
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
        return;
    }
    String reason;
    EXPECT_TRUE(PDFText::textOfDocument(*Data::create(std::string_view("%PDF-1.4\n")), &reason).isNull());
    EXPECT_EQ(reason, "PDF documents need the module liborvex-pdf.so, which is not an Orvex module.");
}
