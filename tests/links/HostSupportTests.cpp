/*
 * Checks the answers of the host support object while none is installed, and the names given to
 * project types.
 */
#include "LinksTestSupport.h"
#include "net/URL.h"
#include "services/KPOrvexSupport.h"
#include "ui/ViewController.h"
#include <gtest/gtest.h>

using namespace Orvex;

TEST(HostSupport, NothingInstalledAnswersAsAnAppWithoutAWindow)
{
    // The support object is set through a static call, so one left by an earlier test is cleared
    // first.
    KPOrvexSupport::setOrvexSupport(nullptr);
    auto support = KPOrvexSupport::orvexSupport();
    EXPECT_EQ(support, KPOrvexSupport::orvexSupport()) << "made once and kept";
    EXPECT_EQ(support->projectType(), 0);
    EXPECT_FALSE(support->rootViewController());
    EXPECT_FALSE(support->topmostPresentedViewController());
    auto link = URL::create("https://example.com/");
    EXPECT_FALSE(support->canOpenURL(link.get()));
    EXPECT_FALSE(support->openURL(link.get()));
    EXPECT_FALSE(support->handleLocalURL(URL::create("orvex://paste").get()));

    struct Case {
        int64_t type;
        const char* name;
    } names[] = { { 0, "Orvex App" }, { 1, "Orvex Widget" }, { 2, "Orvex Extension" }, { 3, "iMessage Extension" },
        { 4, nullptr }, { -1, nullptr } };
    // The types 4 and -1 lie just outside the named range of 0 to 3, and a null name in the table
    // stands for a default String.
    for (const auto& c : names)
        EXPECT_EQ(KPOrvexSupport::projectTypeName(c.type), c.name ? String(c.name) : String()) << c.type;
}
