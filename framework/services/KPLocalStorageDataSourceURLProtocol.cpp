/*
 * Answers a request for a stored file in one synchronous pass: the link is decoded, cut down to a
 * name, read from the shared store, and reported to the client as either one failure or a
 * response, the bytes and a finish.
 */
#include "services/KPLocalStorageDataSourceURLProtocol.h"

#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

bool KPLocalStorageDataSourceURLProtocol::canInitWithRequest(const URLRequest& request)
{
    RefPtr<URL> url = request.url();
    return KPLocalStorageDataSource::isLocalStorageFileURL(url.get());
}

void KPLocalStorageDataSourceURLProtocol::startLoading()
{
    RefPtr<URL> url = request().url();
    // What follows the scheme, in any case, names the file; the store reads a leading "/" as the folder.
    String name = NSStringExtended::urlDecode(url->absoluteString());
    RefPtr<Data> data;
    if (!name.isNull()) {
        // Cuts the scheme and its colon: for "lfile:/My%20File.txt" that is 5 + 1 characters,
        // leaving "/My File.txt".
        name = name.substring(url->scheme().length() + 1);
        data = KPLocalStorageDataSource::localStorageDataSource()->fileData(name);
    }
    if (!data) {
        client().didFailWithError(URLError { fileNotFoundDomain, -1, {} });
        return;
    }
    String mimeType = NSStringExtended::mimeTypeForPath(name);
    client().didReceiveResponse(URLResponse(url, mimeType, static_cast<int64_t>(data->length()), "utf-8"));
    // An empty file gets its response and finish, but no data call.
    if (data->length())
        client().didLoadData(data->span());
    client().didFinishLoading();
}
