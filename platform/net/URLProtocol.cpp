/*
 * Chooses which protocol object serves a request and serves "file:" URLs from disk. Registered
 * classes sit in one process-wide list under a mutex, newest first; protocolForRequest asks them
 * in that order and tries the file protocol last. The file protocol does its whole load inside
 * startLoading: it checks the file, reports a response, then the data in pieces, then the end. A
 * failure is reported once and returns at once, so no finish follows it.
 */
#include "net/URLProtocol.h"

#include "types/TypeDatabase.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

namespace Orvex {

namespace {

// "file:" URLs of regular files: devices, pipes and sockets have no end to read to.
class FileURLProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;

    // Refusing a request without a URL here is what lets startLoading use the URL unchecked.
    static bool canInitWithRequest(const URLRequest& request) { return request.url() && request.url()->isFileURL(); }

    void startLoading() override
    {
        RefPtr<URL> url = request().url();
        String path = url->path();
        std::error_code error;
        std::filesystem::path file(path.isNull() ? std::string() : path.utf8());
        // The error_code overload does not throw; a status that cannot be read counts as a missing
        // file below.
        auto status = std::filesystem::status(file, error);
        if (path.isEmpty() || !std::filesystem::exists(status)) {
            client().didFailWithError(URLError::make(URLError::fileDoesNotExist));
            return;
        }
        // Must come before the regular-file test, which a directory fails too and which would
        // report the wrong error.
        if (std::filesystem::is_directory(status)) {
            client().didFailWithError(URLError::make(URLError::fileIsDirectory));
            return;
        }
        if (!std::filesystem::is_regular_file(status)) {
            client().didFailWithError(URLError::make(URLError::noPermissionsToReadFile));
            return;
        }
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            client().didFailWithError(URLError::make(URLError::noPermissionsToReadFile));
            return;
        }
        int64_t maximum = request().maximumResponseSize();
        auto size = static_cast<int64_t>(std::filesystem::file_size(file, error));
        // An unknown size of -1 passes the maximum check, so the limit then rests on the reading
        // loop.
        if (error)
            size = -1;
        if (maximum > 0 && size > maximum) {
            client().didFailWithError(URLError::tooLarge(maximum));
            return;
        }
        const TypeDatabase& types = TypeDatabase::shared();
        String mimeType = types.preferredMIMEType(types.identifierForFilenameExtension(url->pathExtension()));
        if (mimeType.isNull())
            mimeType = "application/octet-stream";
        client().didReceiveResponse(URLResponse(url, mimeType, size, {}));
        // In pieces, and no further than one byte past the maximum: a file that grows meanwhile still
        // ends the load with the loader's size error.
        std::vector<char> piece(1 << 20);
        int64_t left = maximum > 0 ? maximum + 1 : std::numeric_limits<int64_t>::max();
        while (left > 0 && stream) {
            stream.read(piece.data(), static_cast<std::streamsize>(std::min<int64_t>(left, piece.size())));
            // The last read usually falls short and sets the stream's fail state, yet gcount still
            // tells how much arrived. A file of 1.5 MiB gives pieces of 1 MiB and 0.5 MiB, and
            // then the loop's test ends it.
            auto count = stream.gcount();
            if (count <= 0)
                break;
            left -= count;
            client().didLoadData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()), count));
        }
        // Tests bad and not fail, since reaching the end of the file sets the fail bit as well.
        // Data may already have been reported by then.
        if (stream.bad()) {
            client().didFailWithError(URLError::make(URLError::noPermissionsToReadFile));
            return;
        }
        client().didFinishLoading();
    }
};

struct ProtocolRegistry {
    std::mutex mutex;
    std::vector<URLProtocol::Class> classes;
};

ProtocolRegistry& protocolRegistry()
{
    // Built on first use, so a class can be registered during static initialization of another
    // source file.
    static ProtocolRegistry instance;
    return instance;
}

} // namespace

void URLProtocol::registerClass(const Class& protocolClass)
{
    ProtocolRegistry& shared = protocolRegistry();
    std::lock_guard lock(shared.mutex);
    // The address of canInitWithRequest identifies a class, so two classes that inherit the same
    // test count as one.
    std::erase_if(shared.classes,
        [&](const Class& known) { return known.canInitWithRequest == protocolClass.canInitWithRequest; });
    shared.classes.insert(shared.classes.begin(), protocolClass);
}

void URLProtocol::unregisterClass(const Class& protocolClass)
{
    ProtocolRegistry& shared = protocolRegistry();
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.classes,
        [&](const Class& known) { return known.canInitWithRequest == protocolClass.canInitWithRequest; });
}

std::unique_ptr<URLProtocol> URLProtocol::protocolForRequest(
    const URLRequest& request, RefPtr<URLProtocolClient> client)
{
    std::vector<Class> candidates;
    {
        ProtocolRegistry& shared = protocolRegistry();
        std::lock_guard lock(shared.mutex);
        // Works on a copy, so a class unregistered after this point can still be asked by this
        // call.
        candidates = shared.classes;
    }
    // Last in line, so a registered class can take over "file:" URLs.
    candidates.push_back(classOf<FileURLProtocol>());
    // The protocols' own tests run outside the lock: they may register or look up classes themselves.
    for (const Class& candidate : candidates) {
        if (candidate.canInitWithRequest(request))
            return candidate.make(request, std::move(client));
    }
    return nullptr;
}

} // namespace Orvex
