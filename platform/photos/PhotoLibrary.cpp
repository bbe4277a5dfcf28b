/*
 * Keeps photos and videos as files in a folder, with an SQLite index that says which files belong
 * to which asset and which assets belong to which album. Public calls take m_mutex and get the
 * open database from openIndex, which opens it on first use and again when the folder changes. A
 * new or edited file is written before the row that names it, and a replaced or deleted file is
 * unlinked after its row has changed, so a failed statement leaves the old state readable. The
 * mutex is not recursive: a method that holds it must not call another that takes it.
 */
#include "photos/PhotoLibrary.h"

#include "crypto/UUID.h"
#include "defaults/SQLiteLibrary.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "image/ImageProperties.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace Orvex {

namespace {

namespace fs = std::filesystem;

std::string dataRoot()
{
    return Paths::dataRoot().utf8();
}

// Gives the suffix for stored file names. The image paths turn away ImageFormat::Unknown before
// they ask, so "dat" is only a fallback.
const char* extensionFor(ImageFormat format)
{
    switch (format) {
    case ImageFormat::JPEG:
        return "jpg";
    case ImageFormat::PNG:
        return "png";
    case ImageFormat::GIF:
        return "gif";
    case ImageFormat::HEIF:
        return "heic";
    case ImageFormat::Unknown:
        break;
    }
    return "dat";
}

bool writeAtomically(const std::string& path, std::span<const uint8_t> bytes, String* error)
{
    // The parent is made on each write because openIndex creates the subfolders only when it opens
    // the database, not when it returns the index it already has.
    FileSystem::createDirectory(String(fs::path(path).parent_path().string()));
    return FileSystem::writeAtomically(String(path), bytes, error);
}

RefPtr<Data> readFile(const std::string& path, String* error)
{
    return FileSystem::readFile(String(path), error);
}

// Owns one prepared statement and finalizes it at the end of its scope. Preparing can fail and
// leaves the statement null, so test the object before trusting the result of a step. Bind indexes
// count from 1, while column indexes count from 0.
struct PhotoStatement {
    sqlite3_stmt* statement { nullptr };
    PhotoStatement(sqlite3* db, const char* sql) { sqlite().prepare_v2(db, sql, -1, &statement, nullptr); }
    ~PhotoStatement() { sqlite().finalize(statement); }
    explicit operator bool() const { return statement; }
    void bind(int index, const String& text)
    {
        if (text.isNull())
            sqlite().bind_null(statement, index);
        else {
            std::string utf8 = text.utf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone when this block ends,
            // before the statement is stepped.
            sqlite().bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
    }
    void bind(int index, int64_t value) { sqlite().bind_int64(statement, index, value); }
    void bind(int index, double value) { sqlite().bind_double(statement, index, value); }
    String text(int column)
    {
        // The text is fetched before its byte count, the order SQLite asks for, since column_text
        // may convert the value and change its length. An SQL NULL comes back as a null String,
        // which readRow relies on for currentFile.
        auto* value = sqlite().column_text(statement, column);
        return value
            ? String(std::string_view(reinterpret_cast<const char*>(value), sqlite().column_bytes(statement, column)))
            : String();
    }
};

// The shared column list for reading and inserting. Its order is a contract with the indexes in
// readRow and the bind calls in insertAsset: originalFile is column 11 when read and parameter 12
// when inserted. Change all three together.
constexpr const char* columns
    = "localIdentifier, mediaType, mediaSubtypes, burstIdentifier, representsBurst, creationDate, modificationDate, "
      "pixelWidth, pixelHeight, uti, originalFileName, originalFile, currentFile";

// An asset's public fields plus its file names, which are relative to the library's folder and
// stay inside this code. A null currentFile means that the asset has not been edited.
struct Row {
    PhotoAsset::Fields fields;
    String originalFile;
    String currentFile;
};

Row readRow(PhotoStatement& s)
{
    Row row;
    auto& f = row.fields;
    f.localIdentifier = s.text(0);
    f.mediaType = static_cast<PhotoAsset::MediaType>(sqlite().column_int64(s.statement, 1));
    // The bit mask is stored as a signed integer, as SQLite has no unsigned one; casting back
    // restores the same bits.
    f.mediaSubtypes = static_cast<uint64_t>(sqlite().column_int64(s.statement, 2));
    f.burstIdentifier = s.text(3);
    f.representsBurst = sqlite().column_int64(s.statement, 4);
    f.creationDate = Date(sqlite().column_double(s.statement, 5));
    f.modificationDate = Date(sqlite().column_double(s.statement, 6));
    f.pixelWidth = sqlite().column_int64(s.statement, 7);
    f.pixelHeight = sqlite().column_int64(s.statement, 8);
    f.uniformTypeIdentifier = s.text(9);
    f.originalFileName = s.text(10);
    row.originalFile = s.text(11);
    row.currentFile = s.text(12);
    // Not stored as a column of its own: an asset counts as adjusted exactly when its row names an
    // edited file.
    f.hasAdjustments = !row.currentFile.isNull();
    return row;
}

} // namespace

// The open database together with the folder it was opened for. openIndex compares that folder
// with the wanted one to decide whether this index can still be used.
struct PhotoLibrary::Index {
    sqlite3* db { nullptr };
    std::string folder;
    // Also runs when opening failed, where SQLite may still have handed out a handle that must be
    // closed; closing a null handle does nothing.
    ~Index() { sqlite().close_v2(db); }

