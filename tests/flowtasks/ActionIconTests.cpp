#include "FlowTaskProbes.h"
#include "engine/KPActionEditorContext.h"
#include "engine/KPBuilders.h"
#include "engine/KPLocalActionContext.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPPhotoActionIcon.h"
#include "model/KPSettings.h"
#include "net/FileUpload.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "services/KPCustomAccount.h"
#include "services/KPCustomAccountManager.h"
#include "tasks/flow/KPTask_ChangeActionIconSize.h"
#include "tasks/flow/KPTask_SetActionBadge.h"
#include "tasks/flow/KPTask_SetActionDecorationIcon.h"
#include "tasks/flow/KPTask_SetActionIcon.h"
#include "tasks/flow/KPTask_UploadActionIcon.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>
#include <csignal>
#include <set>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex;
using namespace OrvexTest;
using namespace KPBuilders;
namespace fs = std::filesystem;

namespace {

// The host's action editor while it runs the action it edits.
class FakeActionEditor final : public Object, public KPActionEditorContext {
    ORVEX_OBJECT(FakeActionEditor, Object)
public:
    RefPtr<KPAction> action() const override { return edited; }
    void updateActionIcon(const RefPtr<KPActionIcon>& icon) override { icons.push_back(icon); }
    void changeActionIconSize(int64_t size) override { sizes.push_back(size); }
    void changeBackgroundWorkflowEnabled(bool enabled) override { backgroundEnabled.push_back(enabled); }

    // Set by the test to a clone, so that a change made through the editor can be told from one
    // made in the store.
    RefPtr<KPAction> edited;
    std::vector<RefPtr<KPActionIcon>> icons;
    std::vector<int64_t> sizes;
    std::vector<bool> backgroundEnabled;
};

// The action FlowTest runs, kept in the store, so that the tasks that change their action find it.
RefPtr<KPAction> storedRunAction(std::vector<RefPtr<KPTask>> tasks)
{
    auto action = FlowTest::makeAction(tasks);
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    return action;
}

// Looks the action up afresh by uid, so a check sees what the store holds now and not the object
// the test built. The result is null when the stored object is not a KPAction.
RefPtr<KPAction> iconActionFromStore(const KPAction& action)
{
    RefPtr<KPActionBase> found = KPActionDataSource::dataSource()->actionByUID(action.uid());
    return RefPtr<KPAction>(dynamic_cast<KPAction*>(found.get()));
}

// A loopback FTP server that requires TLS, with a certificate of its own, for one test.
class LoopbackFTPSServer {
public:
    // Returns only once the child has printed its first line, which is its port, or has closed its
    // output. A port of 0 therefore means that the server did not start.
    explicit LoopbackFTPSServer(const fs::path& root)
        : m_root(root)
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        // These strings are built before the fork, so that the child allocates nothing between
        // fork and exec, where another thread's heap lock could be left held.
        std::string script = std::string(ORVEX_SOURCE_DIR) + "/tests/flowtasks/ftps-server.py";
        std::string rootText = root.string();
        std::string certificate = (root / "server.pem").string();
        m_pid = ::fork();
        // The child's standard output becomes the pipe. If exec fails, _exit leaves without
        // running the exit handlers or flushing the stdio buffers copied from the test process.
        if (m_pid == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            ::close(pipeEnds[0]);
            ::execl("/usr/bin/python3", "python3", script.c_str(), rootText.c_str(), certificate.c_str(), "icons", "s3cret", nullptr);
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // The parent's write end has to be closed by now: otherwise a child that dies silently
        // would never give end of file, and this loop would wait forever.
        std::string line;
        char unit = 0;
        while (::read(pipeEnds[0], &unit, 1) == 1 && unit != '\n')
            line.push_back(unit);
        ::close(pipeEnds[0]);
        // An empty line covers a child that ended early as well as a failed fork, where no writer
        // is left on the pipe.
        m_port = line.empty() ? 0 : std::stoi(line);
    }
    ~LoopbackFTPSServer()
    {
        // The guard matters: kill with -1, the value kept after a failed pipe or fork, would
        // signal every process this user may signal.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waiting collects the child and makes sure it has ended before the directory it
            // serves is removed.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    int port() const { return m_port; }
    fs::path files() const { return m_root / "files"; }
    // Gives the path of the certificate file, the same one handed to the server, not its contents.
    String certificate() const { return String((m_root / "server.pem").string().c_str()); }

private:
    fs::path m_root;
    pid_t m_pid { -1 };
    int m_port { 0 };
};

RefPtr<Image> photo(double width, double height)
{
    // Decoded from PNG: one pixel a point, as a photo read from a file is.
    auto drawn = UIImageExtended::solidColorImage(*Color::create(0.1, 0.5, 0.9), { width, height });
    return ImageCodec::decode(ImageCodec::encodePNG(*drawn)->span());
}

} // namespace

ORVEX_DEFINE_CLASS(FakeActionEditor, b.conforms(KPActionEditorContext::protocolName))

using ActionIconTasks = FlowTest;

TEST_F(ActionIconTasks, TheBadgeIsCutBetweenCharactersAndTheClearTextRemovesIt)
{
    struct Case {
        const char* text;
        const char* clearText;
        // Null when the badge is expected to be removed.
        const char* shown;
    } cases[] = {
        { "$(count)", "0", nullptr },
        { "Seven!!", "0", "Seven..." },
        { "ab\U0001F600\U0001F600", "0", "ab\U0001F600..." },
        { "abcde\u0301f", "0", "abcd..." },
        { "\U0001F468\u200D\U0001F469\u200D\U0001F467x", "0", "\U0001F468\u200D\U0001F469\u200D\U0001F467..." },
        { "Letters", "Letters", "Lette..." },
        { "new", "0", "new" },
    };
    // The expected cuts fit a limit of five UTF-16 units. In the accent row the fifth unit is the
    // "e" and the sixth its accent, so both go and "abcd" stays; the family emoji is eight units
    // long but comes first, and is kept whole. "Letters" equals its clear text and still shows as
    // "Lette...".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto badge = _badge(c.text);
        static_cast<KPTask_SetActionBadge&>(*badge).setClearBadgeText(c.clearText);
        auto action = storedRunAction({ badge });
        // Only the first row uses this: "$(count)" becomes "0", which equals the clear text.
        auto arguments = Dictionary::create({ { "count", Value(int64_t(0)) } });
        EXPECT_EQ(FlowTest::run(action, arguments.get())->outcome.result, 0);
        String stored = iconActionFromStore(*action)->badgeText();
        EXPECT_EQ(stored.isNull(), c.shown == nullptr);
        if (c.shown)
            EXPECT_EQ(stored, String(c.shown));
        // The colour is expected in the row that clears the text too.
        EXPECT_TRUE(iconActionFromStore(*action)->badgeColor());
    }

