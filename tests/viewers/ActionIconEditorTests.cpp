#include "ViewersTestSupport.h"
#include "viewers/KPActionIconEditor.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPAppActionIcon.h"
#include "model/KPContactActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPIconDataSource.h"
#include "model/KPPhotoActionIcon.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "support/VirtualClock.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "utilities/KPChoice.h"
#include "utilities/UIColorExtended.h"
#include "utilities/UIImageExtended.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

class ViewersIconEditorRecorder final : public Object, public KPActionIconEditorDelegate {
    ORVEX_OBJECT(ViewersIconEditorRecorder, Object)
public:
    ViewersIconEditorRecorder() = default;
    void actionIconEditorFinished(KPActionIconEditor&, bool saved) override { reports.push_back(saved); }
    std::vector<bool> reports;
};
ORVEX_DEFINE_CLASS(ViewersIconEditorRecorder)

namespace {

class ActionIconEditor : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(root().presentViewController(m_navigation, false));
        drain();
    }

    RefPtr<KPActionIconEditor> push(KPActionIconHolder& holder)
    {
        auto editor = KPActionIconEditor::execute(m_host.get(), &holder, m_recorder.get(), true);
        drain();
        return editor;
    }

    void back()
    {
        m_navigation->popViewController(false);
        drain();
    }

    void selectType(KPActionIconEditor& editor, int64_t type)
    {
        editor.segIconType().setSelectedSegmentIndex(type);
        editor.iconTypeChanged();
        later(0.5);
    }

    OrvexTest::VirtualClock m_clock { Date(800000000) };
    RefPtr<ViewController> m_host { make<ViewController>() };
    RefPtr<NavigationController> m_navigation { NavigationController::create(m_host) };
    RefPtr<ViewersIconEditorRecorder> m_recorder { make<ViewersIconEditorRecorder>() };
    RefPtr<KPAction> m_action { KPAction::actionWithUid("icon-editor-action", "Icons", nullptr, 0, nullptr, nullptr, nullptr) };
};

} // namespace

TEST_F(ActionIconEditor, SegmentsFollowWhatTheHolderMayCarry)
{
    auto choice = make<KPChoice>();
    auto editor = push(*choice);
    EXPECT_FALSE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypeContactPhoto));
    EXPECT_FALSE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypePhoto));
    // Without an icon the editor opens on the app kind, two sections shown.
    EXPECT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypeAppIcon);
    EXPECT_EQ(editor->shownSectionCount(), 2u);
    back();

    editor = push(*m_action);
    EXPECT_TRUE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypeContactPhoto));
    EXPECT_TRUE(editor->segIconType().isEnabledForSegmentAtIndex(KPActionIconTypePhoto));
    selectType(*editor, KPActionIconTypePhoto);
    EXPECT_EQ(editor->shownSectionCount(), 1u);
}

TEST_F(ActionIconEditor, GlyphDefaultsDependOnContactSupport)
{
    auto editor = push(*m_action);
    selectType(*editor, KPActionIconTypeGlyph);
    auto* glyph = Value(editor->previewedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male.png"));
    EXPECT_EQ(UIColorExtended::hexString(*glyph->backgroundColor()), String("2B6CC4"));
    back();

    auto choice = make<KPChoice>();
    editor = push(*choice);
    selectType(*editor, KPActionIconTypeGlyph);
    glyph = Value(editor->previewedIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("856-lightning-bolt-selected.png"));
}

TEST_F(ActionIconEditor, GlyphIconsAreEditedOnACopyAndWrittenBackWithTheirColours)
{
    auto icon = KPCustomActionIcon::iconWithFileName("701-star.png", Color::create(1, 1, 1), Color::create(1, 0, 0));
    m_action->setActionIcon(icon);
    auto editor = push(*m_action);
    EXPECT_EQ(editor->segIconType().selectedSegmentIndex(), KPActionIconTypeGlyph);
    EXPECT_FALSE(editor->dirty());
    ASSERT_TRUE(editor->previewedIcon());
    EXPECT_NE(editor->previewedIcon(), RefPtr<KPActionIcon>(icon));

    editor->colorsEditorChanged(Color::create(0, 0, 0), Color::create(0, 1, 0), true);
    EXPECT_TRUE(editor->dirty());
    // The holder keeps its icon until the editor writes back.
    EXPECT_EQ(m_action->actionIcon(), RefPtr<KPActionIcon>(icon));
    back();
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    auto* stored = Value(m_action->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fileName(), String("701-star.png"));
    EXPECT_EQ(UIColorExtended::hexString(*stored->backgroundColor()), String("00FF00"));
    auto background = KPSettings::getInstance().recentBackgroundColors();
    ASSERT_GE(background->count(), 1u);
    EXPECT_TRUE(background->at(0).as<Color>()->isEqual(*Color::create(0, 1, 0)));
}

TEST_F(ActionIconEditor, CloseRefusalsAndTheContactFallback)
{
    auto editor = push(*m_action);
    selectType(*editor, KPActionIconTypeContactPhoto);
    EXPECT_EQ(editor->closeRefusal(),
        String("There's no contact photo selected.\nPlease select a contact for the action or choose a different icon."));
    editor->doSave();
    drain();
    ASSERT_TRUE(presenter->lastAlert());
    EXPECT_EQ(presenter->lastAlert()->title(), String("Error"));
    EXPECT_TRUE(m_recorder->reports.empty());
    presenter->lastAlert()->dismissViewController(false);
    drain();
    selectType(*editor, KPActionIconTypePhoto);
    EXPECT_EQ(editor->closeRefusal(), String("There's no photo selected.\nPlease select a photo or choose a different icon."));

    // A contact copy with a picture but no file name is stored as the male glyph.
    selectType(*editor, KPActionIconTypeContactPhoto);
    editor->contactIconCopy()->setIcon(UIImageExtended::imageWithColor(*Color::create(0, 0, 1), { 10, 10 }));
    EXPECT_TRUE(editor->closeRefusal().isNull());
    editor->fromForm();
    auto* glyph = Value(m_action->actionIcon()).as<KPCustomActionIcon>();
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->fileName(), String("769-male.png"));
}

TEST_F(ActionIconEditor, SaveBackAndForcedChanges)
{
    // Save without changes still reports YES, after the pop.
    auto editor = push(*m_action);
    editor->doSave();
    later(0.6);
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true }));
    EXPECT_EQ(m_navigation->topViewController(), m_host);
    ASSERT_TRUE(m_action->actionIcon());
    EXPECT_EQ(m_action->actionIcon()->type(), KPActionIconTypeAppIcon);

    // Back without changes reports nothing; with `forceDirty` it writes back and reports.
    auto choice = make<KPChoice>();
    push(*choice);
    back();
    EXPECT_EQ(m_recorder->reports.size(), 1u);
    EXPECT_FALSE(choice->actionIcon());
    editor = push(*choice);
    editor->setForceDirty(true);
    back();
    EXPECT_EQ(m_recorder->reports, (std::vector<bool> { true, true }));
    EXPECT_TRUE(choice->actionIcon());
}
