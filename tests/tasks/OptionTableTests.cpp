// The option tables that task classes declare with KP_OPTION_TABLE: every function answers from the one
// table, in table order.

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_Stop.h"
#include "tasks/media/KPTask_ApplyPhotoFilter.h"
#include "tasks/media/KPTask_ChooseVideo.h"
#include "tasks/media/KPTask_MediaQuery.h"
#include "tasks/personal/KPTask_OpenMap.h"
#include <gtest/gtest.h>

using namespace Orvex;

// Runs six option tables through the same checks. Each case holds a class's values, names and map
// together with a pointer to its name function, and the loop compares these views position by
// position. A sample value with its expected name then ties each table to a known entry, since
// views that merely agree with each other could all be wrong.
TEST(OptionTables, EveryFunctionAnswersFromTheOneTable)
{
    struct Case {
        // Serves only as the trace label that tells which case failed.
        const char* table;
        RefPtr<Array> values;
        RefPtr<Array> names;
        RefPtr<Dictionary> namesMap;
        String (*name)(const Value&);
        Value sample;
        const char* sampleName;
    } cases[] = {
        { "stop", KPTask_Stop::stopActionTypeValues(), KPTask_Stop::stopActionTypeNames(), KPTask_Stop::stopActionTypeNamesMap(),
            &KPTask_Stop::stopActionTypeName, Value(int64_t(KPTask_Stop::Fail)), "Fail" },
        { "filters", KPTask_ApplyPhotoFilter::filters(), KPTask_ApplyPhotoFilter::filterNames(), KPTask_ApplyPhotoFilter::filterNamesMap(),
            &KPTask_ApplyPhotoFilter::filterName, Value("photoEffectNoir"), "Noir" },
        { "video sources", KPTask_ChooseVideo::chooseMediaSources(), KPTask_ChooseVideo::chooseMediaSourceNames(),
            KPTask_ChooseVideo::chooseMediaSourceNamesMap(), &KPTask_ChooseVideo::chooseMediaSourceName, Value(8), "Last 7 Days Videos" },
        { "photo sources", KPTask_ChooseMedia::chooseMediaSources(), KPTask_ChooseMedia::chooseMediaSourceNames(),
            KPTask_ChooseMedia::chooseMediaSourceNamesMap(), &KPTask_ChooseMedia::chooseMediaSourceName, Value(7), "Gallery" },
        { "queries", KPTask_MediaQuery::mediaQueryTypeValues(), KPTask_MediaQuery::mediaQueryTypeNames(),
            KPTask_MediaQuery::mediaQueryTypeNamesMap(), &KPTask_MediaQuery::mediaQueryTypeName, Value(3), "Playlists" },
        { "maps", KPTask_OpenMap::mapTypes(), KPTask_OpenMap::mapTypeNames(), KPTask_OpenMap::mapTypeNameDict(),
            &KPTask_OpenMap::mapTypeName, Value(1), "Google Map" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The loop below indexes names by the position of a value, so unequal lengths must stop
        // the test here.
        ASSERT_EQ(c.values->count(), c.names->count());
        // A value listed twice would share one key and leave the map shorter than the list: three
        // values with one repeated give two entries.
        EXPECT_EQ(c.namesMap->count(), c.values->count());
        for (size_t i = 0; i < c.values->count(); ++i) {
            EXPECT_EQ(c.namesMap->get(c.values->at(i)), c.names->at(i));
            EXPECT_EQ(Value(c.name(c.values->at(i))), c.names->at(i));
        }
        EXPECT_EQ(c.name(c.sample), c.sampleName);
        // An unknown value must give a null name, not an empty string or the value itself.
        EXPECT_TRUE(c.name(Value("not an option")).isNull());
    }
    // The video sources leave out the gallery of the photo sources.
    EXPECT_EQ(KPTask_ChooseVideo::chooseMediaSourceCount() + 1, KPTask_ChooseMedia::chooseMediaSourceCount());
}
