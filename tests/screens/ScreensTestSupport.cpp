#include "ScreensTestSupport.h"

#include "services/KPFrameworkStartup.h"
#include "ui/Appearance.h"
#include "ui/DeviceProfile.h"
#include <fstream>
#include <sys/time.h>

namespace ScreensTest {

void ScreenTest::SetUp()
{
    OrvexTest::ScriptedUITest::SetUp();
    KPFrameworkStartup::start();
}

void ScreenTest::TearDown()
{
    OrvexTest::ScriptedUITest::TearDown();
    Orvex::Appearance::setCurrentInterfaceStyle(Orvex::InterfaceStyle::Light);
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void setModified(const std::filesystem::path& path, double unixTime)
{
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unixTime);
    times[0].tv_usec = times[1].tv_usec = 0;
    ::utimes(path.c_str(), times);
}

} // namespace ScreensTest
