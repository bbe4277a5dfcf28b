/*
 * Checks which photos the media choosing tasks pick for each kind of source, using a library
 * filled with assets of known age under a fixed clock. Sources are passed as plain numbers through
 * chooser(), the task runs through runTask, and chosen() and idsOf() turn both sides into
 * identifier lists, so a comparison covers order as well as content. Further tests cover the date
 * stored between runs, refused access, the clipboard, and the sources and labels offered per
 * workflow type. Several tests build on their earlier steps, so the order of statements matters.
 */
#include "PhotoTaskTestSupport.h"
#include "support/VirtualClock.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "tasks/media/KPTask_ChooseVideo.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_ChoiceModel.h"
#include "ui/Pasteboard.h"
#include <cstdlib>

using namespace Orvex;
using namespace PhotoTest;

namespace {

// Noon in a zone of its own, so that "today" never straddles midnight.
class SelectionRuleTest : public PhotoTaskTest {
public:
    // The zone is set before the clock is built, following the order of the members. tzset() then
    // makes the C library read the changed TZ.
    SelectionRuleTest()
        : m_zone("TZ", "UTC")
        , m_clock(now())
    {
        ::tzset();
    }
    static Date now() { return OrvexTest::utc(2026, 6, 10, 12); }
    // Counts back from noon, so anything under 12 hours is still today: 11 hours ago is 01:00 on
    // the same day.
    static Date hoursAgo(double hours) { return now().addingTimeInterval(-hours * 3600); }

    static RefPtr<KPTask_ChooseMedia> chooser(int64_t source, int64_t limit = 5, const char* album = "")
    {
        auto task = KPTask::newTask<KPTask_ChooseMedia>(1);
        task->setChoosePhotoSource(source);
        task->setPhotosLimit(limit);
        task->setAlbum(album);
        return task;
    }
    // The local identifiers of what the task chose.
    static std::vector<String> chosen(const Outcome& outcome)
    {
        std::vector<String> identifiers;
        // A run without an array gives an empty list, so a failed run does not match a list of
        // expected photos. Items must be image holders, as the cast is used without a check.
        if (auto* list = outcome.value.asArray()) {
            for (const Value& item : list->items())
                identifiers.push_back(item.as<KPImageValueHolder>()->assetUID());
        }
        return identifiers;
    }
    static std::vector<String> idsOf(std::initializer_list<RefPtr<PhotoAsset>> assets)
    {
        std::vector<String> identifiers;
        for (const auto& asset : assets)
            identifiers.push_back(asset->localIdentifier());
        return identifiers;
    }
    static Value storedDate(const char* album)
    {
        // The variable holds a dictionary from album name to date. The result is an empty Value
        // while no dictionary has been stored.
        Value dates = KPSystemActionContext::instance()->valueForVariable(String("s:newPhotoDates"));
        return dates.as<Dictionary>() ? dates.as<Dictionary>()->get(album) : Value();
    }

private:
    OrvexTest::ScopedEnvironment m_zone;
    OrvexTest::VirtualClock m_clock;
};

} // namespace

// The ages are set around two edges: midnight, 12 hours back, and the end of the 7-day window,
// which must fall between 191 and 192 hours back. The video is newer than the photos, so a source
// that failed to filter by kind would return it.
TEST_F(SelectionRuleTest, LastTodayAndDays)
{
    auto lastWeek = addPhoto(hoursAgo(7 * 24 + 23));
    auto eightDays = addPhoto(hoursAgo(8 * 24));
    auto first = addPhoto(hoursAgo(11), {}, 1);
    auto second = addPhoto(hoursAgo(10), {}, 2);
    addPhoto(hoursAgo(9), {}, 3);
    addPhoto(hoursAgo(8), {}, 4);
    auto newestPhoto = addPhoto(hoursAgo(7), {}, 5);
    addVideo(hoursAgo(1));

    // The newest item is a video: the newest photo is taken.
    EXPECT_EQ(chosen(runTask(chooser(3), {})), idsOf({ newestPhoto }));
    // Today's with a limit of 2: the two taken longest ago, oldest first.
    EXPECT_EQ(chosen(runTask(chooser(4, 2), {})), idsOf({ first, second }));
    // 7 days and 23 hours is within the last 7 days; 8 days is not.
    auto week = chosen(runTask(chooser(8, 100), {}));
    EXPECT_NE(std::find(week.begin(), week.end(), lastWeek->localIdentifier()), week.end());
    EXPECT_EQ(std::find(week.begin(), week.end(), eightDays->localIdentifier()), week.end());
    // lastWeek and the five photos of today; the limit of 100 does not cut anything off here.
    EXPECT_EQ(week.size(), 6u);
    // This source also takes the eight-day-old photo, giving 7; the next one has the same 7 to
    // pick from but stops at its limit of 3.
    EXPECT_EQ(chosen(runTask(chooser(9, 100), {})).size(), 7u);
    EXPECT_EQ(chosen(runTask(chooser(10, 3), {})).size(), 3u);

    // Today's Photos go by the date of the last change: a photo taken last week and edited today counts.
    ASSERT_TRUE(library().updateAsset(lastWeek->localIdentifier(), jpegBytes(8, 6, nullptr, 9)->span()));
    auto today = chosen(runTask(chooser(4, 100), {}));
    // Five taken today plus the edited one. eightDays stays out, so adding an asset to the library
    // during the test does not count as a change made today.
    EXPECT_EQ(today.size(), 6u);
    EXPECT_NE(std::find(today.begin(), today.end(), lastWeek->localIdentifier()), today.end());
}

