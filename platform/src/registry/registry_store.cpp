// The store of the registry: one SQLite connection to the current machine's
// registry.db, its schema, transactions and the row operations the Reg* calls and
// the settings are built from. Layout of the tables in registry_internal.h.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "registry/registry_failure.h"
#include "registry/registry_internal.h"
#include "winapi/kavplat.h"
#include "winapi/system.h"

namespace kavplat::registry {
namespace {

constexpr int kSchemaVersion = 2;
// The layout with one HKEY_CURRENT_USER in row 2 for everybody.
constexpr int kSharedCurrentUserVersion = 1;
// Long enough for another process (kavrod, a test's child) to finish a large write.
constexpr int kBusyTimeoutMs = 15000;

struct Connection {
    sqlite3* db = nullptr;
    std::string root;
    uint64_t generation = 0;
    pid_t pid = 0;
    // Prepared statements, keyed by the address of their SQL text.
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements;
    // A read transaction of ours is open, and a statement in it has read the database
    // (so the pager knows whether another connection changed it since).
    bool reading = false;
    bool readStarted = false;
};

// Never destroyed: other areas may reach the registry from their static destructors.
std::mutex& g_mutex = *new std::mutex;
Connection& g_conn = *new Connection;

// What read transactions found, kept for the next ones while the database stays as it
// was: the values of a key, a key's child by folded name (kNoKey: none) and whether a
// key exists. It holds for one state of the database: the pager's data version, which
// every commit of any connection changes (other processes' included), and the count of
// this process's write transactions. Write transactions neither use nor fill it, and
// a new connection (a machine switch, a fork) starts it empty. Keyed by key ids, which
// the handle and rights checks give: it answers only what the store itself would.
struct ReadCache {
    bool valid = false;
    unsigned dataVersion = 0;
    uint64_t writes = 0;
    size_t bytes = 0;
    std::unordered_map<int64_t, std::vector<StoredValue>> values;
    std::unordered_map<std::string, int64_t> children;
    std::unordered_map<int64_t, bool> keys;

