#include "image/Bitmap.h"
#include "image/Image.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <set>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using Orvex::Bitmap;
using Orvex::Image;
using Orvex::RefPtr;
namespace fs = std::filesystem;

namespace {

constexpr auto windowTimeout = std::chrono::seconds(15);

// orvex-share started as the desktop starts it, on the test's display and data root; killed at the end of
// the test whatever happened, with the sheet it started.
class ShareProcess {
public:
    ShareProcess(const std::string& display, const fs::path& home, const std::vector<std::string>& arguments)
        : m_output(home / "share-output.txt")
    {
        // SDL drops a click that comes within 10 ms of the window's getting the focus, which the display gives
        // the window under the pointer: a person is never that quick, the test always is. SDL's driver is
        // left to SDL, as on a desktop.
        std::vector<std::string> settings = { "ORVEX_HOME=" + home.string(), "DISPLAY=" + display, "SDL_MOUSE_FOCUS_CLICKTHROUGH=1" };
        for (char** variable = environ; *variable; ++variable) {
            std::string_view setting(*variable);
            if (!setting.starts_with("ORVEX_HOME=") && !setting.starts_with("DISPLAY=") && !setting.starts_with("SDL_VIDEODRIVER=")
                && !setting.starts_with("WAYLAND_DISPLAY=") && !setting.starts_with("SDL_MOUSE_FOCUS_CLICKTHROUGH="))
                settings.emplace_back(setting);
        }
        std::vector<const char*> environment;
        for (const auto& setting : settings)
            environment.push_back(setting.c_str());
        environment.push_back(nullptr);
        std::vector<const char*> argv { ORVEX_SHARE_PROGRAM };
        for (const auto& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        int output = ::open(m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_pid = ::fork();
        if (m_pid == 0) {
            OrvexTest::quietChildOfTest();
            // A group of its own, so that the sheet it starts goes with it.
            ::setpgid(0, 0);
            ::dup2(output, 1);
            ::dup2(output, 2);
            ::execve(ORVEX_SHARE_PROGRAM, const_cast<char**>(argv.data()), const_cast<char**>(environment.data()));
            ::_exit(127);
        }
        ::close(output);
        if (m_pid > 0)
            m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    }
    ~ShareProcess()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    // The exit status once the process ended within the bound; null while it still runs.
    std::optional<int> waitForExit(std::chrono::seconds bound)
    {
        if (m_pid <= 0 || m_pidfd < 0)
            return std::nullopt;
        pollfd ended { m_pidfd, POLLIN, 0 };
        if (::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(bound).count())) != 1)
            return std::nullopt;
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string output() const { return OrvexTest::readFile(m_output); }
    void terminate() const
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }

private:
    fs::path m_output;
    pid_t m_pid { -1 };
    int m_pidfd { -1 };
};

// The display as a person at it: finds the sheet's window, reads what it shows, types and clicks, through
// the X server's test extension.
class Person {
public:
    explicit Person(const std::string& display)
        : m_display(XOpenDisplay(display.c_str()))
        // Windows come and go while the tree is read: a request about one that went fails, and is
        // answered as nothing found rather than ending the test process.
        , m_errorHandler(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))
    {
    }
    ~Person()
    {
        if (m_display)
            XCloseDisplay(m_display);
        XSetErrorHandler(m_errorHandler);
    }
    bool isConnected() const { return m_display; }

