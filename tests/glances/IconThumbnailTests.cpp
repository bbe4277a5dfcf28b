/*
 * Checks the thumbnail cache for action icons through the delegate it asks for icons and reports
 * to. A request for data with an icon not yet drawn returns a transparent placeholder and queues
 * work, which the main run loop carries out later. The tests therefore ask, drain the queue, and
 * then look at the draw count, the recorded reports or a second request. Data objects share one
 * hash on purpose, so that a mix-up between them would show.
 */
#include "GlanceTestSupport.h"
#include "image/Image.h"
#include "launcher/KPActionIconThumbnailCache.h"
#include "loop/RunLoop.h"
#include "model/KPCustomActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "utilities/KPChoice.h"
#include <gtest/gtest.h>
#include <map>

using namespace Orvex;
using namespace GlanceTest;

namespace {

// Data objects whose hashes are all the same: only their identity tells them apart.
class SameHash final : public Object {
    ORVEX_OBJECT(SameHash, Object)
public:
    SameHash() = default;
    size_t hash() const override { return 42; }
};

// Serves as both the source of icons and the log of finished thumbnails. An object without an
// entry in `icons` gets null, which tells the cache that it has no icon.
class IconRecorder final : public KPActionIconThumbnailCacheDelegate {
public:
    RefPtr<KPActionIcon> actionIconForData(KPActionIconThumbnailCache&, const Value& data) override
    {
        ++asked;
        auto found = icons.find(data.object());
        return found == icons.end() ? nullptr : found->second;
    }
    void thumbnailAvailable(KPActionIconThumbnailCache&, const RefPtr<Image>& image, const Value& data) override
    {
        // Both lists grow together, so the same index in each belongs to one report.
        reported.push_back(data.object());
        images.push_back(image);
    }
    // Keyed by address and without a reference to the data, so a test has to hold on to its data
    // objects for as long as their entries are used.
    std::map<Object*, RefPtr<KPActionIcon>> icons;
    std::vector<Object*> reported;
    std::vector<RefPtr<Image>> images;
    size_t asked { 0 };
};

class IconThumbnails : public GlanceTest::GlanceTest {
protected:
    IconThumbnails()
        : m_cache(make<KPActionIconThumbnailCache>())
    {
        m_cache->setDelegate(&m_recorder);
    }
    // The cache was given the address of a member, so the link is cut before the recorder is
    // destroyed.
    ~IconThumbnails() override { m_cache->setDelegate(nullptr); }

    // The icon is registered before the object is returned, so it is ready for the first request.
    // All icons share one glyph and differ only by background, which is what the pixel checks look
    // at.
    RefPtr<Object> dataWithIcon(RefPtr<Color> background)
    {
        auto data = make<SameHash>();
        m_recorder.icons[data.get()] = KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, std::move(background));
        return data;
    }

    void drain()
    {
        // Waits for the queue to empty, not for a fixed time. A failure here ends only this
        // helper, not the calling test.
        ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return m_cache->queuedCount() == 0; }));
    }

    IconRecorder m_recorder;
    RefPtr<KPActionIconThumbnailCache> m_cache;
};

} // namespace

ORVEX_DEFINE_CLASS(SameHash)

TEST_F(IconThumbnails, DataWithoutAnIconHasNoThumbnailAndQueuesNothing)
{
    auto data = make<SameHash>();
    EXPECT_FALSE(m_cache->thumbnailForData(Value(data)));
    EXPECT_EQ(m_cache->queuedCount(), 0u);
}

TEST_F(IconThumbnails, AnObjectAskedThreeTimesIsDrawnAndReportedOnce)
{
    auto data = dataWithIcon(Color::create(1, 0, 0, 1));
    for (int asked = 0; asked < 3; ++asked) {
        RefPtr<Image> placeholder = m_cache->thumbnailForData(Value(data));
        ASSERT_TRUE(placeholder);
        EXPECT_EQ(placeholder->size(), (Size { 36, 36 }));
        EXPECT_TRUE(isTransparent(pixelAt(*placeholder, { 18, 18 })));
    }
    // Repeated requests are not merged when queued: three entries wait, yet only one of them leads
    // to a drawing and a report.
    EXPECT_EQ(m_cache->queuedCount(), 3u);
    drain();
    EXPECT_EQ(m_cache->drawCount(), 1u);
    ASSERT_EQ(m_recorder.reported.size(), 1u);
    RefPtr<Image> made = m_cache->thumbnailForData(Value(data));
    // Compares addresses: the cache must hand out the very image it reported, not an equal one.
    EXPECT_EQ(made.get(), m_recorder.images[0].get());
    // Two points below the top edge, in the middle, the background shows beside the glyph; the
    // centre could hit the glyph itself.
    EXPECT_TRUE(isNear(pixelAt(*made, { 18, 2 }), 255, 0, 0, 90)) << "the icon's own background";
}