    void clear() {
        valid = false;
        bytes = 0;
        values.clear();
        children.clear();
        keys.clear();
    }
};
ReadCache& g_cache = *new ReadCache;
// Write transactions begun or ended by this process.
uint64_t g_writes = 0;
// Past this many bytes of names and data the cache starts again.
constexpr size_t kReadCacheBytes = 8u << 20;

// The cache for the current read transaction, NULL when it cannot be used.
ReadCache* read_cache() {
    if (!g_conn.db || !g_conn.reading || !g_conn.readStarted)
        return nullptr;
    unsigned version = 0;
    if (sqlite3_file_control(g_conn.db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return nullptr;
    if (!g_cache.valid || g_cache.dataVersion != version || g_cache.writes != g_writes ||
        g_cache.bytes > kReadCacheBytes) {
        g_cache.clear();
        g_cache.valid = true;
        g_cache.dataVersion = version;
        g_cache.writes = g_writes;
    }
    return &g_cache;
}

// The Windows error code of a failed call on the connection (registry_failure.h).
LONG sql_error(int rc, bool write) {
    const int hostErrno = g_conn.db ? failure_errno(rc, sqlite3_system_errno(g_conn.db)) : 0;
    return failure_error(rc, hostErrno, write);
}

void close_connection() {
    for (auto& entry : g_conn.statements)
        sqlite3_finalize(entry.second);
    g_conn.statements.clear();
    if (g_conn.db)
        sqlite3_close_v2(g_conn.db);
    g_conn.db = nullptr;
    g_conn.root.clear();
    g_cache.clear();
}

// The connection of the last machine check that found its root usable, kept for that
// root's registry: the process's first registry call then neither opens and reads the
// database again nor makes its log and index files anew (closing the check's own
// connection, the last one, removed them). The file is known by its device and inode,
// which cannot be reused while the connection holds the file open.
struct CheckedConnection {
    sqlite3* db = nullptr;
    std::string root;
    pid_t pid = 0;
    dev_t device = 0;
    ino_t inode = 0;
};
CheckedConnection& g_checked = *new CheckedConnection;

// Closes the kept connection; one inherited through fork() is only forgotten.
void drop_checked() {
    if (g_checked.db && g_checked.pid == getpid())
        sqlite3_close_v2(g_checked.db);
    g_checked.db = nullptr;
    g_checked.root.clear();
}

// At exit: the registry's connection and a kept one closed.
void close_all() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        drop_checked();
    }
    registry_close();
}

void close_at_exit() {
    static const bool registered = std::atexit(close_all) == 0;
    (void)registered;
}

// The kept connection when it is the one of this root's registry.db, handed over; else
// NULL, and the kept connection is closed.
sqlite3* adopt_checked(const std::string& root) {
    struct stat st;
    if (g_checked.db && g_checked.pid == getpid() && g_checked.root == root &&
        ::stat((root + "/registry.db").c_str(), &st) == 0 && st.st_dev == g_checked.device &&
        st.st_ino == g_checked.inode) {
        sqlite3* db = g_checked.db;
        g_checked.db = nullptr;
        g_checked.root.clear();
        return db;
    }
    drop_checked();
    return nullptr;
}

// A connection inherited through fork() belongs to the parent: using or closing it in
// the child could disturb the parent's locks and journal, so the child forgets it.
void forget_inherited_connection() {
    g_conn.statements.clear();
    g_conn.db = nullptr;
    g_conn.root.clear();
    g_cache.clear();
}

int exec(const char* sql) {
    return sqlite3_exec(g_conn.db, sql, nullptr, nullptr, nullptr);
}

int schema_version(int& version) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(g_conn.db, "PRAGMA user_version", -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            version = sqlite3_column_int(s, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS keys("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " parent INTEGER NOT NULL,"
                                " name BLOB NOT NULL,"
                                " folded BLOB NOT NULL,"
                                " written INTEGER NOT NULL DEFAULT 0);"
                                "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);"
                                "CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent);"
                                "CREATE TABLE IF NOT EXISTS vals("
                                " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " key INTEGER NOT NULL,"
                                " name BLOB NOT NULL,"
                                " folded BLOB NOT NULL,"
                                " type INTEGER NOT NULL,"
                                " data BLOB NOT NULL);"
                                "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);"
                                "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);"
                                // The hives' names, in UTF-16LE like every name.
                                "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
                                " (1, 0, X'48004B004C004D00', X'68006B006C006D00'),"
                                " (2, 0, X'48004B0043005500', X'68006B0063007500');"
                                "PRAGMA user_version = 2;";

LONG migrate_shared_current_user();

// Brings a database of the given version to kSchemaVersion; inside the write lock.
int upgrade_schema(int version) {
    if (version == 0)
        return exec(kSchema);
    if (version == kSharedCurrentUserVersion) {
        if (migrate_shared_current_user() != ERROR_SUCCESS)
            return SQLITE_ERROR;
        return exec("PRAGMA user_version = 2");
    }
    return version == kSchemaVersion ? SQLITE_OK : SQLITE_CORRUPT;
}

// Makes the tables of a new database, or brings one of the older layout up to date
// (another process may be doing the same).
LONG ensure_schema() {
    int version = 0;
    int rc = schema_version(version);
    if (rc != SQLITE_OK)
        return sql_error(rc, false);
    if (version == kSchemaVersion)
        return ERROR_SUCCESS;
    if (version != 0 && version != kSharedCurrentUserVersion)
        return ERROR_REGISTRY_CORRUPT; // a layout this build does not know
    rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return sql_error(rc, true);
    rc = schema_version(version);
    if (rc == SQLITE_OK)
        rc = upgrade_schema(version); // another process may have done it meanwhile
    if (rc == SQLITE_OK)
        rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        exec("ROLLBACK");
        return sql_error(rc, true);
    }
    return ERROR_SUCCESS;
}

// Whether the process may write the path (as its effective user).
bool writable(const std::string& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// "file:" URI of a host path, with the characters that URIs give a meaning escaped.
std::string file_uri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            uri += escape;
        } else {
            uri += c;
        }
    }
    return uri;
}

// Opens the registry.db of a machine root. Only `create` makes a missing file, so that
// a directory that is no machine root never gets one. A database the process cannot
// write, or whose folder it cannot write, is opened read-only as a snapshot: a
// write-ahead-log database cannot be read otherwise without the -shm file that such a
// folder cannot hold. The SQLite result; *db is to be closed in any case.
int open_database(const std::string& root, bool create, sqlite3** db) {
    const std::string path = root + "/registry.db";
    *db = nullptr;
    if (create) {
        // The users' hives and the machine's passwords live in it: a new registry is
        // its owner's alone (SQLite gives its journal files the same mode).
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        return sqlite3_open_v2(path.c_str(), db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return SQLITE_CANTOPEN;
    if (writable(path) && writable(root))
        return sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return sqlite3_open_v2((file_uri(path) + "?immutable=1").c_str(), db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

LONG open_connection(bool create = false) {
    // At exit the connection is closed, which folds the write-ahead log back into
    // registry.db: a machine root at rest is that one file.
    close_at_exit();
    const uint64_t generation = machine_generation();
    const pid_t pid = getpid();
    if (g_conn.db && g_conn.pid != pid)
        forget_inherited_connection();
    if (g_conn.db && g_conn.generation == generation)
        return ERROR_SUCCESS;
    close_connection();
    settings_forget();

    const std::string& root = machine_root();
    const std::string path = root + "/registry.db";
    struct stat st;
    const bool making = create && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    sqlite3* db = adopt_checked(root);
    int rc = db != nullptr ? SQLITE_OK : open_database(root, create, &db);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return ERROR_CANTOPEN;
    }
    g_conn.db = db;
    g_conn.root = root;
    g_conn.generation = generation;
    g_conn.pid = pid;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    LONG error = ensure_schema();
    if (error == ERROR_SUCCESS) {
        // WAL keeps readers of other processes going while one writes; both modes
        // commit atomically, so a refused switch (a busy database) is not an error.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
    }
    if (error != ERROR_SUCCESS) {
        close_connection();
        // A registry.db made here that got no schema (a full disk) holds nothing; left
        // behind, it would pass for a damaged registry and keep the root from being made.
        if (making && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(path.c_str());
    }
    return error;
}

sqlite3_stmt* prepare(const char* sql) {
    for (auto& entry : g_conn.statements)
        if (entry.first == sql)
            return entry.second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(g_conn.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    g_conn.statements.emplace_back(sql, s);
    return s;
}

// UTF-16LE bytes of a name, and its ASCII-folded form.
std::string name_bytes(std::u16string_view name, bool folded) {
    std::string out;
    out.reserve(name.size() * 2);
    for (char16_t c : name) {
        if (folded)
            c = fold(c);
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

std::u16string name_from_bytes(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return out;
}

// One use of a cached statement; reset when the use ends.
class Stmt {
public:
    explicit Stmt(const char* sql) : s_(g_conn.db ? prepare(sql) : nullptr) {}
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return s_ != nullptr; }
    void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
    // An empty blob, not NULL: the unique indexes must see the default value's "".
    void bind_bytes(int i, const void* p, size_t n) {
        if (n == 0)
            sqlite3_bind_zeroblob(s_, i, 0);
        else
            sqlite3_bind_blob64(s_, i, p, n, SQLITE_TRANSIENT);
    }
    void bind_name(int i, std::u16string_view name, bool folded) {
        std::string bytes = name_bytes(name, folded);
        bind_bytes(i, bytes.data(), bytes.size());
    }
    int step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            g_conn.readStarted = g_conn.reading;
        return rc;
    }
    int64_t int_at(int i) { return sqlite3_column_int64(s_, i); }
    std::string_view bytes_at(int i) {
        const void* p = sqlite3_column_blob(s_, i);
        int n = sqlite3_column_bytes(s_, i);
        return p && n > 0 ? std::string_view(static_cast<const char*>(p), size_t(n)) : std::string_view();
    }

private:
    sqlite3_stmt* s_;
};

LONG prepare_failed(bool write) {
    int rc = g_conn.db ? sqlite3_errcode(g_conn.db) : SQLITE_CANTOPEN;
    LONG e = sql_error(rc, write);
    return e == ERROR_SUCCESS ? (write ? ERROR_CANTWRITE : ERROR_CANTREAD) : e;
}

// Runs a statement that returns no rows.
LONG run(Stmt& s, bool write) {
    if (!s.ok())
        return prepare_failed(write);
    int rc = s.step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : sql_error(rc, write);
}

// Steps a statement that gives at most one row (a read): ERROR_SUCCESS with the row
// at hand, `none` when there is no row.
LONG one_row(Stmt& s, LONG none) {
    int rc = s.step();
    if (rc == SQLITE_ROW)
        return ERROR_SUCCESS;
    return rc == SQLITE_DONE ? none : sql_error(rc, false);
}

// A row of "SELECT name, type, data FROM vals".
void read_value(Stmt& s, StoredValue& value) {
    value.name = name_from_bytes(s.bytes_at(0));
    value.type = DWORD(s.int_at(1));
    value.data.assign(s.bytes_at(2));
}

// Runs an insert into vals whose parameters are (key, name, folded, type, data).
LONG insert_value(const char* sql, int64_t key, std::u16string_view name, DWORD type, const void* data,
                  size_t size) {
    Stmt s(sql);
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, key);
    s.bind_name(2, name, false);
    s.bind_name(3, name, true);
    s.bind(4, int64_t(type));
    s.bind_bytes(5, data, size);
    return run(s, true);
}

LONG touch_key(int64_t id, uint64_t now) {
    Stmt s("UPDATE keys SET written = ?2 WHERE id = ?1");
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, id);
    s.bind(2, int64_t(now));
    return run(s, true);
}

LONG find_child(int64_t parent, std::u16string_view name, int64_t& id) {
    std::string cacheKey(reinterpret_cast<const char*>(&parent), sizeof parent);
    cacheKey += name_bytes(name, true);
    if (ReadCache* cache = read_cache()) {
        if (auto it = cache->children.find(cacheKey); it != cache->children.end()) {
            if (it->second == kNoKey)
                return ERROR_FILE_NOT_FOUND;
            id = it->second;
            return ERROR_SUCCESS;
        }
    }
    Stmt s("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, parent);
    s.bind_bytes(2, cacheKey.data() + sizeof parent, cacheKey.size() - sizeof parent);
    LONG e = one_row(s, ERROR_FILE_NOT_FOUND);
    if (e == ERROR_SUCCESS)
        id = s.int_at(0);
    ReadCache* cache = e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND ? read_cache() : nullptr;
    if (cache) {
        cache->bytes += cacheKey.size() + sizeof(int64_t);
        cache->children.emplace(std::move(cacheKey), e == ERROR_SUCCESS ? id : kNoKey);
    }
    return e;
}

LONG add_child(int64_t parent, std::u16string_view name, uint64_t now, int64_t& id) {
    Stmt s("INSERT INTO keys(parent, name, folded, written) VALUES(?1, ?2, ?3, ?4)");
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, parent);
    s.bind_name(2, name, false);
    s.bind_name(3, name, true);
    s.bind(4, int64_t(now));
    LONG e = run(s, true);
    if (e != ERROR_SUCCESS)
        return e;
    id = sqlite3_last_insert_rowid(g_conn.db);
    return touch_key(parent, now);
}

// Read transactions begun in this process, for KavPlat_RegistryReads.
std::atomic<DWORD> g_readTransactions{0};

} // namespace

std::mutex& registry_mutex() {
    return g_mutex;
}

namespace {

// Runs a statement of the transaction's frame (BEGIN, COMMIT, ROLLBACK) prepared once per
// connection: these run for every Reg* call, and parsing them each time costs more than
// the read they frame.
int exec_kept(const char* sql) {
    sqlite3_stmt* s = prepare(sql);
    if (s == nullptr)
        return exec(sql);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

constexpr char kBegin[] = "BEGIN";
constexpr char kBeginWrite[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";

} // namespace

Transaction::Transaction(bool write) : write_(write) {
    if (!write)
        g_readTransactions.fetch_add(1, std::memory_order_relaxed);
    status_ = open_connection();
    if (status_ != ERROR_SUCCESS)
        return;
    if (write)
        ++g_writes;
    int rc = exec_kept(write ? kBeginWrite : kBegin);
    if (rc != SQLITE_OK) {
        status_ = sql_error(rc, write);
        return;
    }
    open_ = true;
    g_conn.reading = !write;
    g_conn.readStarted = false;
}

Transaction::~Transaction() {
    end();
    if (open_ && g_conn.db && !sqlite3_get_autocommit(g_conn.db))
        exec_kept(kRollback);
}

void Transaction::end() {
    if (write_)
        ++g_writes; // what the cache holds may be what this transaction changed
    if (open_)
        g_conn.reading = g_conn.readStarted = false;
}

LONG Transaction::commit() {
    if (!open_)
        return status_ == ERROR_SUCCESS ? ERROR_CANTWRITE : status_;
    end();
    open_ = false;
    int rc = exec_kept(kCommit);
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(g_conn.db))
            exec_kept(kRollback);
        return sql_error(rc, write_);
    }
    return ERROR_SUCCESS;
}

const std::string& connection_root() {
    return g_conn.root;
}

uint64_t now_ticks() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

LONG split_path(std::u16string_view path, std::vector<std::u16string_view>& parts) {
    parts.clear();
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    if (path.front() == u'\\')
        return ERROR_BAD_PATHNAME;
    size_t start = 0;
    for (;;) {
        size_t end = path.find(u'\\', start);
        std::u16string_view part = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        parts.push_back(part);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

bool key_exists(int64_t id, LONG& error) {
    error = ERROR_SUCCESS;
    ReadCache* cache = read_cache();
    if (cache)
        if (auto it = cache->keys.find(id); it != cache->keys.end())
            return it->second;
    Stmt s("SELECT 1 FROM keys WHERE id = ?1");
    if (!s.ok()) {
        error = prepare_failed(false);
        return false;
    }
    s.bind(1, id);
    int rc = s.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        error = sql_error(rc, false);
        return false;
    }
    // The statement may have begun the read: the cache is looked at again.
    if ((cache = read_cache()) != nullptr) {
        cache->bytes += sizeof(int64_t) + 1;
        cache->keys.emplace(id, rc == SQLITE_ROW);
    }
    return rc == SQLITE_ROW;
}

LONG find_key(int64_t from, const std::vector<std::u16string_view>& parts, int64_t& id) {
    int64_t current = from;
    for (std::u16string_view part : parts) {
        if (part.size() > kMaxKeyNameLength)
            return ERROR_FILE_NOT_FOUND;
        LONG e = find_child(current, part, current);
        if (e != ERROR_SUCCESS)
            return e;
    }
    id = current;
    return ERROR_SUCCESS;
}

LONG create_key(int64_t from, const std::vector<std::u16string_view>& parts, uint64_t now, bool canCreate,
                int64_t& id, bool& created) {
    created = false;
    int64_t current = from;
    for (std::u16string_view part : parts) {
        int64_t next = kNoKey;
        LONG e = created ? ERROR_FILE_NOT_FOUND : find_child(current, part, next);
        if (e == ERROR_FILE_NOT_FOUND) {
            if (part.size() > kMaxKeyNameLength)
                return ERROR_INVALID_PARAMETER;
            if (!canCreate)
                return ERROR_ACCESS_DENIED;
            e = add_child(current, part, now, next);
            if (e == ERROR_SUCCESS)
                created = true;
        }
        if (e != ERROR_SUCCESS)
            return e;
        current = next;
    }
    if (created)
        settings_key_created();
    id = current;
    return ERROR_SUCCESS;
}

static LONG key_parent(int64_t id, int64_t& parent) {
    Stmt s("SELECT parent FROM keys WHERE id = ?1");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, id);
    LONG e = one_row(s, ERROR_KEY_DELETED);
    if (e == ERROR_SUCCESS)
        parent = s.int_at(0);
    return e;
}

LONG delete_key(int64_t id, uint64_t now) {
    if (id == kLocalMachineId || id == kUsersId)
        return ERROR_ACCESS_DENIED;
    int64_t parent = kNoKey;
    LONG e = key_parent(id, parent);
    if (e != ERROR_SUCCESS)
        return e;
    if (parent == kUsersId)
        return ERROR_ACCESS_DENIED; // a user's hive stays like the hives do
    {
        Stmt s("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        if (!s.ok())
            return prepare_failed(false);
        s.bind(1, id);
        int rc = s.step();
        if (rc == SQLITE_ROW)
            return ERROR_ACCESS_DENIED; // NT refuses to delete a key that has subkeys
        if (rc != SQLITE_DONE)
            return sql_error(rc, false);
    }
    {
        Stmt s("DELETE FROM vals WHERE key = ?1");
        if (!s.ok())
            return prepare_failed(true);
        s.bind(1, id);
        if ((e = run(s, true)) != ERROR_SUCCESS)
            return e;
    }
    {
        Stmt s("DELETE FROM keys WHERE id = ?1");
        if (!s.ok())
            return prepare_failed(true);
        s.bind(1, id);
        if ((e = run(s, true)) != ERROR_SUCCESS)
            return e;
    }
    settings_key_written(id);
    return touch_key(parent, now);
}

LONG user_hive(const std::u16string& user, bool create, uint64_t now, int64_t& id) {
    const std::vector<std::u16string_view> parts = {user};
    LONG e = find_key(kUsersId, parts, id);
    if (e != ERROR_FILE_NOT_FOUND)
        return e;
    if (!create) {
        id = kEmptyHive;
        return ERROR_SUCCESS;
    }
    bool created = false;
    return create_key(kUsersId, parts, now, true, id, created);
}

LONG subkey_at(int64_t key, DWORD index, std::u16string& name, uint64_t& written) {
    Stmt s("SELECT name, written FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, key);
    s.bind(2, int64_t(index));
    LONG e = one_row(s, ERROR_NO_MORE_ITEMS);
    if (e == ERROR_SUCCESS) {
        name = name_from_bytes(s.bytes_at(0));
        written = uint64_t(s.int_at(1));
    }
    return e;
}

LONG key_info(int64_t key, KeyInfo& info) {
    {
        Stmt s("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1");
        if (!s.ok())
            return prepare_failed(false);
        s.bind(1, key);
        if (LONG e = one_row(s, ERROR_REGISTRY_CORRUPT); e != ERROR_SUCCESS)
            return e;
        info.subkeys = DWORD(s.int_at(0));
        info.maxSubkeyName = DWORD(s.int_at(1) / 2);
    }
    {
        Stmt s("SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
               " FROM vals WHERE key = ?1");
        if (!s.ok())
            return prepare_failed(false);
        s.bind(1, key);
        if (LONG e = one_row(s, ERROR_REGISTRY_CORRUPT); e != ERROR_SUCCESS)
            return e;
        info.values = DWORD(s.int_at(0));
        info.maxValueName = DWORD(s.int_at(1) / 2);
        info.maxValueData = DWORD(s.int_at(2));
    }
    Stmt s("SELECT written FROM keys WHERE id = ?1");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, key);
    LONG e = one_row(s, ERROR_KEY_DELETED);
    if (e == ERROR_SUCCESS)
        info.written = uint64_t(s.int_at(0));
    return e;
}

LONG get_value(int64_t key, std::u16string_view name, StoredValue& value) {
    if (ReadCache* cache = read_cache())
        if (auto it = cache->values.find(key); it != cache->values.end()) {
            for (const StoredValue& v : it->second)
                if (iequals(v.name, name)) {
                    value = v;
                    return ERROR_SUCCESS;
                }
            return ERROR_FILE_NOT_FOUND;
        }
    Stmt s("SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, key);
    s.bind_name(2, name, true);
    LONG e = one_row(s, ERROR_FILE_NOT_FOUND);
    if (e == ERROR_SUCCESS)
        read_value(s, value);
    return e;
}

LONG value_at(int64_t key, DWORD index, StoredValue& value) {
    Stmt s("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, key);
    s.bind(2, int64_t(index));
    LONG e = one_row(s, ERROR_NO_MORE_ITEMS);
    if (e == ERROR_SUCCESS)
        read_value(s, value);
    return e;
}

LONG all_values(int64_t key, std::vector<StoredValue>& values) {
    values.clear();
    ReadCache* cache = read_cache();
    if (cache)
        if (auto it = cache->values.find(key); it != cache->values.end()) {
            values = it->second;
            return ERROR_SUCCESS;
        }
    Stmt s("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    if (!s.ok())
        return prepare_failed(false);
    s.bind(1, key);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        StoredValue v;
        read_value(s, v);
        values.push_back(std::move(v));
    }
    if (rc != SQLITE_DONE)
        return sql_error(rc, false);
    if ((cache = read_cache()) != nullptr) {
        size_t bytes = 0;
        for (const StoredValue& v : values)
            bytes += v.name.size() * sizeof(char16_t) + v.data.size() + sizeof(StoredValue);
        cache->bytes += bytes;
        cache->values.emplace(key, values);
    }
    return ERROR_SUCCESS;
}

LONG put_value(int64_t key, std::u16string_view name, DWORD type, const void* data, size_t size,
               uint64_t now) {
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    LONG e;
    bool updated;
    {
        Stmt s("UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND folded = ?2");
        if (!s.ok())
            return prepare_failed(true);
        s.bind(1, key);
        s.bind_name(2, name, true);
        s.bind(3, int64_t(type));
        s.bind_bytes(4, data, size);
        if ((e = run(s, true)) != ERROR_SUCCESS)
            return e;
        updated = sqlite3_changes(g_conn.db) > 0;
    }
    if (!updated) {
        e = insert_value("INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)", key,
                         name, type, data, size);
        if (e != ERROR_SUCCESS)
            return e;
    }
    settings_key_written(key);
    return touch_key(key, now);
}

LONG put_value_if_missing(int64_t key, std::u16string_view name, DWORD type, const void* data, size_t size,
                          uint64_t now) {
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    LONG e =
        insert_value("INSERT OR IGNORE INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)",
                     key, name, type, data, size);
    if (e != ERROR_SUCCESS || sqlite3_changes(g_conn.db) == 0)
        return e;
    settings_key_written(key);
    return touch_key(key, now);
}

LONG delete_value(int64_t key, std::u16string_view name, uint64_t now) {
    Stmt s("DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, key);
    s.bind_name(2, name, true);
    LONG e = run(s, true);
    if (e != ERROR_SUCCESS)
        return e;
    if (sqlite3_changes(g_conn.db) == 0)
        return ERROR_FILE_NOT_FOUND;
    settings_key_written(key);
    return touch_key(key, now);
}

namespace {

// Runs an update whose parameters are (?1 = from, ?2 = to).
LONG move_rows(const char* sql, int64_t from, int64_t to) {
    Stmt s(sql);
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, from);
    s.bind(2, to);
    return run(s, true);
}

// Version 1 to 2: the keys and values of the one HKEY_CURRENT_USER become the hive of
// the user the settings name. Inside the schema's write transaction; the clock is not
// read here (it reads a setting, which needs the open connection), so the hive keeps
// the last write time of the old HKEY_CURRENT_USER.
LONG migrate_shared_current_user() {
    const std::vector<std::u16string_view> settingsKey = {u"SOFTWARE", u"Kavplat", u"Machine"};
    std::u16string user;
    int64_t key = kNoKey;
    LONG e = find_key(kLocalMachineId, settingsKey, key);
    if (e == ERROR_SUCCESS) {
        StoredValue v;
        e = get_value(key, u"UserName", v);
        if (e == ERROR_SUCCESS && v.type == REG_SZ)
            user = sz_text(v.data);
    }
    if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND)
        return e;
    if (user.empty())
        user = kDefaultUserHive;
    uint64_t written = 0;
    {
        Stmt s("SELECT written FROM keys WHERE id = ?1");
        if (!s.ok())
            return prepare_failed(false);
        s.bind(1, kUsersId);
        if ((e = one_row(s, ERROR_REGISTRY_CORRUPT)) != ERROR_SUCCESS)
            return e;
        written = uint64_t(s.int_at(0));
    }
    // The hive starts under a name no key can have (a key name holds no backslash), so
    // that it cannot meet a key of the old HKEY_CURRENT_USER that has the user's name.
    int64_t hive = kNoKey;
    if ((e = add_child(kUsersId, u"\\", written, hive)) != ERROR_SUCCESS ||
        (e = move_rows("UPDATE keys SET parent = ?2 WHERE parent = ?1 AND id <> ?2", kUsersId, hive)) !=
            ERROR_SUCCESS ||
        (e = move_rows("UPDATE vals SET key = ?2 WHERE key = ?1", kUsersId, hive)) != ERROR_SUCCESS)
        return e;
    Stmt s("UPDATE keys SET name = ?2, folded = ?3 WHERE id = ?1");
    if (!s.ok())
        return prepare_failed(true);
    s.bind(1, hive);
    s.bind_name(2, user, false);
    s.bind_name(3, user, true);
    return run(s, true);
}

} // namespace

LONG open_store() {
    return open_connection(true);
}

} // namespace kavplat::registry

KAVPLAT_API DWORD KavPlat_RegistryReads(void) {
    return kavplat::registry::g_readTransactions.load(std::memory_order_relaxed);
}

DWORD kavplat::registry_check(const std::string& root, std::string& reason) {
    using namespace registry;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        reason = std::strerror(::stat(root.c_str(), &st) != 0 ? errno : ENOTDIR);
        return KAVPLAT_ROOT_NO_DIRECTORY;
    }
    const std::string path = root + "/registry.db";
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        reason = error == ENOENT ? "it has no registry.db" : std::strerror(error);
        return error == ENOENT ? KAVPLAT_ROOT_NO_REGISTRY : errno_state(error);
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "registry.db is not a file";
        return KAVPLAT_ROOT_UNREADABLE;
    }
    if (st.st_size == 0) {
        reason = "registry.db is empty";
        return KAVPLAT_ROOT_UNREADABLE;
    }
    {
        // A connection kept from an earlier check would keep the database's log and
        // index files: this check opens the database as the first connection does.
        std::lock_guard<std::mutex> lock(g_mutex);
        drop_checked();
    }
    sqlite3* db = nullptr;
    int rc = open_database(root, false, &db);
    std::string problem;
    int version = 0;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // The first damage quick_check finds, else "ok"; then the layout's version.
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            problem = text != nullptr ? text : "";
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        s = nullptr;
        if (rc == SQLITE_OK && problem == "ok" &&
            (rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr)) == SQLITE_OK &&
            (rc = sqlite3_step(s)) == SQLITE_ROW) {
            version = sqlite3_column_int(s, 0);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
    }
    if (rc != SQLITE_OK) {
        // SQLite's words, and the host's when they tell more ("disk I/O error: No space
        // left on device"); the state follows the extended code and the host's error.
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        const int hostErrno = db != nullptr ? failure_errno(code, sqlite3_system_errno(db)) : 0;
        reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (hostErrno != 0)
            reason += std::string(": ") + std::strerror(hostErrno);
        sqlite3_close_v2(db);
        return failure_state(code, hostErrno);
    }
    // Closed unless the root is found usable: then it is kept for the root's registry.
    struct ClosedUnlessKept {
        sqlite3* db;
        ~ClosedUnlessKept() { sqlite3_close_v2(db); }
    } connection{db};
    if (problem != "ok") {
        constexpr std::string_view kPrefix = "*** in database main *** ";
        for (char& c : problem)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        if (problem.compare(0, kPrefix.size(), kPrefix) == 0)
            problem.erase(0, kPrefix.size());
        reason = "registry.db is damaged: " + problem;
        return KAVPLAT_ROOT_UNREADABLE;
    }
    if (version != kSchemaVersion && version != kSharedCurrentUserVersion) {
        reason = version == 0 ? "registry.db holds no registry"
                              : "registry.db has a layout this build does not know (version " +
                                    std::to_string(version) + ")";
        return KAVPLAT_ROOT_UNREADABLE;
    }
    for (const std::string& target : {path, root}) {
        if (!writable(target)) {
            reason = (target == root ? "the directory" : "registry.db") +
                     std::string(" cannot be written: ") + std::strerror(errno);
            return KAVPLAT_ROOT_READ_ONLY;
        }
    }
    reason.clear();
    // The file the connection opened, if it is still the one at the path: the same
    // before the open and now.
    struct stat now;
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        close_at_exit();
        std::lock_guard<std::mutex> lock(g_mutex);
        drop_checked();
        g_checked.db = connection.db;
        g_checked.root = root;
        g_checked.pid = getpid();
        g_checked.device = now.st_dev;
        g_checked.inode = now.st_ino;
        connection.db = nullptr;
    }
    return KAVPLAT_ROOT_USABLE;
}

void kavplat::registry_close() {
    // A connection kept by a check stays for the root switched to, which may be the
    // one checked (see adopt_checked).
    std::lock_guard<std::mutex> lock(registry::g_mutex);
    if (registry::g_conn.db && registry::g_conn.pid != getpid())
        registry::forget_inherited_connection();
    registry::close_connection();
    registry::settings_forget();
}
