#include "tasks/textweb/KPTask_FilesTransfer.h"

#include "runtime/Array.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& filesTransferOptions()
{
    static const KPOptionTable options {
        { 0, "Dropbox" },
        { 1, "FTP" },
        { 2, "Google Drive" },
        { 3, "Microsoft OneDrive" },
    };
    return options;
}

} // namespace

size_t KPTask_FilesTransfer::cloudServiceCount()
{
    return filesTransferOptions().count();
}

RefPtr<Array> KPTask_FilesTransfer::cloudServices()
{
    return filesTransferOptions().values();
}

RefPtr<Array> KPTask_FilesTransfer::cloudServiceNames()
{
    return filesTransferOptions().names();
}

String KPTask_FilesTransfer::cloudServiceName(int64_t cloudService)
{
    return filesTransferOptions().name(cloudService);
}
