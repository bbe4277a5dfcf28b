/*
 * Drives URLLoader's asynchronous loads against a loopback server and checks what their callbacks
 * report: authentication challenges, upload progress, the answer's status and bytes, and errors. A
 * test starts a load with the callbacks of an Outcome, waits on its `ended` until the load
 * finishes or fails, and only then reads what was collected. LoaderServer offers one path that
 * demands Basic credentials and one that answers with the size of the body it received, so both
 * ends of an exchange can be compared.
 */
#include "net/URLLoader.h"
#include "support/LoopbackHTTPServer.h"
#include "support/TestSupport.h"
#include "loop/ConditionWait.h"
#include <gtest/gtest.h>
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// What one asynchronous load reported, collected for the test thread.
struct Outcome {
    // Held while challenges, sent and expected are written. The other results are written without
    // it, and the tests read them only after waiting on `ended`.
    std::mutex lock;
    ConditionWait ended;
    std::vector<URLAuthenticationChallenge> challenges;
    std::vector<int64_t> sent;
    int64_t expected { 0 };
    int32_t status { 0 };
    std::string body;
    std::optional<URLError> error;

    // The callbacks capture `this`, so the Outcome has to outlive the load. An empty `answer`
    // leaves the challenge hook unset, which is how a test asks for a load without one.
    URLLoaderCallbacks callbacks(std::function<URLChallengeAnswer(const URLAuthenticationChallenge&, int)> answer)
    {
        URLLoaderCallbacks callbacks;
        callbacks.didSendBodyData = [this](int64_t, int64_t total, int64_t size) {
            std::lock_guard guard(lock);
            sent.push_back(total);
            expected = size;
        };
        if (answer) {
            callbacks.didReceiveAuthenticationChallenge = [this, answer](const URLAuthenticationChallenge& challenge) {
                std::lock_guard guard(lock);
                // Stored before `answer` runs, so the number passed along is 1 for the first
                // challenge. The lock is still held during that call, and std::mutex is not
                // recursive: an `answer` that took it again would hang.
                challenges.push_back(challenge);
                return answer(challenge, static_cast<int>(challenges.size()));
            };
        }
        callbacks.didReceiveResponse = [this](const URLResponse& response) { status = response.statusCode(); };
        callbacks.didReceiveData = [this](std::span<const uint8_t> bytes) { body.append(bytes.begin(), bytes.end()); };
        callbacks.didFinishLoading = [this] { ended.resume(); };
        callbacks.didFailWithError = [this](const URLError& failure) {
            error = failure;
            ended.resume();
        };
        return callbacks;
    }
};

class LoaderServer {
public:
    LoaderServer()
    {
        m_http.server().Get("/private", [](const httplib::Request& request, httplib::Response& response) {
            // The credential "u" / "p" produces this header value; "u" / "x" does not, and gets
            // the 401 with a new challenge.
            if (request.get_header_value("Authorization") == "Basic dTpw") {
                response.set_content("in", "text/plain");
                return;
            }
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"the realm\", charset=\"UTF-8\"");
            response.set_content("denied", "text/plain");
        });
        m_http.server().Post("/upload", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::to_string(request.body.size()), "text/plain");
        });
        m_http.start();
    }
    String base() const { return m_http.base(); }

private:
    LoopbackHTTPServer m_http;
};