    // The shown top-level window called "Orvex", once there is one within the bound and it has drawn a frame
    // (until then it is black).
    bool waitForSheet()
    {
        return waitForDisplay([&] {
            m_window = shownWindow();
            return m_window && isDrawn(capture());
        });
    }
    // Whether no window called "Orvex" is shown any more, within the bound.
    bool waitForSheetGone()
    {
        return waitForDisplay([&] { return !shownWindow(); });
    }
    // Whether the condition holds within the bound, looked at whenever the display sends an event and
    // else within a twentieth of a second.
    bool waitForDisplay(const std::function<bool()>& condition)
    {
        auto deadline = std::chrono::steady_clock::now() + windowTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            pollfd connection { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&connection, 1, 50);
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
            }
        }
        return false;
    }
    // The window's pixels as the display shows them.
    RefPtr<Image> capture() const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_window, &attributes))
            return nullptr;
        XImage* shown = XGetImage(m_display, m_window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!shown)
            return nullptr;
        RefPtr<Bitmap> pixels = Bitmap::create(attributes.width, attributes.height);
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x)
                pixels->row(y)[x] = 0xFF000000u | (static_cast<uint32_t>(XGetPixel(shown, x, y)) & 0xFFFFFFu);
        }
        XDestroyImage(shown);
        return Image::create(pixels, 1);
    }
    // Waits until the window shows what the golden image holds (at once while the golden images are being
    // written), then compares it.
    void expectShowsGolden(const std::string& name)
    {
        RefPtr<Image> golden = std::getenv("ORVEX_UPDATE_GOLDEN") ? nullptr : OrvexTest::storedGolden("tests/extensions/golden", name);
        RefPtr<Image> shown;
        waitForDisplay([&] {
            shown = capture();
            return !golden || !shown || matches(*shown, *golden);
        });
        ASSERT_TRUE(shown);
        OrvexTest::expectImageMatchesGolden(*shown, "tests/extensions/golden", name);
    }
    // Typed on the keyboard, the pointer over the window (the display gives the keys to the window under
    // it). Letters, digits and spaces.
    void type(const std::string& text)
    {
        moveTo(width() / 2, height() / 2);
        for (char c : text) {
            std::string name = c == ' ' ? "space" : std::string(1, c);
            KeyCode key = XKeysymToKeycode(m_display, XStringToKeysym(name.c_str()));
            XTestFakeKeyEvent(m_display, key, True, CurrentTime);
            XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        }
        XSync(m_display, False);
    }
    // A click at a point of the window, in its pixels.
    void click(int x, int y)
    {
        moveTo(x, y);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }
    int width() const { return attributes().width; }
    int height() const { return attributes().height; }

private:
    static bool isDrawn(const RefPtr<Image>& shown)
    {
        return shown && shown->bitmap().pixel(shown->pixelWidth() / 2, shown->pixelHeight() / 2).red == 255;
    }
    static bool matches(const Image& shown, const Image& golden)
    {
        return golden.pixelWidth() == shown.pixelWidth() && golden.pixelHeight() == shown.pixelHeight()
            && OrvexTest::compareWithGolden(shown, golden).matches();
    }
    Window shownWindow() const
    {
        Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned index = 0; index < count && !found; ++index) {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (XGetWindowAttributes(m_display, children[index], &attributes) && attributes.map_state == IsViewable
                && XFetchName(m_display, children[index], &name) && name) {
                if (std::string_view(name) == "Orvex")
                    found = children[index];
            }
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }
    XWindowAttributes attributes() const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes(m_display, m_window, &attributes);
        return attributes;
    }
    void moveTo(int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XSync(m_display, False);
    }

    Display* m_display { nullptr };
    XErrorHandler m_errorHandler { nullptr };
    Window m_window { 0 };
};

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

