#pragma once

#include "ImageTestSupport.h"
#include "fs/FileSystem.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/Clock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPImageValueHolder.h"
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ImageTest {

// Points the data root at a fresh folder (images container, suites, documents, photo library) on a
// screen of scale 2.
class DataRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
        Screen::setMainScale(2);
    }
    void TearDown() override
    {
        Screen::setMainScale(2);
    }
    const std::filesystem::path& root() const { return m_root.path(); }

    static String imageFolder() { return KPImageValueHolder::imageFolder(); }
    static String inImages(const String& name) { return imageFolder() + "/" + name; }
    static RefPtr<Data> read(const String& path) { return FileSystem::readFile(path); }
    static ImageFormat formatOfFile(const String& path)
    {
        RefPtr<Data> bytes = read(path);
        return bytes ? ImageCodec::formatOf(bytes->span()) : ImageFormat::Unknown;
    }
    // A file in the images folder, last changed that many seconds ago.
    static void writeImageFile(const String& relative, double ageInSeconds)
    {
        String path = inImages(relative);
        std::filesystem::create_directories(std::filesystem::path(path.utf8()).parent_path());
        FileSystem::writeAtomically(path, std::string_view("bytes"));
        FileSystem::setModificationDate(path, Clock::now().addingTimeInterval(-ageInSeconds));
    }

private:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

// Left half red, right half blue: shows whether an image came back whole and the right way round.
inline RefPtr<Image> twoColourImage(int width, int height, double scale = 1)
{
    return makeImage(
        width, height, [&](int x, int) { return x < width / 2 ? red : blue; }, scale);
}

} // namespace ImageTest
