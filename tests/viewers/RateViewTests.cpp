/*
 * Checks the five-star rating control: where its stars lie, how touches and drags become a rate,
 * which rates it accepts and how a tint changes its images. The fixture places the control in the
 * root view at its fitting size and attaches a recorder as delegate. Touches are built in window
 * coordinates and passed straight to the control, after which tests compare the rate, the recorded
 * changes and the images shown.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPRateView.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "ui/Touch.h"
#include "ui/Window.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

// Keeps each reported rate in order, so a test can see a missing or repeated report and not just
// the last value.
class ViewersRateRecorder final : public Object, public KPRateViewDelegate {
    ORVEX_OBJECT(ViewersRateRecorder, Object)
public:
    ViewersRateRecorder() = default;
    void rateViewRateChanged(KPRateView&, int32_t rate) override { rates.push_back(rate); }
    std::vector<int32_t> rates;
};
ORVEX_DEFINE_CLASS(ViewersRateRecorder)

namespace {

class RateView : public ViewerTest {
protected:
    void SetUp() override
    {
        // Runs first, because the root controller is used below. The frame is set before any
        // touch, as the star positions depend on the bounds.
        ViewerTest::SetUp();
        m_rateView->setDelegate(m_recorder.get());
        m_rateView->setFrame({ { 20, 100 }, m_rateView->sizeThatFits({}) });
        root().view()->addSubview(m_rateView);
    }

    // Any phase other than Began is delivered as a move.
    void touch(TouchPhase phase, Point inView)
    {
        Touch touch;
        touch.phase = phase;
        // A null target view converts to window coordinates, which is what the touch carries.
        touch.locationInWindow = m_rateView->convertPointToView(inView, nullptr);
        touch.firstLocationInWindow = touch.locationInWindow;
        touch.view = m_rateView;
        if (phase == TouchPhase::Began)
            m_rateView->touchesBegan(touch);
        else
            m_rateView->touchesMoved(touch);
    }

    Point centreOfStar(int32_t index)
    {
        Rect frame = m_rateView->starFrame(index, m_rateView->bounds().size);
        return { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 };
    }

    RefPtr<KPRateView> m_rateView { make<KPRateView>() };
    RefPtr<ViewersRateRecorder> m_recorder { make<ViewersRateRecorder>() };
};

} // namespace

TEST_F(RateView, GeometryAtTheFittingSizeAndWider)
{
    double side = m_rateView->starSide();
    ASSERT_GT(side, 0);
    Size fitting = m_rateView->sizeThatFits({});
    // Five stars, four gaps of 5 and 10 points left free on the right: with a side of 20 this is
    // 100 + 20 + 10 = 130 wide and 30 high.
    EXPECT_EQ(fitting, (Size { 5 * side + 30, side + 10 }));
    for (int32_t index = 0; index < 5; ++index)
        EXPECT_EQ(m_rateView->starFrame(index, fitting), (Rect { { index * (side + 5), 0 }, { side, side } })) << index;
    // Wider bounds centre the row, leaving 10 points free on the right and at the bottom.
    Rect first = m_rateView->starFrame(0, { fitting.width + 40, fitting.height + 20 });
    // Half of the extra space lies before the row: 40 / 2 = 20 across and 20 / 2 = 10 down.
    EXPECT_EQ(first.origin, (Point { 20, 10 }));
}

TEST_F(RateView, TouchesAndDragsSetTheRate)
{
    // Star indexes start at 0 and rates at 1, so the star with index 2 sets the rate 3.
    touch(TouchPhase::Began, centreOfStar(2));
    EXPECT_EQ(m_rateView->rate(), 3);
    EXPECT_EQ(m_recorder->rates, (std::vector<int32_t> { 3 }));

    // A drag across the stars tells every change once; the same star again tells nothing.
    touch(TouchPhase::Moved, centreOfStar(3));
    touch(TouchPhase::Moved, { centreOfStar(3).x + 2, centreOfStar(3).y });
    touch(TouchPhase::Moved, centreOfStar(4));
    touch(TouchPhase::Moved, centreOfStar(0));
    EXPECT_EQ(m_recorder->rates, (std::vector<int32_t> { 3, 4, 5, 1 }));

    // Between two stars: unchanged.
    Rect second = m_rateView->starFrame(1, m_rateView->bounds().size);
    // The gap is 5 points wide, so 2.5 past the right edge of the second star is its middle and
    // lies on neither star.
    touch(TouchPhase::Moved, { second.origin.x + second.size.width + 2.5, centreOfStar(1).y });
    EXPECT_EQ(m_rateView->rate(), 1);
    EXPECT_EQ(m_recorder->rates.size(), 4u);
}

namespace {

// Which of the five stars show the selected image, left to right.
std::vector<bool> selectedStars(KPRateView& view)
{
    std::vector<bool> selected;
    for (const auto& star : view.subviews()) {
        // A subview that is no image view counts as not selected. Images are compared by identity,
        // not by their pixels.
        auto* image = dynamic_cast<ImageView*>(star.get());
        selected.push_back(image && image->image() == view.starImageSelected());
    }
    return selected;
}

} // namespace

TEST_F(RateView, AboveFiveIsIgnoredAndBelowZeroShowsNoStar)
{
    m_rateView->setRate(3);
    EXPECT_EQ(selectedStars(*m_rateView), (std::vector<bool> { true, true, true, false, false }));
    // Too high a rate is dropped and not lowered to 5, so the earlier 3 stays.
    m_rateView->setRate(6);
    EXPECT_EQ(m_rateView->rate(), 3);
    EXPECT_EQ(selectedStars(*m_rateView), (std::vector<bool> { true, true, true, false, false }));
    m_rateView->setRate(3);
    m_rateView->setRate(5);
    EXPECT_EQ(selectedStars(*m_rateView), (std::vector<bool> { true, true, true, true, true }));
    // Too low a rate is handled differently: it is raised to 0.
    m_rateView->setRate(-3);
    EXPECT_EQ(m_rateView->rate(), 0);
    EXPECT_EQ(selectedStars(*m_rateView), (std::vector<bool> { false, false, false, false, false }));
    // The rejected 6 and the second 3 changed nothing and were not reported; -3 is reported as the
    // 0 it became.
    EXPECT_EQ(m_recorder->rates, (std::vector<int32_t> { 3, 5, 0 }));
}

TEST_F(RateView, TintRecoloursBothStars)
{
    auto plain = m_rateView->starImage();
    auto selected = m_rateView->starImageSelected();
    m_rateView->setTintColor(Color::create(1, 0, 0));
    EXPECT_NE(m_rateView->starImage(), plain);
    EXPECT_NE(m_rateView->starImageSelected(), selected);
    // Setting a rate after the tint shows that the stars now use the recoloured images; a star
    // still holding an old one fails the loop below.
    m_rateView->setRate(2);
    EXPECT_EQ(selectedStars(*m_rateView), (std::vector<bool> { true, true, false, false, false }));
    for (const auto& star : m_rateView->subviews()) {
        auto* image = dynamic_cast<ImageView*>(star.get());
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->image() == m_rateView->starImage() || image->image() == m_rateView->starImageSelected());
    }
}