TEST_F(IconThumbnails, ObjectsThatShareAHashKeepThumbnailsOfTheirOwn)
{
    auto red = dataWithIcon(Color::create(1, 0, 0, 1));
    auto blue = dataWithIcon(Color::create(0, 0, 1, 1));
    m_cache->thumbnailForData(Value(red));
    m_cache->thumbnailForData(Value(blue));
    drain();
    // A cache that went by the hash alone would take blue for red, which both hash to 42, and draw
    // once.
    EXPECT_EQ(m_cache->drawCount(), 2u);
    EXPECT_TRUE(isNear(pixelAt(*m_cache->thumbnailForData(Value(red)), { 18, 2 }), 255, 0, 0, 90));
    EXPECT_TRUE(isNear(pixelAt(*m_cache->thumbnailForData(Value(blue)), { 18, 2 }), 0, 0, 255, 90));
}

TEST_F(IconThumbnails, AChangedIconOrAppearanceMisses)
{
    auto data = dataWithIcon(Color::create(1, 0, 0, 1));
    m_cache->thumbnailForData(Value(data));
    drain();
    // The fixture's destructor sets the style back to light.
    Appearance::setCurrentInterfaceStyle(InterfaceStyle::Dark);
    m_cache->thumbnailForData(Value(data));
    drain();
    EXPECT_EQ(m_cache->drawCount(), 2u) << "light and dark thumbnails are kept apart";
    // The data object stays the same and only its icon is replaced, so its identity alone is not
    // enough for a hit.
    m_recorder.icons[data.get()] = KPCustomActionIcon::iconWithFileName("715-globe-selected", nullptr, Color::create(0, 1, 0, 1));
    m_cache->thumbnailForData(Value(data));
    drain();
    EXPECT_EQ(m_cache->drawCount(), 3u) << "a data object whose icon changed gets a new thumbnail";
    // Owners that hand out fresh copies of their icons at every call still hit.
    m_recorder.icons[data.get()] = Value(m_recorder.icons[data.get()]->clone()).asRef<KPActionIcon>();
    m_cache->thumbnailForData(Value(data));
    drain();
    EXPECT_EQ(m_cache->drawCount(), 3u) << "a copy of the same icon is served from the cache";
}

TEST_F(IconThumbnails, TheCacheKeepsTheMostRecentlyUsedWithinItsLimit)
{
    std::vector<RefPtr<Object>> data;
    for (size_t index = 0; index < KPActionIconThumbnailCache::cacheLimit + 10; ++index) {
        // The vector keeps every object alive, so no address is reused and no entry in the
        // recorder is overwritten.
        data.push_back(dataWithIcon(Color::create(0, 0, 1, 1)));
        m_cache->thumbnailForData(Value(data.back()));
        // The first thumbnail is finished before any other is requested, which makes it the least
        // recently used for certain, whatever order the rest are drawn in.
        if (index == 0)
            drain();
    }
    drain();
    EXPECT_EQ(m_cache->cachedCount(), KPActionIconThumbnailCache::cacheLimit);
    size_t drawn = m_cache->drawCount();
    m_cache->thumbnailForData(Value(data.back()));
    // A hit queues nothing, so an empty queue right after the request shows that the thumbnail was
    // still cached.
    EXPECT_EQ(m_cache->queuedCount(), 0u) << "the newest is kept";
    m_cache->thumbnailForData(Value(data.front()));
    drain();
    EXPECT_EQ(m_cache->drawCount(), drawn + 1) << "the oldest went first and is drawn again";
    m_cache->clearCache();
    EXPECT_EQ(m_cache->cachedCount(), 0u);
}
