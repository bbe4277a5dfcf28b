/*
 * Serves HTTP to a test from its own process: start binds a free port, runs the accept loop on a
 * thread and waits until it runs; stop ends the loop and joins the thread. base holds a usable
 * address only after a successful start.
 */
#include "support/LoopbackHTTPServer.h"

#include <zlib.h>

#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace OrvexTest {

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    stop();
}

void LoopbackHTTPServer::start()
{
    m_server.set_keep_alive_max_count(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port < 0) {
        ADD_FAILURE() << "No loopback port to serve HTTP on";
        return;
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // The server's stop does nothing until it runs: a test quicker than the thread would leave it
    // listening for ever.
    if (!waitUntil([this] { return m_server.is_running(); }))
        ADD_FAILURE() << "The loopback HTTP server did not start listening";
}

void LoopbackHTTPServer::stop()
{
    // There is no thread before start, after a failed bind or after an earlier stop, so the
    // destructor can follow an explicit stop.
    if (!m_thread.joinable())
        return;
    m_server.stop();
    m_thread.join();
}

Orvex::String LoopbackHTTPServer::base() const
{
    return "http://127.0.0.1:" + Orvex::String::number(int64_t(m_port));
}

std::string LoopbackHTTPServer::gzipped(std::string_view plain)
{
    z_stream stream {};
    // The added 16 asks zlib for a gzip header and trailer: 16 + 15 = 31.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // Room for the worst case lets one Z_FINISH call complete the stream.
    std::string packed(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(done ? stream.total_out : 0);
    deflateEnd(&stream);
    return packed;
}

} // namespace OrvexTest