// The task remembers the creation date of the last photo it handed over and starts after it next
// time. That date lives in the system scope, so it survives from one runTask call to the next
// although each call builds a new action.
TEST_F(SelectionRuleTest, NewPhotosContinueWhereTheLastRunStopped)
{
    std::vector<RefPtr<PhotoAsset>> photos;
    // Ages run from 50 down to 46 hours, so the index order is oldest first.
    for (int i = 0; i < 5; ++i)
        photos.push_back(addPhoto(hoursAgo(50 - i), {}, i));
    auto task = chooser(5, 3);
    auto firstRun = runTask(task, {});
    EXPECT_EQ(chosen(firstRun), idsOf({ photos[0], photos[1], photos[2] }));
    // With a limit of 3 the date stops at the third photo, not at the newest in the library;
    // otherwise photos 3 and 4 would be skipped by the next run.
    EXPECT_EQ(storedDate("Camera Roll"), Value(photos[2]->creationDate()));
    EXPECT_EQ(chosen(runTask(task, {})), idsOf({ photos[3], photos[4] }));
    Value stored = storedDate("Camera Roll");

    // Nothing new: a mandatory task fails and the date stays.
    auto nothing = runTask(task, {});
    EXPECT_EQ(nothing.result, 1);
    EXPECT_EQ(nothing.failMessage, String("There are no 'New Photos'"));
    EXPECT_EQ(storedDate("Camera Roll"), stored);

    // Each album keeps its own date; titles match in any case; photos leave the video dates alone.
    auto trips = library().createAlbum("Trips");
    // Both photos were already handed out by the runs above, so getting them again shows that the
    // album does not use the "Camera Roll" date.
    library().addAssetsToAlbum(trips->localIdentifier, { photos[1]->localIdentifier(), photos[3]->localIdentifier() });
    EXPECT_EQ(chosen(runTask(chooser(5, 5, "trips"), {})), idsOf({ photos[1], photos[3] }));
    // The key is the name as the task spells it, "trips", not the album's title "Trips".
    EXPECT_EQ(storedDate("trips"), Value(photos[3]->creationDate()));
    EXPECT_EQ(storedDate("Camera Roll"), stored);
    EXPECT_FALSE(KPSystemActionContext::instance()->valueForVariable(String("s:newVideoDates")).as<Dictionary>());

    // A missing album fails a mandatory task and leaves the output variable empty.
    auto missing = runTask(chooser(5, 5, "Nowhere"), {});
    EXPECT_EQ(missing.result, 1);
    EXPECT_FALSE(missing.value);
    // An optional task without its album succeeds with nothing.
    auto optional = chooser(4, 5, "Nowhere");
    optional->setMandatory(false);
    auto none = runTask(optional, {});
    EXPECT_EQ(none.result, 0);
    EXPECT_FALSE(none.value);
}

TEST_F(SelectionRuleTest, RefusedOrLimitedAccessAndOtherSources)
{
    // With a photo in the library, the failures below come from the access status and not from an
    // empty library. Limited access is refused just like denied access.
    addPhoto(hoursAgo(1));
    for (auto status : { PrivacyAccess::Status::Denied, PrivacyAccess::Status::Limited }) {
        PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, status);
        auto refused = runTask(chooser(3), {});
        EXPECT_EQ(refused.result, 1);
        EXPECT_EQ(refused.failMessage, String(KPTask_ChooseMedia::noAccessFailMessage));
        EXPECT_FALSE(refused.value);
    }
    // Needed before the rest of the test, since the run with source 3 further down reads the
    // library again.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Photos, PrivacyAccess::Status::Authorized);

    // The clipboard's images; none makes a mandatory task fail with its own message.
    Pasteboard::generalPasteboard()->setImages({ patternImage(4, 3), patternImage(5, 3) });
    auto clipboard = runTask(chooser(6), {});
    ASSERT_EQ(clipboard.result, 0);
    ASSERT_TRUE(clipboard.value.asArray());
    EXPECT_EQ(clipboard.value.asArray()->count(), 2u);
    EXPECT_TRUE(clipboard.value.asArray()->at(0).as<KPImageValueHolder>());
    // Emptying the pasteboard sets up the failing case; the images set above would otherwise still
    // be found.
    Pasteboard::generalPasteboard()->setItems({});
    auto empty = runTask(chooser(6), {});
    EXPECT_EQ(empty.result, 1);
    EXPECT_EQ(empty.failMessage, String("Clipboard contains no photos"));

    // The source variable overrides the stored source; a screen source fails at once.
    auto task = chooser(0);
    task->setChoosePhotoSourceVariable("which");
    // The probe sets "which" to 3 before the task runs, and the library's one photo comes back.
    // Had the stored source 0 been used, the run would have failed like the picker below.
    EXPECT_EQ(runTask(task, {}, { { "which", Value(int64_t(3)) } }).value.asArray()->count(), 1u);
    auto picker = runTask(chooser(0), {});
    EXPECT_EQ(picker.result, 1);
    EXPECT_FALSE(picker.failMessage.isEmpty());

    // With "Always Prompt" off an input image is taken as it comes.
    auto passing = chooser(0);
    // Source 0 fails without a screen, as the picker run just showed, so a result of 0 means the
    // input was used instead. The single image still comes out as an array.
    passing->setAlwaysPrompt(false);
    auto passed = runTask(passing, Value(patternImage(6, 6)));
    EXPECT_EQ(passed.result, 0);
    ASSERT_TRUE(passed.value.asArray());
}

