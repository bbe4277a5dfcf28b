#pragma once

#include "runtime/String.h"
#include <httplib.h>
#include <thread>

namespace OrvexTest {

// A cpp-httplib server on a free loopback port, serving on a thread of its own. Its owner adds the
// routes to server() and then calls start(); the server stops with the object, or at stop(). Declare it
// after whatever its handlers use, so that it stops before they go. Each connection carries one
// request: no idle keep-alive connection holds up the stop.
class LoopbackHTTPServer {
public:
    LoopbackHTTPServer() = default;
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    httplib::Server& server() { return m_server; }
    // Returns once the server listens.
    void start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>", to which a test appends its path.
    Orvex::String base() const;

    // The gzip form of the bytes, for a body sent with "Content-Encoding: gzip" (under a type the
    // server does not compress itself, such as "application/octet-stream").
    static std::string gzipped(std::string_view plain);

private:
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
};

} // namespace OrvexTest