    // From the editor, its copy changes and the store does not.
    auto editor = make<FakeActionEditor>();
    auto action = storedRunAction({ _badge("7") });
    // The clone is held only by a temporary, so it must be assigned to the RefPtr within this same
    // statement.
    editor->edited = static_cast<KPAction*>(action->clone().get());
    auto arguments = Dictionary::create({ { VAR_ACTION_EDITOR, Value(editor) } });
    EXPECT_EQ(FlowTest::run(action, arguments.get())->outcome.result, 0);
    EXPECT_EQ(editor->edited->badgeText(), String("7"));
    EXPECT_TRUE(iconActionFromStore(*action)->badgeText().isNull());
}

TEST_F(ActionIconTasks, SetActionIconKeepsASquare120PointPNGUnderTheActionsUid)
{
    auto icon = KPTask::newTask<KPTask_SetActionIcon>(1);
    // Names the argument the task takes its picture from; the dictionaries below use the same key.
    icon->setLocalInVariable("picture");
    auto action = storedRunAction({ icon });
    auto arguments = Dictionary::create({ { "picture", Value(Array::create({ Value(photo(300, 200)), Value(photo(10, 10)) })) } });
    EXPECT_EQ(FlowTest::run(action, arguments.get())->outcome.result, 0);

    auto* stored = dynamic_cast<KPPhotoActionIcon*>(iconActionFromStore(*action)->actionIcon().get());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileName(), action->uid() + ".png");
    EXPECT_EQ(stored->type(), KPActionIconTypePhoto);
    // Loading the asset by name shows that the bytes were saved, not just the icon that refers to
    // them.
    RefPtr<Data> png = KPImageValueHolder::loadAsset(action->uid() + ".png");
    ASSERT_TRUE(png);
    auto decoded = ImageCodec::decode(png->span());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 120);
    EXPECT_EQ(decoded->pixelHeight(), 120);

    // A text that is no image: a mandatory task fails with its message, another changes nothing.
    icon->setMandatory(true);
    auto text = Dictionary::create({ { "picture", Value(String("not a picture")) } });
    // The same action runs again: it shares the task object held here, so setMandatory takes
    // effect without building a new one.
    auto failed = FlowTest::run(action, text.get());
    EXPECT_EQ(failed->outcome.result, 1);
    EXPECT_EQ(failed->context->failMessage(), String("There's no photo to use as action's icon"));
    icon->setMandatory(false);
    EXPECT_EQ(FlowTest::run(action, text.get())->outcome.result, 0);
    // The photo icon of the first run is still in place after the failed input.
    EXPECT_TRUE(dynamic_cast<KPPhotoActionIcon*>(iconActionFromStore(*action)->actionIcon().get()));

    // The largest centred rectangle of the given ratio: 300 by 200 at 1:1 gives a side of 200 and
    // a left edge of (300 - 200) / 2 = 50.
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 300, 200 }, 1, 1), (Rect { { 50, 0 }, { 200, 200 } }));
    // At 2:1 the width of 100 is the limit, so the height is 50 and the top edge (300 - 50) / 2 =
    // 125.
    EXPECT_EQ(KPTask_CropPhoto::cropRect({ 100, 300 }, 2, 1), (Rect { { 0, 125 }, { 100, 50 } }));
}

