/*
 * Drives the photo icon editor on a virtual clock and checks what it hands its delegate. A test
 * opens the editor through the fixture, which presents it on the root screen with a recording
 * delegate, then calls the editor's actions directly and reads the recorder. Two tests need no
 * open editor: they check the crop arithmetic and the view finder's frame as plain geometry. An
 * editor has to be dismissed from the root before the next one is opened there.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPActionIconEditor_Photo.h"
#include "viewers/KPViewFinder.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPPhotoActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "support/VirtualClock.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Pasteboard.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

// Keeps what the editor reports. A save without a picture arrives as a null icon and is stored
// like any other, so the size of chosen counts saves, not pictures.
class ViewersPhotoRecorder final : public Object, public KPActionIconEditor_PhotoDelegate {
    ORVEX_OBJECT(ViewersPhotoRecorder, Object)
public:
    ViewersPhotoRecorder() = default;
    void photoIconEntryEditorIconChosen(KPActionIconEditor_Photo&, RefPtr<KPActionIcon> icon) override
    {
        chosen.push_back(icon);
    }
    void photoIconEntryEditorCancelled(KPActionIconEditor_Photo&) override { ++cancelled; }
    std::vector<RefPtr<KPActionIcon>> chosen;
    int cancelled { 0 };
};
ORVEX_DEFINE_CLASS(ViewersPhotoRecorder)

namespace {

class PhotoIconEditor : public ViewerTest {
protected:
    // Sets the action, entry and delegate before presenting, so the editor is complete when its
    // view first appears. The delegate is passed as a raw pointer; m_recorder keeps the object
    // alive for the whole test.
    RefPtr<KPActionIconEditor_Photo> open(RefPtr<KPPhotoActionIcon> entry)
    {
        auto editor = KPActionIconEditor_Photo::newInstance();
        editor->setAction(m_action);
        editor->setIconEntry(std::move(entry));
        editor->setDelegate(m_recorder.get());
        EXPECT_TRUE(root().presentViewController(NavigationController::create(editor), false));
        drain();
        presenter->window()->update();
        later(0.2);
        return editor;
    }

    // Declared first, so the virtual time is in place before the action and the recorder are
    // built.
    OrvexTest::VirtualClock m_clock { Date(800000000) };
    // The uid comes back as the file name of a saved photo icon, "icon-action.png".
    RefPtr<KPAction> m_action { KPAction::actionWithUid("icon-action", "Icons", nullptr, 0, nullptr, nullptr, nullptr) };
    RefPtr<ViewersPhotoRecorder> m_recorder { make<ViewersPhotoRecorder>() };
};

} // namespace

// The crop is the finder's frame carried into the picture's points. For the wide picture one view
// point is 400 / 200 = 2 picture points; the fitted picture is 100 high, which leaves a band of 50
// above it, so the top is (0 - 50) * 2 = -100. For the tall view the band is 100 and the scroll
// view starts at 20, so the top is 100 - 100 - 20 = -20.
TEST_F(PhotoIconEditor, CropRectFollowsZoomAndOffset)
{
    struct Case {
        const char* what;
        Size picture;
        Size bounds;
        double zoom;
        Rect finder;
        Point offset;
        double originY;
        Rect crop;
    };
    const Case cases[] = {
        // A square picture filling a square view: the finder's own square, in the picture's points.
        { "fitted square", { 600, 600 }, { 300, 300 }, 1, { { 0, 0 }, { 300, 300 } }, { 0, 0 }, 0, { { 0, 0 }, { 600, 600 } } },
        // A wide picture is fitted by its width: bands above and below are outside the picture.
        { "wide picture", { 400, 200 }, { 200, 200 }, 1, { { 0, 0 }, { 200, 200 } }, { 0, 0 }, 0, { { 0, -100 }, { 400, 400 } } },
        // Zoomed twice and scrolled: a quarter of the picture.
        { "zoomed and scrolled", { 600, 600 }, { 300, 300 }, 2, { { 0, 0 }, { 300, 300 } }, { 150, 150 }, 0,
            { { 150, 150 }, { 300, 300 } } },
        // A tall view: the finder sits in the middle and the scroll view starts lower.
        { "tall view", { 300, 300 }, { 300, 500 }, 1, { { 0, 100 }, { 300, 300 } }, { 0, 0 }, 20, { { 0, -20 }, { 300, 300 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPActionIconEditor_Photo::cropRect(c.picture, c.bounds, c.zoom, c.finder, c.offset, c.originY), c.crop) << c.what;
}

TEST_F(PhotoIconEditor, ViewFinderIsTheCentredSquare)
{
    auto finder = make<KPViewFinder>();
    finder->setFrame({ { 0, 0 }, { 375, 600 } });
    // The side is the shorter edge, 375, and the rest of the height is split evenly: (600 - 375) /
    // 2 = 112.5.
    EXPECT_EQ(finder->viewFinderFrame(), (Rect { { 0, 112.5 }, { 375, 375 } }));
    EXPECT_EQ(KPViewFinder::cornerRadius, 70);
    EXPECT_FALSE(finder->isUserInteractionEnabled());
}

TEST_F(PhotoIconEditor, SavingWithoutAPicture)
{
    // A contact icon without a picture gives the male glyph; a photo icon gives none.
    auto contactEditor = open(KPContactActionIcon::entryWithVariable(String(), 0, { 0, 0 }));
    EXPECT_EQ(contactEditor->title(), String("Contact Icon"));
    EXPECT_TRUE(contactEditor->btnSave()->isEnabled());
    contactEditor->doSave();
    ASSERT_EQ(m_recorder->chosen.size(), 1u);
    auto* glyph = Value(m_recorder->chosen[0]).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male.png"));
    // Frees the root screen, on which open() presents the second editor.
    root().dismissViewController(false);
    drain();

    auto photoEditor = open(make<KPPhotoActionIcon>());
    EXPECT_EQ(photoEditor->title(), String("Photo Icon"));
    EXPECT_FALSE(photoEditor->btnSave()->isEnabled());
    // Called past the disabled button: the save still reaches the delegate, with a null icon.
    photoEditor->doSave();
    ASSERT_EQ(m_recorder->chosen.size(), 2u);
    EXPECT_FALSE(m_recorder->chosen[1]);

    // A mandatory picture: Save does nothing without one.
    photoEditor->setMandatory(true);
    photoEditor->doSave();
    EXPECT_EQ(m_recorder->chosen.size(), 2u);
    photoEditor->doCancel();
    EXPECT_EQ(m_recorder->cancelled, 1);
}

TEST_F(PhotoIconEditor, PastedPicturesAreReducedAndSavedAsTheSquare)
{
    auto editor = open(make<KPPhotoActionIcon>());
    Pasteboard::generalPasteboard()->setImage(UIImageExtended::imageWithColor(*Color::create(0, 0.5, 1), { 4000, 3000 }));
    editor->doPaste();
    ASSERT_TRUE(editor->picture());
    // Both sides shrink by the same factor, 360 / 4000 = 0.09, so 3000 becomes 270.
    EXPECT_EQ(editor->picture()->size(), (Size { 360, 270 }));
    EXPECT_TRUE(editor->btnSave()->isEnabled());
    Pasteboard::generalPasteboard()->setImage(UIImageExtended::imageWithColor(*Color::create(1, 0.5, 0), { 200, 100 }));
    editor->doPaste();
    // A second paste replaces the first picture, and one this small keeps its size.
    EXPECT_EQ(editor->picture()->size(), (Size { 200, 100 }));

    editor->doSave();
    ASSERT_EQ(m_recorder->chosen.size(), 1u);
    auto* icon = Value(m_recorder->chosen[0]).as<KPPhotoActionIcon>();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->fileName(), String("icon-action.png"));
    ASSERT_TRUE(icon->icon());
    EXPECT_EQ(icon->icon()->size().width, icon->icon()->size().height);
}

TEST_F(PhotoIconEditor, DoubleTapZoomsInAndBack)
{
    auto editor = open(make<KPPhotoActionIcon>());
    editor->setImage(UIImageExtended::imageWithColor(*Color::create(0, 0.5, 1), { 300, 300 }));
    auto scroll = editor->scrollView();
    // The first double tap goes to the largest zoom and the same tap again returns to 1; each is
    // given half a second before the scale is read.
    editor->doubleTap({ 100, 100 });
    later(0.5);
    EXPECT_EQ(scroll->zoomScale(), scroll->maximumZoomScale());
    editor->doubleTap({ 100, 100 });
    later(0.5);
    EXPECT_EQ(scroll->zoomScale(), 1);
}