    bool execute(const char* sql) { return sqlite().exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Removes a file of the library's folder; no name removes nothing.
    void removeFile(const std::string& name) const
    {
        if (!name.empty())
            ::unlink((folder + "/" + name).c_str());
    }
    // The failed change and the database's reason, as the caller's error.
    void reportFailure(const char* what, String* error) const
    {
        // errmsg describes the most recent failed call on the connection, so report before running
        // another statement on it.
        if (error)
            *error = String(what) + String(sqlite().errmsg(db));
    }
    // Looks up one asset. The result is empty both for an unknown identifier and for a statement
    // that could not run. A null identifier is bound as NULL, which equals nothing in SQL, so it
    // finds no row.
    std::optional<Row> row(const String& localIdentifier)
    {
        std::string sql = std::string("SELECT ") + columns + " FROM assets WHERE localIdentifier = ?";
        PhotoStatement s(db, sql.c_str());
        if (!s)
            return std::nullopt;
        s.bind(1, localIdentifier);
        if (sqlite().step(s.statement) != SQLITE_ROW)
            return std::nullopt;
        return readRow(s);
    }
    // Runs the shared SELECT with the caller's tail, which may hold a JOIN, a WHERE and an ORDER
    // BY. The tail goes into the SQL as it stands, so values belong in `?` parameters filled by
    // the bind callback. A statement that cannot be prepared gives an empty list, and bind is then
    // not called.
    std::vector<Row> rows(const std::string& where, const std::function<void(PhotoStatement&)>& bind)
    {
        std::vector<Row> result;
        std::string sql = std::string("SELECT ") + columns + " FROM assets " + where;
        PhotoStatement s(db, sql.c_str());
        if (!s)
            return result;
        bind(s);
        while (sqlite().step(s.statement) == SQLITE_ROW)
            result.push_back(readRow(s));
        return result;
    }
};

PhotoLibrary::PhotoLibrary() = default;
// Defined after Index because the header only declares that type, and destroying the unique_ptr
// needs its full definition.
PhotoLibrary::~PhotoLibrary() = default;

PhotoLibrary& PhotoLibrary::sharedPhotoLibrary()
{
    // Made on the first call; the language makes this initialization happen once even when threads
    // race for it.
    static PhotoLibrary library;
    return library;
}

String PhotoLibrary::folder() const
{
    std::lock_guard lock(m_mutex);
    return m_folder.isNull() ? String(dataRoot() + "/Pictures") : m_folder;
}

void PhotoLibrary::setFolder(const String& folder)
{
    std::lock_guard lock(m_mutex);
    m_folder = folder;
    // Dropping the index closes the old database. The new folder is not touched until the next
    // call that needs openIndex.
    m_index = nullptr;
}

// Returns the index for the current folder, or null with the reason in error. The caller must hold
// m_mutex and keep holding it while it uses the pointer, because setFolder destroys the index
// under the same lock.
PhotoLibrary::Index* PhotoLibrary::openIndex(String* error)
{
    std::string folder = m_folder.isNull() ? dataRoot() + "/Pictures" : m_folder.utf8();
    // The folder is worked out on each call, so a changed data root also leads to a reopened index
    // when no folder was set.
    if (m_index && m_index->folder == folder)
        return m_index.get();
    m_index = nullptr;
    std::error_code code;
    fs::create_directories(folder + "/Originals", code);
    fs::create_directories(folder + "/Edits", code);
    // The new index stays local until the tables exist. An early return destroys it and closes the
    // database, m_index stays null, and the next call tries again from the start.
    auto index = std::make_unique<Index>();
    index->folder = folder;
    std::string path = folder + "/Library.sqlite";
    if (sqlite().open_v2(
            path.c_str(), &index->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        if (error)
            *error = String("Could not open the photo library at ") + String(path);
        return nullptr;
    }
    // Waits up to 5000 milliseconds for a lock held by another connection, such as one in another
    // process, before a statement fails as busy.
    sqlite().busy_timeout(index->db, 5000);
    // With write-ahead logging, readers can go on while another connection writes. The result is
    // not part of `ok`, so a database that keeps its former journal mode is still used.
    index->execute("PRAGMA journal_mode=WAL");
    // AUTOINCREMENT makes each new sequence number larger than those before it, so sequence gives
    // the order of insertion and settles ties between equal creation dates.
    bool ok = index->execute("CREATE TABLE IF NOT EXISTS assets ("
                             " sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
                             " localIdentifier TEXT UNIQUE NOT NULL, mediaType INTEGER, mediaSubtypes INTEGER,"
                             " burstIdentifier TEXT, representsBurst INTEGER, creationDate REAL, modificationDate REAL,"
                             " pixelWidth INTEGER, pixelHeight INTEGER, uti TEXT, originalFileName TEXT,"
                             " originalFile TEXT NOT NULL, currentFile TEXT)");
    // The chain stops at the first failure, so the message reported below belongs to the statement
    // that failed. UNIQUE (album, asset) is what lets addAssetsToAlbum ignore repeats.
    ok = ok
        && index->execute("CREATE TABLE IF NOT EXISTS albums (sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " localIdentifier TEXT UNIQUE NOT NULL, title TEXT NOT NULL)")
        && index->execute("CREATE TABLE IF NOT EXISTS albumAssets (sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " album TEXT NOT NULL, asset TEXT NOT NULL, UNIQUE (album, asset))");
    if (!ok) {
        index->reportFailure("Could not prepare the photo library index: ", error);
        return nullptr;
    }
    m_index = std::move(index);
    return m_index.get();
}

// Checks an image and works out its fields before insertAsset takes the lock. Videos branch off
// first, since their bytes would not pass the image checks.
RefPtr<PhotoAsset> PhotoLibrary::addAsset(NewAsset asset, String* error)
{
    if (asset.mediaType == PhotoAsset::Video)
        return addVideo(std::move(asset), error);
    ImageFormat format = ImageCodec::formatOf(asset.bytes);
    std::optional<PixelSize> size = ImageCodec::pixelSize(asset.bytes);
    if (format == ImageFormat::Unknown || !size) {
        if (error)
            *error = "Not an image";
        return nullptr;
    }
    // Orientations 5 to 8 turn the picture by a quarter, so width and height trade places: 4000 by
    // 3000 stored with orientation 6 is recorded as 3000 by 4000. HEIF sizes are taken as
    // pixelSize gives them.
    if (RefPtr<Dictionary> properties = ImageProperties::read(asset.bytes);
        properties && format != ImageFormat::HEIF && properties->get("Orientation").intValue() >= 5)
        std::swap(size->width, size->height);

    PhotoAsset::Fields fields;
    fields.mediaType = PhotoAsset::Image;
    fields.pixelWidth = size->width;
    fields.pixelHeight = size->height;
    fields.uniformTypeIdentifier = ImageCodec::typeIdentifier(format);
    return insertAsset(asset, std::move(fields), extensionFor(format), error);
}

// Accepts a video from a file or from bytes, the file taking precedence when both are given. The
// content is not inspected: an empty source is refused, and the pixel sizes keep their defaults.
RefPtr<PhotoAsset> PhotoLibrary::addVideo(NewAsset asset, String* error)
{
    std::error_code code;
    bool fromFile = !asset.sourceFile.isEmpty();
    if (fromFile ? !fs::is_regular_file(asset.sourceFile.utf8(), code) || !fs::file_size(asset.sourceFile.utf8(), code)
                 : asset.bytes.empty()) {
        if (error)
            *error = "Not a video";
        return nullptr;
    }
    std::string extension = fs::path(asset.originalFileName.utf8()).extension().string();
    // The type follows the original file name alone. "clip.m4v" is stored with the suffix mp4 as
    // public.mpeg-4, while "clip.mov" or a name without a suffix becomes a QuickTime movie.
    bool mpeg4 = extension == ".mp4" || extension == ".m4v" || extension == ".MP4";
    PhotoAsset::Fields fields;
    fields.mediaType = PhotoAsset::Video;
    fields.uniformTypeIdentifier = mpeg4 ? "public.mpeg-4" : "com.apple.quicktime-movie";
    return insertAsset(asset, std::move(fields), mpeg4 ? "mp4" : "mov", error);
}

// The common end of both add paths: stores the file, then inserts the row, and removes the file
// again if the insert fails. The caller supplies type, size and suffix; identifier, dates and
// burst fields are filled in here.
RefPtr<PhotoAsset> PhotoLibrary::insertAsset(const NewAsset& asset, PhotoAsset::Fields fields, const char* extension, String* error)
{
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return nullptr;
    String uuid = UUID::createString();
    // One UUID serves both names: for a UUID U and a JPEG, the file is "Originals/U.jpg" and the
    // identifier is "U/L0/001". The row keeps the path relative to the folder, and assetFilePath
    // puts the folder in front.
    std::string file = "Originals/" + uuid.utf8() + "." + extension;
    if (!asset.sourceFile.isEmpty()) {
        std::string destination = index->folder + "/" + file;
        std::error_code code;
        fs::create_directories(fs::path(destination).parent_path(), code);
        // With copy_options::none an existing destination is an error rather than being
        // overwritten. The removal afterwards clears away a partly copied file.
        if (!fs::copy_file(asset.sourceFile.utf8(), destination, fs::copy_options::none, code)) {
            fs::remove(destination, code);
            if (error)
                *error = "Could not copy " + asset.sourceFile + " into the photo library";
            return nullptr;
        }
    } else if (!writeAtomically(index->folder + "/" + file, asset.bytes, error)) {
        return nullptr;
    }

    fields.localIdentifier = uuid + "/L0/001";
    fields.mediaSubtypes = asset.mediaSubtypes;
    // An empty burst identifier is stored as NULL, because passes and the Bursts album test for
    // null to tell whether a photo belongs to a burst. Without a burst, representsBurst is forced
    // to false.
    fields.burstIdentifier = asset.burstIdentifier.isEmpty() ? String() : asset.burstIdentifier;
    fields.representsBurst = !fields.burstIdentifier.isNull() && asset.representsBurst;
    fields.creationDate = asset.creationDate.value_or(Date::now());
    fields.modificationDate = fields.creationDate;
    fields.originalFileName = asset.originalFileName;

    // Twelve parameters and a literal NULL fill the thirteen columns; the NULL is currentFile, as
    // a new asset has no edit.
    std::string sql
        = std::string("INSERT INTO assets (") + columns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL)";
    PhotoStatement s(index->db, sql.c_str());
    bool ok = static_cast<bool>(s);
    if (ok) {
        s.bind(1, fields.localIdentifier);
        // The casts choose the integer overload of bind; an enum or bool would otherwise match the
        // int64_t and double overloads equally well.
        s.bind(2, int64_t(fields.mediaType));
        s.bind(3, int64_t(fields.mediaSubtypes));
        s.bind(4, fields.burstIdentifier);
        s.bind(5, int64_t(fields.representsBurst));
        s.bind(6, fields.creationDate.timeIntervalSinceReferenceDate());
        s.bind(7, fields.modificationDate.timeIntervalSinceReferenceDate());
        s.bind(8, fields.pixelWidth);
        s.bind(9, fields.pixelHeight);
        s.bind(10, fields.uniformTypeIdentifier);
        s.bind(11, fields.originalFileName);
        s.bind(12, String(file));
        ok = sqlite().step(s.statement) == SQLITE_DONE;
    }
    if (!ok) {
        index->reportFailure("Could not add to the photo library: ", error);
        index->removeFile(file);
        return nullptr;
    }
    return make<PhotoAsset>(std::move(fields));
}

// Stores an edit under a fresh name, points the row at it and only then removes the previous edit.
// Until the UPDATE succeeds, the row still names the earlier file, which is untouched. The
// original file and creationDate do not change.
bool PhotoLibrary::updateAsset(const String& localIdentifier, std::span<const uint8_t> bytes, String* error)
{
    ImageFormat format = ImageCodec::formatOf(bytes);
    std::optional<PixelSize> size = ImageCodec::pixelSize(bytes);
    if (format == ImageFormat::Unknown || !size) {
        if (error)
            *error = "Not an image";
        return false;
    }
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return false;
    std::optional<Row> row = index->row(localIdentifier);
    if (!row) {
        if (error)
            *error = "No such asset";
        return false;
    }
    std::string file = "Edits/" + UUID::createString().utf8() + "." + extensionFor(format);
    if (!writeAtomically(index->folder + "/" + file, bytes, error))
        return false;
    PhotoStatement s(index->db,
        "UPDATE assets SET currentFile = ?, modificationDate = ?, pixelWidth = ?, pixelHeight = ? WHERE "
        "localIdentifier = ?");
    s.bind(1, String(file));
    s.bind(2, Date::now().timeIntervalSinceReferenceDate());
    s.bind(3, int64_t(size->width));
    s.bind(4, int64_t(size->height));
    s.bind(5, localIdentifier);
    if (!s || sqlite().step(s.statement) != SQLITE_DONE) {
        // The row does not name the new file, so it would stay behind unused in "Edits".
        index->removeFile(file);
        index->reportFailure("Could not update the photo library: ", error);
        return false;
    }
    // `row` was read before the UPDATE, so this is the name of the earlier edit, not the new one.
    // A first edit has no earlier file.
    index->removeFile(row->currentFile.utf8());
    return true;
}

// Deletes the row first and the files last, so a failed DELETE leaves the asset whole.
bool PhotoLibrary::deleteAsset(const String& localIdentifier, String* error)
{
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return false;
    std::optional<Row> row = index->row(localIdentifier);
    if (!row) {
        if (error)
            *error = "No such asset";
        return false;
    }
    PhotoStatement s(index->db, "DELETE FROM assets WHERE localIdentifier = ?");
    s.bind(1, localIdentifier);
    if (!s || sqlite().step(s.statement) != SQLITE_DONE) {
        index->reportFailure("Could not update the photo library: ", error);
        return false;
    }
    // A membership row that outlived its asset would not show up in an album, since
    // fetchAssetsInAlbum joins it with the assets table.
    PhotoStatement membership(index->db, "DELETE FROM albumAssets WHERE asset = ?");
    membership.bind(1, localIdentifier);
    if (membership)
        sqlite().step(membership.statement);
    index->removeFile(row->originalFile.utf8());
    index->removeFile(row->currentFile.utf8());
    return true;
}

namespace {

// The filter shared by the fetch methods that take options. A burst photo that does not represent
// its burst is dropped unless all are asked for; photos outside a burst are not affected by that
// option.
bool passes(const PhotoAsset::Fields& fields, const PhotoLibrary::FetchOptions& options)
{
    if (!options.includeAllBurstAssets && !fields.burstIdentifier.isNull() && !fields.representsBurst)
        return false;
    return !options.mediaType || *options.mediaType == fields.mediaType;
}

} // namespace

std::vector<RefPtr<PhotoAsset>> PhotoLibrary::fetchAssets(
    const std::vector<String>& localIdentifiers, const FetchOptions& options)
{
    std::vector<RefPtr<PhotoAsset>> result;
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(nullptr);
    if (!index)
        return result;
    // One query per identifier keeps the caller's order, and an identifier given twice yields two
    // objects. options.ascending has no effect here.
    for (const auto& identifier : localIdentifiers) {
        if (std::optional<Row> row = index->row(identifier); row && passes(row->fields, options))
            result.push_back(make<PhotoAsset>(std::move(row->fields)));
    }
    return result;
}

// The database sorts and passes filters afterwards, so every row is read even when the options
// keep few. An index that cannot be opened gives an empty list, with no error to tell it from an
// empty library.
std::vector<RefPtr<PhotoAsset>> PhotoLibrary::fetchAllAssets(const FetchOptions& options)
{
    std::vector<RefPtr<PhotoAsset>> result;
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(nullptr);
    if (!index)
        return result;
    std::string order
        = options.ascending ? "ORDER BY creationDate ASC, sequence ASC" : "ORDER BY creationDate DESC, sequence DESC";
    for (auto& row : index->rows(order, [](PhotoStatement&) {})) {
        if (passes(row.fields, options))
            result.push_back(make<PhotoAsset>(std::move(row.fields)));
    }
    return result;
}

std::vector<RefPtr<PhotoAsset>> PhotoLibrary::fetchBurstAssets(const String& burstIdentifier)
{
    std::vector<RefPtr<PhotoAsset>> result;
    // Photos outside a burst have a NULL burstIdentifier, so an empty one names no burst and needs
    // no query.
    if (burstIdentifier.isEmpty())
        return result;
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(nullptr);
    if (!index)
        return result;
    // passes is not applied, so photos that do not represent the burst are included.
    for (auto& row : index->rows("WHERE burstIdentifier = ? ORDER BY creationDate ASC, sequence ASC",
             [&](PhotoStatement& s) { s.bind(1, burstIdentifier); }))
        result.push_back(make<PhotoAsset>(std::move(row.fields)));
    return result;
}

std::vector<PhotoCollection> PhotoLibrary::fetchAlbums()
{
    std::vector<PhotoCollection> albums;
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(nullptr);
    if (!index)
        return albums;
    PhotoStatement s(index->db, "SELECT localIdentifier, title FROM albums ORDER BY sequence");
    while (s && sqlite().step(s.statement) == SQLITE_ROW)
        albums.push_back({ s.text(0), s.text(1), PhotoCollection::Kind::Regular, PhotoCollection::AlbumRegular });
    return albums;
}

// A fixed list that needs neither the lock nor the database. fetchAssetsInAlbum picks the rule by
// subtype, so these identifiers have no rows in the albums table.
std::vector<PhotoCollection> PhotoLibrary::smartAlbums() const
{
    using C = PhotoCollection;
    return {
        { "smart/userLibrary", "Recents", C::Kind::Smart, C::SmartAlbumUserLibrary },
        { "smart/videos", "Videos", C::Kind::Smart, C::SmartAlbumVideos },
        { "smart/bursts", "Bursts", C::Kind::Smart, C::SmartAlbumBursts },
        { "smart/screenshots", "Screenshots", C::Kind::Smart, C::SmartAlbumScreenshots },
        { "smart/panoramas", "Panoramas", C::Kind::Smart, C::SmartAlbumPanoramas },
    };
}

std::optional<PhotoCollection> PhotoLibrary::createAlbum(const String& title, String* error)
{
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return std::nullopt;
    PhotoCollection album { "album/" + UUID::createString(), title, PhotoCollection::Kind::Regular, PhotoCollection::AlbumRegular };
    PhotoStatement s(index->db, "INSERT INTO albums (localIdentifier, title) VALUES (?, ?)");
    s.bind(1, album.localIdentifier);
    // The title column is NOT NULL, and a null String would be bound as NULL and make the insert
    // fail.
    s.bind(2, title.isNull() ? String::empty() : title);
    if (!s || sqlite().step(s.statement) != SQLITE_DONE) {
        index->reportFailure("Could not make the album: ", error);
        return std::nullopt;
    }
    return album;
}

bool PhotoLibrary::addAssetsToAlbum(const String& albumIdentifier, const std::vector<String>& localIdentifiers, String* error)
{
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return false;
    // Only albums made by createAlbum have a row here, so the identifier of a smart album ends in
    // "No such album".
    PhotoStatement known(index->db, "SELECT 1 FROM albums WHERE localIdentifier = ?");
    known.bind(1, albumIdentifier);
    if (!known || sqlite().step(known.statement) != SQLITE_ROW) {
        if (error)
            *error = "No such album";
        return false;
    }
    // Each insert stands by itself, with no transaction around the loop. If the third of four
    // identifiers is unknown, the call returns false, the first two are in the album and the
    // fourth has not been tried.
    for (const String& identifier : localIdentifiers) {
        if (!index->row(identifier)) {
            if (error)
                *error = "No such asset";
            return false;
        }
        // For an asset already in the album the insert is skipped, the step still ends in
        // SQLITE_DONE, and the old row keeps its sequence.
        PhotoStatement s(index->db, "INSERT OR IGNORE INTO albumAssets (album, asset) VALUES (?, ?)");
        s.bind(1, albumIdentifier);
        s.bind(2, identifier);
        if (!s || sqlite().step(s.statement) != SQLITE_DONE) {
            index->reportFailure("Could not add to the album: ", error);
            return false;
        }
    }
    return true;
}

std::vector<RefPtr<PhotoAsset>> PhotoLibrary::fetchAssetsInAlbum(const PhotoCollection& collection, const FetchOptions& options)
{
    // Smart albums are filtered from fetchAllAssets, which takes m_mutex itself. This branch must
    // therefore finish before the lock below is taken, or the thread would block on its own mutex.
    if (collection.kind == PhotoCollection::Kind::Smart) {
        FetchOptions smart = options;
        // Bursts shows the representative photo of each burst, whatever the caller asked for;
        // Videos likewise overrides the caller's media type.
        if (collection.subtype == PhotoCollection::SmartAlbumBursts)
            smart.includeAllBurstAssets = false;
        if (collection.subtype == PhotoCollection::SmartAlbumVideos)
            smart.mediaType = PhotoAsset::Video;
        // The mask bit an asset must carry. It is 0 for the other smart albums, which skips the
        // test below, so Recents keeps all that fetchAllAssets returned.
        uint64_t subtype = collection.subtype == PhotoCollection::SmartAlbumScreenshots ? uint64_t(PhotoAsset::PhotoScreenshot)
            : collection.subtype == PhotoCollection::SmartAlbumPanoramas                 ? uint64_t(PhotoAsset::PhotoPanorama)
                                                                                         : 0;
        std::vector<RefPtr<PhotoAsset>> result;
        for (auto& asset : fetchAllAssets(smart)) {
            if (subtype && !(asset->mediaSubtypes() & subtype))
                continue;
            if (collection.subtype == PhotoCollection::SmartAlbumBursts && asset->burstIdentifier().isNull())
                continue;
            result.push_back(std::move(asset));
        }
        return result;
    }
    std::vector<RefPtr<PhotoAsset>> result;
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(nullptr);
    if (!index)
        return result;
    // Both joined tables have a sequence column, so it must be qualified. Ties follow the order in
    // which assets entered the library, not the album.
    std::string order = options.ascending ? "ORDER BY creationDate ASC, assets.sequence ASC"
                                          : "ORDER BY creationDate DESC, assets.sequence DESC";
    std::string where = "JOIN albumAssets ON albumAssets.asset = assets.localIdentifier WHERE albumAssets.album = ? " + order;
    for (auto& row : index->rows(where, [&](PhotoStatement& s) { s.bind(1, collection.localIdentifier); })) {
        if (passes(row.fields, options))
            result.push_back(make<PhotoAsset>(std::move(row.fields)));
    }
    return result;
}

// Reads the row again by identifier, so an older PhotoAsset object still leads to the latest edit.
// An asset without edits gives its original file for Version::Current as well. Takes m_mutex, so
// callers must not hold it.
std::optional<std::string> PhotoLibrary::assetFilePath(const PhotoAsset& asset, Version version, String* error)
{
    std::lock_guard lock(m_mutex);
    Index* index = openIndex(error);
    if (!index)
        return std::nullopt;
    std::optional<Row> row = index->row(asset.localIdentifier());
    if (!row) {
        if (error)
            *error = "No such asset";
        return std::nullopt;
    }
    const String& file = version == Version::Current && !row->currentFile.isNull() ? row->currentFile : row->originalFile;
    return index->folder + "/" + file.utf8();
}

// The lock is released once assetFilePath returns, so reading a large file does not hold up other
// library calls.
RefPtr<Data> PhotoLibrary::requestImageData(const PhotoAsset& asset, Version version, String* error)
{
    std::optional<std::string> path = assetFilePath(asset, version, error);
    return path ? readFile(*path, error) : nullptr;
}

bool PhotoLibrary::copyAssetFile(const PhotoAsset& asset, const String& destination, Version version, String* error)
{
    std::optional<std::string> path = assetFilePath(asset, version, error);
    if (!path)
        return false;
    std::error_code code;
    if (!fs::copy_file(*path, destination.utf8(), fs::copy_options::overwrite_existing, code)) {
        fs::remove(destination.utf8(), code);
        if (error)
            *error = "Could not copy the asset's file to " + destination;
        return false;
    }
    return true;
}

} // namespace Orvex