TEST(URLLoaderChallenge, ChallengesNameTheirServerAndCountFailures)
{
    LoaderServer server;
    // An ASSERT inside a lambda returns from the lambda alone, so after a timeout the test would
    // still go on to its checks of the outcome.
    auto load = [&](std::function<URLChallengeAnswer(const URLAuthenticationChallenge&, int)> answer, Outcome& outcome) {
        URLRequest request(URL::create(server.base() + "/private"), 10);
        auto task = URLLoader::shared().start(request, outcome.callbacks(std::move(answer)));
        ASSERT_EQ(outcome.ended.wait(std::chrono::seconds(10)), ConditionWait::Result::Resumed);
    };

    Outcome accepted;
    load([](const URLAuthenticationChallenge&, int) { return URLChallengeAnswer::useCredential("u", "p"); }, accepted);
    EXPECT_FALSE(accepted.error);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "in");
    ASSERT_EQ(accepted.challenges.size(), 1u);
    const auto& space = accepted.challenges[0].protectionSpace;
    EXPECT_EQ(space.protocol, "http");
    EXPECT_EQ(space.host, "127.0.0.1");
    // The port is taken from the server's own base link, so the test does not depend on a fixed
    // number.
    EXPECT_EQ(space.port, static_cast<int32_t>(URL::create(server.base())->port().value_or(0)));
    EXPECT_EQ(space.realm, "the realm");
    EXPECT_EQ(space.authenticationMethod, "Basic");
    EXPECT_FALSE(space.receivesCredentialSecurely());
    EXPECT_EQ(accepted.challenges[0].previousFailureCount, 0);
    EXPECT_EQ(accepted.challenges[0].failureResponse.statusCode(), 401);

    // A wrong credential: the second challenge counts one failure; cancelling fails the load.
    Outcome refused;
    // The first challenge has a failure count of 0 and gets the wrong password; the server refuses
    // it, the second challenge arrives with a count of 1, and that one is cancelled. Without the
    // cancel branch the same credential would be offered again.
    load([](const URLAuthenticationChallenge& challenge, int) {
        return challenge.previousFailureCount == 0 ? URLChallengeAnswer::useCredential("u", "x") : URLChallengeAnswer::cancel();
    }, refused);
    ASSERT_EQ(refused.challenges.size(), 2u);
    EXPECT_EQ(refused.challenges[1].previousFailureCount, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, URLError::userCancelledAuthentication);

    // Going on without a credential delivers the 401 answer with its bytes.
    Outcome plain;
    load([](const URLAuthenticationChallenge&, int) { return URLChallengeAnswer(); }, plain);
    EXPECT_FALSE(plain.error);
    EXPECT_EQ(plain.status, 401);
    EXPECT_EQ(plain.body, "denied");

    // Without the hook, a 401 is an answer like any other.
    Outcome unasked;
    load(nullptr, unasked);
    EXPECT_TRUE(unasked.challenges.empty());
    EXPECT_EQ(unasked.status, 401);
    EXPECT_EQ(unasked.body, "denied");
}

TEST(URLLoaderChallenge, UploadProgressReachesTheBodySize)
{
    LoaderServer server;
    Outcome outcome;
    URLRequest request(URL::create(server.base() + "/upload"), 10);
    request.setHTTPMethod("POST");
    request.setValue("application/octet-stream", "Content-Type");
    // 3 * 1024 * 1024 + 17 = 3145745 bytes, an odd size that the server's answer, the last
    // progress total and the announced size all have to match.
    std::string body(3 * 1024 * 1024 + 17, 'x');
    request.setHTTPBody(Data::create(std::string_view(body)));
    auto task = URLLoader::shared().start(request, outcome.callbacks(nullptr));
    ASSERT_EQ(outcome.ended.wait(std::chrono::seconds(10)), ConditionWait::Result::Resumed);
    // The streamed text is evaluated only when the expectation fails, so `error` is dereferenced
    // only when it holds a value.
    EXPECT_FALSE(outcome.error) << outcome.error->description().utf8();
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.body, std::to_string(body.size()));
    // Progress is recorded under this lock, so it is read under it too.
    std::lock_guard guard(outcome.lock);
    ASSERT_FALSE(outcome.sent.empty());
    EXPECT_TRUE(std::is_sorted(outcome.sent.begin(), outcome.sent.end()));
    EXPECT_EQ(outcome.sent.back(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(outcome.expected, static_cast<int64_t>(body.size()));
}

} // namespace
