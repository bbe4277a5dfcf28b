#include "ExtensionProcess.h"
#include "HostOrvexSupport.h"
#include "intents/IntentsOrvexSupport.h"
#include "ui/ViewController.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

// A chat code block's Copy link reaches the message table of the same process as the notification
// "$orvexNotification$" with the link under "url", from the host support's opening and routing alike;
// other links of our scheme are not taken for it.
TEST(HostDuties, CopyLinksOfChatCodeBlocksArePostedInTheProcess)
{
    auto support = make<HostOrvexSupport>();
    std::vector<String> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver("$orvexNotification$", [&](const Notification& note) {
        Value link = note.userInfo() ? note.userInfo()->get("url") : Value();
        posted.push_back(link.as<URL>() ? link.as<URL>()->absoluteString() : String("(no link)"));
    });
    auto copy = URL::create("orvex://$orvexNotification$?chatMessage.textCopyUID=5E1A0B3C-7D2E-4F40-9A51-6B7C8D9E0F12&chatMessage.name=Copy");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(support->openURL(copy.get()));
    EXPECT_TRUE(support->handleLocalURL(copy.get()));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], copy->absoluteString());
    EXPECT_EQ(posted[1], copy->absoluteString());

    auto action = URL::create("orvex://squares?orvex-ask=0");
    EXPECT_FALSE(support->handleLocalURL(action.get()));
    auto other = URL::create("orvex://orvexNotification?url=x");
    EXPECT_FALSE(support->handleLocalURL(other.get()));
    EXPECT_EQ(posted.size(), 2u);

    // `orvex open` takes it too, rather than turning it down as a link to no action.
    OrvexTest::TemporaryDirectory home;
    std::string output = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, { "open", copy->absoluteString().utf8() });
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
}

// A task that asks first whether a link can be opened must hear what opening would do: the intents
// extension opens nothing, so it can open nothing.
TEST(HostDuties, TheIntentsExtensionCanOpenWhatItOpens)
{
    auto support = make<IntentsOrvexSupport>();
    EXPECT_EQ(support->projectType(), KPProjectTypeIntentsExtension);
    EXPECT_FALSE(support->rootViewController());
    for (const char* link : { "orvex://squares", "https://example.com/", "tel:123", "mailto:ann@example.com" }) {
        SCOPED_TRACE(link);
        auto url = URL::create(link);
        ASSERT_TRUE(url);
        bool opened = support->openURL(url.get());
        EXPECT_EQ(support->canOpenURL(url.get()), opened);
    }
}
