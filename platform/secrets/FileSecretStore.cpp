/*
 * Keeps secrets as one JSON dictionary in a file, which is read again for every lookup and
 * rewritten whole for every change. A change prepares the folder, takes an exclusive lock on a
 * file in it, reads the dictionary, sets one key and replaces the file. Lookups take only the
 * store's own mutex, not the file lock, and answer null for a missing or damaged file alike.
 */
#include "secrets/FileSecretStore.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/PrivateModes.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "serialization/JSONWriter.h"
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace {

String folderOf(const String& path)
{
    // For "/a/b.json" the slash is at 2 and the folder is "/a"; for "/b.json" it is at 0, where
    // the cut would leave an empty text, so the root is answered.
    int32_t slash = path.reverseFind("/");
    return slash <= 0 ? String("/") : path.substring(0, slash);
}

bool prepareFolder(const String& folder)
{
    String error;
    if (!FileSystem::createDirectory(folder, &error)) {
        Log::write("Unable to make the secrets folder: %@", { error });
        return false;
    }
    ::chmod(folder.utf8().c_str(), privateFolderMode);
    return true;
}

// Serialises the read-modify-write of every process of the user.
class SecretsLock {
public:
    explicit SecretsLock(const String& folder)
        : m_fd(::open(
            Paths::join(folder, ".secrets.lock").utf8().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode))
    {
        // Blocks until any other holder lets go. On failure the descriptor becomes -1, which
        // isLocked() reports and the destructor skips.
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SecretsLock()
    {
        // Closing the descriptor also releases the lock; the lock file itself stays for the next
        // change.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    SecretsLock(const SecretsLock&) = delete;
    SecretsLock& operator=(const SecretsLock&) = delete;
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd;
};

enum class ReadResult { Read, Missing, Damaged };

ReadResult readSecrets(const String& path, RefPtr<Dictionary>& secrets)
{
    if (!FileSystem::fileExists(path))
        return ReadResult::Missing;
    RefPtr<Data> bytes = FileSystem::readFile(path);
    Value value = bytes ? JSONReader::read(*bytes) : Value();
    // An unreadable file, faulty JSON and a top-level value that is not a dictionary all leave
    // this null, and so count as Damaged.
    secrets = value.asRef<Dictionary>();
    return secrets ? ReadResult::Read : ReadResult::Damaged;
}

// Makes the file with the owner's access only before the atomic write, which keeps an existing file's mode.
bool restrictFile(const String& path)
{
    std::string name = path.utf8();
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
    if (fd < 0)
        return false;
    // The mode given to open() applies only to a file it creates, so an existing file needs this
    // call.
    bool restricted = ::fchmod(fd, privateFileMode) == 0;
    ::close(fd);
    return restricted;
}

} // namespace

RefPtr<FileSecretStore> FileSecretStore::standard()
{
    return make<FileSecretStore>(String());
}

FileSecretStore::FileSecretStore(String path) : m_path(std::move(path))
{
}

String FileSecretStore::filePath() const
{
    if (!m_path.isNull())
        return m_path;
    return Paths::join(Paths::join(Paths::dataRoot(), "Keychain"), "secrets.json");
}

String FileSecretStore::secretForKey(const String& key)
{
    if (key.isNull())
        return {};
    std::lock_guard lock(m_mutex);
    RefPtr<Dictionary> secrets;
    if (readSecrets(filePath(), secrets) != ReadResult::Read)
        return {};
    return secrets->get(key).string();
}

bool FileSecretStore::setSecret(const String& secret, const String& key)
{
    if (key.isNull())
        return false;
    std::lock_guard lock(m_mutex);
    String path = filePath();
    String folder = folderOf(path);
    if (!prepareFolder(folder))
        return false;
    // Needs the folder to exist, and is held until return so that no other process's change falls
    // between the read and the write.
    SecretsLock folderLock(folder);
    if (!folderLock.isLocked()) {
        Log::write("Unable to lock the secrets file to change %@", { key });
        return false;
    }

    RefPtr<Dictionary> secrets;
    ReadResult read = readSecrets(path, secrets);
    if (read == ReadResult::Damaged) {
        // Kept aside rather than overwritten, so nothing the user might still recover is lost.
        String aside = path + ".damaged";
        ::rename(path.utf8().c_str(), aside.utf8().c_str());
        Log::write("The secrets file could not be read and was moved to %@", { aside });
    }
    // After a missing or damaged file the new one starts with this key alone.
    if (!secrets)
        secrets = Dictionary::create();
    secrets->set(key, secret.isNull() ? Value() : Value(secret));

    auto text = JSONWriter::write(secrets);
    String error;
    // Only the write receives the error text, so a failure in the first two steps is logged
    // without a reason.
    if (!text || !restrictFile(path) || !FileSystem::writeAtomically(path, *text, &error)) {
        Log::write("Unable to keep the secret %@: %@", { key, error });
        return false;
    }
    return true;
}

} // namespace Orvex