// orvex-share without a text, where a display can be reached, shows the compose sheet first: its title, what
// is shared and the text field. What the person types and posts goes into the inbox with the items; Cancel
// writes nothing; with --text, or where the display named does not answer, no sheet waits for anyone.
TEST(ShareSheet, ThePersonTypesAndPostsOrCancels)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Typed, then the button clicked; Nobody: nobody touches the display.
        const char* typed;
        enum class Button { Nobody, Post, Cancel } button;
        // The description written; null when none is.
        const char* description;
        // A display named that does not answer, instead of the virtual one.
        bool silentDisplay = false;
    };
    const Case cases[] = {
        { "typed and posted", {}, "look at these 3", Case::Button::Post, "look at these 3" },
        { "posted without a text", {}, "", Case::Button::Post, nullptr },
        { "cancelled", {}, "not sent", Case::Button::Cancel, nullptr },
        { "a text given", { "--text", "given" }, "", Case::Button::Nobody, "given" },
        { "no display answers", {}, "", Case::Button::Nobody, nullptr, true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OrvexTest::TemporaryDirectory home;
        fs::path report = home.path() / "Report.pdf";
        std::ofstream(report) << "%PDF-1.4\n";
        std::vector<std::string> arguments = testCase.options;
        for (std::string item : { std::string("https://example.com/a"), std::string("https://example.com/b"), report.string() })
            arguments.push_back(item);
        ShareProcess share(testCase.silentDisplay ? ":65000" : display.name(), home.path(), arguments);
        if (testCase.button != Case::Button::Nobody) {
            Person person(display.name());
            ASSERT_TRUE(person.isConnected());
            ASSERT_TRUE(person.waitForSheet()) << share.output();
            // Shown before anything is read or written.
            EXPECT_FALSE(fs::exists(home.path() / "Containers" / "group.61lanterns.orvex.sharedData" / "Shared Data"));
            if (&testCase == &cases[0])
                person.expectShowsGolden("share-sheet");
            person.type(testCase.typed);
            // The bar's buttons sit at its ends, half its height (44 points) down.
            int middle = static_cast<int>(person.width() * 22 / 420);
            if (testCase.button == Case::Button::Post)
                person.click(person.width() - 2 * middle, middle);
            else
                person.click(2 * middle, middle);
        }
        std::optional<int> status = share.waitForExit(std::chrono::seconds(15));
        ASSERT_EQ(status, std::optional<int>(0)) << share.output();

        fs::path inbox = home.path() / "Containers" / "group.61lanterns.orvex.sharedData" / "Shared Data";
        std::set<std::string> names = namesIn(inbox);
        if (testCase.button == Case::Button::Cancel) {
            EXPECT_TRUE(names.empty()) << share.output();
            EXPECT_EQ(share.output(), "");
            continue;
        }
        size_t links = std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".url"); });
        EXPECT_EQ(links, 2u) << share.output();
        EXPECT_TRUE(names.count("Report.pdf")) << share.output();
        EXPECT_EQ(names.count("description.txt"), testCase.description ? 1u : 0u) << share.output();
        if (testCase.description) {
            EXPECT_EQ(OrvexTest::readFile(inbox / "description.txt"), testCase.description);
        }
        EXPECT_EQ(names.size(), testCase.description ? 4u : 3u) << share.output();
    }
}

// The sheet belongs to the share that shows it: when the share is ended before the person posts, the sheet
// goes with it rather than staying on the screen with a Post that no longer writes anything.
TEST(ShareSheet, TheSheetGoesWhenTheShareIsEnded)
{
    OrvexTest::VirtualDisplay display;
    if (display.name().empty()) {
        ORVEX_DISPLAY_UNAVAILABLE("Xvfb could not start (is the xvfb package installed?)");
    }
    OrvexTest::TemporaryDirectory home;
    fs::path report = home.path() / "Report.pdf";
    std::ofstream(report) << "%PDF-1.4\n";
    ShareProcess share(display.name(), home.path(), { report.string() });
    Person person(display.name());
    ASSERT_TRUE(person.isConnected());
    ASSERT_TRUE(person.waitForSheet()) << share.output();
    share.terminate();
    EXPECT_TRUE(share.waitForExit(std::chrono::seconds(15)).has_value());
    EXPECT_TRUE(person.waitForSheetGone()) << share.output();
    EXPECT_FALSE(fs::exists(home.path() / "Containers" / "group.61lanterns.orvex.sharedData" / "Shared Data"));
}