// The workflow type passed in decides the list, not the type the task was created with: both tasks
// are created with 1 and still give the shorter list for 8, 1024 and 2048.
TEST_F(SelectionRuleTest, SourcesOfferedPerWorkflowTypeDecorationsAndProgress)
{
    auto numbers = [](const RefPtr<Array>& list) {
        std::vector<int64_t> values;
        for (const Value& value : *list)
            values.push_back(value.longLongValue());
        return values;
    };
    auto photos = KPTask::newTask<KPTask_ChooseMedia>(1);
    auto videos = KPTask::newTask<KPTask_ChooseVideo>(1);
    // Sources 0, 1, 2 and 7 are absent, so position and value differ: index 0 is source 3 and
    // index 6 is source 10. The names must follow the same order.
    const std::vector<int64_t> screenless { 3, 4, 5, 6, 8, 9, 10 };
    for (int64_t type : { 8, 1024, 2048 }) {
        SCOPED_TRACE(type);
        EXPECT_EQ(numbers(photos->chooseMediaSources(type)), screenless);
        EXPECT_EQ(numbers(videos->chooseMediaSources(type)), screenless);
        EXPECT_EQ(photos->chooseMediaSourceNames(type)->at(0).description(), "Last Photo");
        EXPECT_EQ(videos->chooseMediaSourceNames(type)->at(6).description(), "All Videos");
    }
    EXPECT_EQ(photos->chooseMediaSources(1)->count(), 11u);
    EXPECT_EQ(videos->chooseMediaSources(4)->count(), 10u);

    // The form of a task edited in a background workflow offers only those.
    auto background = KPTask::newTask<KPTask_ChooseMedia>(8);
    // Set before the descriptor is fetched, so that the form is built for this workflow type.
    background->setEditorTasksType(8);
    auto source = background->propertyDescriptorByName("choosePhotoSource");
    ASSERT_TRUE(source);
    auto* choice = dynamic_cast<KPPropertyEditor_Choice*>(source->propertyEditor().get());
    ASSERT_TRUE(choice && choice->choiceModel());
    EXPECT_EQ(choice->choiceModel()->choiceCount(), 7u);
    EXPECT_EQ(choice->choiceModel()->choiceNameAtIndex(0), "Last Photo");
    // The stored value is the source number, not the row: row 3 holds source 6.
    EXPECT_EQ(choice->choiceModel()->choiceValueAtIndex(3), Value(int64_t(6)));
    auto main = KPTask::newTask<KPTask_ChooseMedia>(1);
    main->setEditorTasksType(1);
    auto* all = dynamic_cast<KPPropertyEditor_Choice*>(main->propertyDescriptorByName("choosePhotoSource")->propertyEditor().get());
    EXPECT_EQ(all->choiceModel()->choiceCount(), 11u);

    // Each kind decorates with its own apps.
    const std::pair<int64_t, const char*> photoApps[] = { { 0, "apple-photos" }, { 1, "apple-camera" }, { 2, "apple-camera" },
        { 3, "apple-photos-last" }, { 4, "apple-photos-new" }, { 5, "apple-photos-new" }, { 6, "apple-photos" }, { 10, "apple-photos" } };
    const std::pair<int64_t, const char*> videoApps[] = { { 0, "apple-videos" }, { 1, "apple-video-camera" }, { 2, "apple-video-camera" },
        { 3, "apple-videos-last" }, { 4, "apple-videos-new" }, { 5, "apple-videos-new" }, { 6, "apple-videos" }, { 10, "apple-videos" } };
    // Sources 4 and 5 share one app. Printing the value tells which source failed.
    for (auto [value, app] : photoApps) {
        photos->setChoosePhotoSource(value);
        EXPECT_EQ(photos->decorationAppUID(), app) << value;
    }
    for (auto [value, app] : videoApps) {
        videos->setChoosePhotoSource(value);
        EXPECT_EQ(videos->decorationAppUID(), app) << value;
    }

    // The library rules show what they are getting.
    EXPECT_EQ(chooser(5)->progressTitle(), "Getting New Photos");
    // The loop above left this task at source 10, so the source is set again before its title is
    // read.
    videos->setChoosePhotoSource(3);
    EXPECT_EQ(videos->progressTitle(), "Getting Last Video");
}