TEST_F(ActionIconTasks, SizeAndDecorationChangeTheStoredAction)
{
    auto size = KPTask::newTask<KPTask_ChangeActionIconSize>(1);
    size->setActionIconSize(4);
    auto decoration = KPTask::newTask<KPTask_SetActionDecorationIcon>(1);
    auto glyph = _icon("star", nullptr, nullptr);
    decoration->setDecorationActionIcon(glyph);
    auto action = storedRunAction({ size, decoration });
    EXPECT_EQ(FlowTest::run(action)->outcome.result, 0);
    EXPECT_EQ(iconActionFromStore(*action)->actionIconSize(), 4);
    EXPECT_TRUE(iconActionFromStore(*action)->decorationActionIcon());
    EXPECT_EQ(iconActionFromStore(*action)->decorateWithAppIcon(), 1);

    // Running the same tasks without a decoration must undo the first run, the flag included,
    // rather than leave the old glyph.
    decoration->setDecorationActionIcon(nullptr);
    EXPECT_EQ(FlowTest::run(action)->outcome.result, 0);
    EXPECT_FALSE(iconActionFromStore(*action)->decorationActionIcon());
    EXPECT_EQ(iconActionFromStore(*action)->decorateWithAppIcon(), 0);
}

TEST_F(ActionIconTasks, TheIconUploadGoesOverTLSUnderOnePlainName)
{
    TemporaryDirectory serverRoot;
    // Declared after the directory, so it is destroyed first and the server stops before its files
    // go.
    LoopbackFTPSServer server(serverRoot.path());
    // Leaves before the shared account manager and settings are touched, so nothing needs undoing.
    ASSERT_GT(server.port(), 0);

    auto account = make<KPCustomAccount>();
    account->initWithId("icon-upload", "Icons", "", nullptr);
    KPCustomAccountManager::customInstance()->addAccount(account);
    account->setObjectForKeyedSubscript(Value(String::fromUTF8("ftps://127.0.0.1:" + std::to_string(server.port()) + "/")), "destination");
    account->setObjectForKeyedSubscript(Value(String("icons")), "user");
    account->setObjectForKeyedSubscript(Value(String("s3cret")), "password");
    account->setObjectForKeyedSubscript(Value(server.certificate()), "certificate");
    // The setting holds the account's id, which ties the upload task to the account added above.
    KPSettings::getInstance().setIconUploadAccount("icon-upload");

    auto bytes = Data::create(std::string_view("icon bytes"));
    // Runs a fresh action that is not stored, with the holder's name as the proposed file name,
    // and returns the result: 0 for success, 1 for failure.
    auto upload = [&](const char* name) {
        auto holder = KPDataValueHolder::holderWithData(Value(bytes), "public.png", name);
        auto arguments = Dictionary::create({ { "$current", Value(holder) } });
        return FlowTest::run(FlowTest::makeAction({ make<KPTask_UploadActionIcon>() }), arguments.get())->outcome.result;
    };
    auto namesOnServer = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(server.files()))
            names.insert(entry.path().filename().string());
        return names;
    };
    // The server takes logins and data over TLS only.
    EXPECT_EQ(upload("icon.png"), 0);
    EXPECT_EQ(readFile(server.files() / "icon.png"), "icon bytes");
    // A name from outside cannot leave the folder.
    EXPECT_EQ(upload("../escaped.png"), 0);
    EXPECT_FALSE(fs::exists(serverRoot.path() / "escaped.png"));
    auto names = namesOnServer();
    // The upload succeeded, so the file must have landed inside the folder under some altered
    // name; the exact name is left open.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& name) { return name.find("escaped") != std::string::npos; }), 1);

    // A wrong password is refused before any file is made; a text in "$current" sends nothing.
    account->setObjectForKeyedSubscript(Value(String("wrong")), "password");
    EXPECT_EQ(upload("second.png"), 1);
    EXPECT_EQ(namesOnServer().count("second.png"), 0u);
    auto text = Dictionary::create({ { "$current", Value(String("text")) } });
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ make<KPTask_UploadActionIcon>() }), text.get())->outcome.result, 1);

    // Plain FTP would send the password in the clear, and a name with a folder would leave the
    // destination: both refused before any connection.
    String error;
    FileUploadServer plain { String::fromUTF8("ftp://127.0.0.1:" + std::to_string(server.port()) + "/"), "icons", "s3cret", {} };
    EXPECT_FALSE(FileUpload::upload(plain, "icon.png", *bytes, &error));
    // The message is compared so that a refused scheme is not mistaken for a failed connection.
    EXPECT_EQ(error, String("Only ftps:// and sftp:// destinations are allowed"));
    // Scheme, login and certificate are the working ones here, which leaves the file name as the
    // only ground for refusal.
    FileUploadServer secure { String::fromUTF8("ftps://127.0.0.1:" + std::to_string(server.port()) + "/"), "icons", "s3cret", server.certificate() };
    EXPECT_FALSE(FileUpload::upload(secure, "../icon.png", *bytes, &error));
    EXPECT_EQ(error, String("The file name is not one plain name"));
    // Both objects are shared with other tests, so the account and the setting are taken back.
    KPCustomAccountManager::customInstance()->removeAccount(account);
    KPSettings::getInstance().setIconUploadAccount({});
}
