#include "net/URLProtocol.h"

#include "types/TypeDatabase.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace Orvex {

namespace {

// "file:" URLs, read from disk in one piece.
class FileURLProtocol final : public URLProtocol {
public:
    using URLProtocol::URLProtocol;

    static bool canInitWithRequest(const URLRequest& request) { return request.url() && request.url()->isFileURL(); }

    void startLoading() override
    {
        RefPtr<URL> url = request().url();
        String path = url->path();
        std::error_code error;
        std::filesystem::path file(path.isNull() ? std::string() : path.utf8());
        auto status = std::filesystem::status(file, error);
        if (path.isEmpty() || !std::filesystem::exists(status)) {
            client().didFailWithError(URLError::make(URLError::fileDoesNotExist));
            return;
        }
        if (std::filesystem::is_directory(status)) {
            client().didFailWithError(URLError::make(URLError::fileIsDirectory));
            return;
        }
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            client().didFailWithError(URLError::make(URLError::noPermissionsToReadFile));
            return;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (stream.bad()) {
            client().didFailWithError(URLError::make(URLError::noPermissionsToReadFile));
            return;
        }
        const TypeDatabase& types = TypeDatabase::shared();
        String mimeType = types.preferredMIMEType(types.identifierForFilenameExtension(url->pathExtension()));
        if (mimeType.isNull())
            mimeType = "application/octet-stream";
        client().didReceiveResponse(URLResponse(url, mimeType, static_cast<int64_t>(bytes.size()), {}));
        if (!bytes.empty())
            client().didLoadData(bytes);
        client().didFinishLoading();
    }
};

struct ProtocolRegistry {
    std::mutex mutex;
    std::vector<URLProtocol::Class> classes;
};

ProtocolRegistry& protocolRegistry()
{
    static ProtocolRegistry instance;
    return instance;
}

} // namespace

void URLProtocol::registerClass(const Class& protocolClass)
{
    ProtocolRegistry& shared = protocolRegistry();
    std::lock_guard lock(shared.mutex);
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
        candidates = shared.classes;
    }
    candidates.push_back(classOf<FileURLProtocol>());
    // The protocols' own tests run outside the lock: they may register or look up classes themselves.
    for (const Class& candidate : candidates) {
        if (candidate.canInitWithRequest(request))
            return candidate.make(request, std::move(client));
    }
    return nullptr;
}

} // namespace Orvex
