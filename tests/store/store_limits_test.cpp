// The store at the edges of what the system gives: paths that name no
// regular file, a lock that is never let go, links to nothing and files
// where directories should be, no descriptors left, a full disk part-way
// through a copy. Every export reports failure with 0, nothing blocks, and
// the store and the files around it stay as they were.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kelvarion.h"
#include "store/template_store.h"
#include "support/forked_child.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int32_t loadShape(const char* name) {
    int32_t shape = 0;
    char face[64], t1[512], t2[512], t3[512];
    double m[20];
    uint32_t emblem, colour, dpi;
    if (LoadFromTemplate(&shape, name, face, t1, t2, t3, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                         &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15], &m[16], &m[17], &m[18],
                         &m[19], &emblem, &colour, &dpi) != 1) {
        return 0;
    }
    return shape;
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A UNIX socket bound at `path`, open until the object goes.
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

class StoreLimitsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(save("a", 1), 1);
        ASSERT_EQ(save("b", 2), 1);
        before_ = storeBytes();
        source_ = root() / "source.dat";
        writeBytes(source_, std::vector<uint8_t>(kRecordSize, 0));
    }

    // Runs `body` in a child that is stopped after five seconds: a call that
    // blocks shows as 128 + SIGALRM instead of hanging the suite.
    static int withinFiveSeconds(const std::function<int()>& body) {
        return test::runInChild([&] {
            ::alarm(5);
            return body();
        });
    }

    std::vector<uint8_t> before_;
    fs::path source_;
};

TEST_F(StoreLimitsTest, RestoreTakesOverOnlyARegularFileAndNeverWaits) {
    const fs::path fifo = root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer will ever come
    const fs::path socketPath = root() / "socket";
    const BoundSocket socket(socketPath);
    ASSERT_TRUE(socket.bound());
    const fs::path dangling = root() / "dangling";
    fs::create_symlink(root() / "nothing", dangling);
    const fs::path linkToFifo = root() / "link-to-fifo";
    fs::create_symlink(fifo, linkToFifo);
    for (const fs::path& source : {fifo, linkToFifo, fs::path("/dev/zero"), fs::path("/dev/full"), socketPath,
                                   root(), dangling}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(withinFiveSeconds([&] { return RestoreTemplate(source.c_str()); }), 0);
        EXPECT_EQ(storeBytes(), before_);
        EXPECT_EQ(namesIn(storePath().parent_path()), std::vector<std::string>{kStoreFileName});
    }
}

TEST_F(StoreLimitsTest, BackupReplacesOnlyARegularFile) {
    const fs::path fifo = root() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = root() / "socket";
    const BoundSocket socket(socketPath);
    ASSERT_TRUE(socket.bound());
    const fs::path dangling = root() / "dangling";
    fs::create_symlink(root() / "nothing", dangling);
    const fs::path directory = root() / "directory";
    fs::create_directory(directory);
    for (const fs::path& destination : {fifo, socketPath, dangling, directory}) {
        SCOPED_TRACE(destination);
        const fs::file_status status = fs::symlink_status(destination);
        EXPECT_EQ(withinFiveSeconds([&] { return BackupTemplate(destination.c_str()); }), 0);
        EXPECT_EQ(fs::symlink_status(destination).type(), status.type());
    }
    EXPECT_FALSE(fs::exists(root() / "nothing"));
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"dangling", "data", "directory", "fifo", "socket",
                                                         "source.dat"}));
}

TEST_F(StoreLimitsTest, StoreThatIsNotARegularFileIsNeitherReadNorReplaced) {
    fs::remove(storePath());
    ASSERT_EQ(::mkfifo(path(), 0600), 0);
    const fs::path copy = root() / "copy.dat";
    EXPECT_EQ(withinFiveSeconds([] { return loadShape("a"); }), 0);
    EXPECT_EQ(withinFiveSeconds([] { return save("a"); }), 0);
    EXPECT_EQ(withinFiveSeconds([&] { return BackupTemplate(copy.c_str()); }), 0);
    EXPECT_EQ(withinFiveSeconds([&] { return RestoreTemplate(source_.c_str()); }), 0);
    EXPECT_TRUE(fs::is_fifo(storePath()));
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(StoreLimitsTest, LockNeverLetGoEndsEveryOperationAfterTenSeconds) {
    // A process that hangs while it holds the store's lock.
    test::ReadySignal holding;
    test::Child holder([&] {
        std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Update);
        if (!store) ::_exit(1);
        holding.notify();
        for (;;) ::pause();
    });
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(holding.wait());

    const fs::path copy = root() / "copy.dat";
    const std::vector<std::function<int32_t()>> operations = {
        [] { return save("a", 7); },
        [] { return save("new", 7); },
        [] { return loadShape("a"); },
        [] {
            char name[256];
            return GetPreview(0, name, nullptr);
        },
        [&] { return BackupTemplate(copy.c_str()); },
        [&] { return RestoreTemplate(source_.c_str()); },
    };
    // All at once, each in a child that reports 0 for "failed after 10 to
    // 12 seconds", 1 for a success, 2 for a failure that came too soon and
    // 3 for one that came too late.
    std::vector<pid_t> children;
    for (const auto& operation : operations) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(30);
            const Clock::time_point start = Clock::now();
            const int32_t result = operation();
            const auto waited = Clock::now() - start;
            if (result != 0) ::_exit(1);
            if (waited < std::chrono::seconds(10)) ::_exit(2);
            ::_exit(waited < std::chrono::seconds(12) ? 0 : 3);
        }
        children.push_back(child);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "operation " << i << ": status " << status;
    }
    EXPECT_EQ(storeBytes(), before_);
    EXPECT_FALSE(fs::exists(copy));

    // Once the holder is gone, everything works again at once.
    holder.kill();
    EXPECT_EQ(loadShape("a"), 1);
    EXPECT_EQ(save("a", 8), 1);
}

TEST_F(StoreLimitsTest, ReaderThatHangsHoldsOffOnlyTheWriters) {
    test::ReadySignal holding;
    test::Child reader([&] {
        std::optional<TemplateStore> store = TemplateStore::open(path(), TemplateStore::Mode::Read);
        if (!store) ::_exit(1);
        holding.notify();
        for (;;) ::pause();
    });
    ASSERT_TRUE(reader.started());
    ASSERT_TRUE(holding.wait());
    using namespace std::chrono_literals;
    EXPECT_TRUE(TemplateStore::open(path(), TemplateStore::Mode::Read, 200ms));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(TemplateStore::open(path(), TemplateStore::Mode::Update, 200ms));
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_EQ(loadShape("b"), 2);
}

TEST_F(StoreLimitsTest, LinkToNothingAtTheStorePathFailsEveryOperation) {
    fs::remove(storePath());
    const fs::path target = root() / "elsewhere" / "store.dat";
    fs::create_symlink(target, storePath());
    const fs::path copy = root() / "copy.dat";
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(save("a"), 0);
    EXPECT_EQ(loadShape("a"), 0);
    char name[256];
    EXPECT_EQ(GetPreview(0, name, nullptr), 0);
    EXPECT_EQ(BackupTemplate(copy.c_str()), 0);
    EXPECT_EQ(RestoreTemplate(source_.c_str()), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(fs::is_symlink(storePath()));
    EXPECT_FALSE(fs::exists(target.parent_path()));
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(StoreLimitsTest, PathsWhoseStoreDirectoryCannotBeMade) {
    // A file where the data directory or the store's own directory should
    // be, and a link to nothing there.
    const fs::path file = root() / "file";
    writeBytes(file, {4, 2});
    const fs::path dangling = root() / "dangling";
    fs::create_symlink(root() / "nothing", dangling);
    std::vector<fs::path> dataHomes = {file, file / "deeper", dangling};
    // A directory nobody may make entries in: one without write permission
    // (which does not stop root), or a part of /sys (which does).
    const fs::path locked = root() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    dataHomes.push_back(::geteuid() == 0 ? fs::path("/sys/kelvarion-test") : locked);
    fs::create_directories(root() / "kelvarion-file");
    writeBytes(root() / "kelvarion-file" / "kelvarion", {1});
    dataHomes.push_back(root() / "kelvarion-file");

    for (const fs::path& dataHome : dataHomes) {
        SCOPED_TRACE(dataHome);
        pointStoreAt(dataHome);
        ASSERT_NE(path()[0], '\0');
        EXPECT_EQ(save("a"), 0);
        EXPECT_EQ(loadShape("a"), 0);
        EXPECT_EQ(RestoreTemplate(source_.c_str()), 0);
        EXPECT_EQ(BackupTemplate((root() / "copy.dat").c_str()), 0);
    }
    EXPECT_EQ(readBytes(file), (std::vector<uint8_t>{4, 2}));
    EXPECT_TRUE(namesIn(locked).empty());
    EXPECT_FALSE(fs::exists(root() / "nothing"));
    EXPECT_FALSE(fs::exists(root() / "copy.dat"));
    fs::permissions(locked, fs::perms::owner_all);
}

// Every operation, with what the store and the files beside it must be when
// it succeeds. Failing, each must leave everything as it was.
struct Operation {
    const char* name;
    std::function<int32_t()> run;
};

TEST_F(StoreLimitsTest, NoDescriptorsLeftAtAnyPointOfAnyOperation) {
    const fs::path copy = root() / "copy.dat";
    const fs::path restored = root() / "restored.dat";
    TemplateRecord record{};
    std::strcpy(record.name, "restored");
    writeBytes(restored, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&record),
                                              reinterpret_cast<const uint8_t*>(&record) + kRecordSize));
    const std::vector<Operation> operations = {
        {"save in place", [] { return save("a", 5); }},
        {"save appended", [] { return save("c", 5); }},
        {"load", [] { return loadShape("b") == 2 ? 1 : 0; }},
        {"preview",
         [] {
             char name[256];
             return GetPreview(1, name, nullptr);
         }},
        {"backup", [&] { return BackupTemplate(copy.c_str()); }},
        {"restore", [&] { return RestoreTemplate(restored.c_str()); }},
    };
    writeBytes(copy, {9});
    const std::vector<uint8_t> copyBefore = readBytes(copy);
    for (const Operation& operation : operations) {
        // With 0, 1, 2 ... descriptors to spare, until the operation has all
        // it needs.
        bool succeeded = false;
        for (rlim_t spare = 0; spare < 8 && !succeeded; ++spare) {
            SCOPED_TRACE(std::string(operation.name) + ", descriptors to spare: " + std::to_string(spare));
            writeBytes(storePath(), before_);
            writeBytes(copy, copyBefore);
            const int result = test::runInChild([&] {
                const int lowest = ::dup(0);
                if (lowest < 0) return 10;
                ::close(lowest);
                rlimit limit{};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = static_cast<rlim_t>(lowest) + spare;
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
                return operation.run() == 0 ? 0 : 1;
            });
            ASSERT_TRUE(result == 0 || result == 1) << result;
            succeeded = result == 1;
            EXPECT_EQ(namesIn(storePath().parent_path()), std::vector<std::string>{kStoreFileName});
            if (!succeeded) {
                EXPECT_EQ(storeBytes(), before_);
                EXPECT_EQ(readBytes(copy), copyBefore);
            }
            EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"copy.dat", "data", "restored.dat", "source.dat"}));
        }
        EXPECT_TRUE(succeeded) << operation.name << " never had descriptors enough";
    }
}

TEST_F(StoreLimitsTest, DiskFullPartWayThroughACopy) {
    // A store of five records, and a file size limit of a record and a half:
    // each copy stops part-way with EFBIG, as it would on a full disk.
    for (const char* name : {"c", "d", "e"}) ASSERT_EQ(save(name), 1);
    const std::vector<uint8_t> store = storeBytes();
    const fs::path copy = root() / "copy.dat";
    writeBytes(copy, {7, 7, 7});
    const fs::path large = root() / "large.dat";
    writeBytes(large, std::vector<uint8_t>(4 * kRecordSize, 0x31));
    const int status = test::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        if (!test::lowerLimit(RLIMIT_FSIZE, kRecordSize + kRecordSize / 2)) return 10;
        if (BackupTemplate(copy.c_str()) != 0) return 11;
        if (RestoreTemplate(large.c_str()) != 0) return 12;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(copy), (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_EQ(storeBytes(), store);
    EXPECT_EQ(namesIn(storePath().parent_path()), std::vector<std::string>{kStoreFileName});
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"copy.dat", "data", "large.dat", "source.dat"}));
}

TEST_F(StoreLimitsTest, RestoreRefusesAFileLargerThanAStoreCanBe) {
    const fs::path huge = root() / "huge.dat";
    {
        // Sparse: no disk space is spent on it.
        std::FILE* file = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(::ftruncate(::fileno(file), kMaxStoreSize + 1), 0);
        std::fclose(file);
    }
    EXPECT_EQ(RestoreTemplate(huge.c_str()), 0);
    EXPECT_EQ(storeBytes(), before_);
    EXPECT_EQ(namesIn(storePath().parent_path()), std::vector<std::string>{kStoreFileName});
}

TEST_F(StoreLimitsTest, TemporariesOfACopyThatWasKilledAreRemovedByTheNextOne) {
    // Leftovers of killed copies beside the store (a restore) and beside a
    // backup, one still held by a live copy, and a file of the same kind
    // for another destination.
    const fs::path directory = storePath().parent_path();
    const fs::path abandoned = directory / ".ZUMKelvarion.dat.kelvarion-Ab12Cd";
    const fs::path held = directory / ".ZUMKelvarion.dat.kelvarion-Ef34Gh";
    const fs::path backupLeftover = root() / ".copy.dat.kelvarion-Ij56Kl";
    const fs::path otherDestination = root() / ".other.dat.kelvarion-Mn78Op";
    for (const fs::path& file : {abandoned, held, backupLeftover, otherDestination}) writeBytes(file, {1});
    test::ReadySignal holding;
    test::Child holder([&] {
        const int fd = ::open(held.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        holding.notify();
        for (;;) ::pause();
    });
    ASSERT_TRUE(holding.wait());

    ASSERT_NE(RestoreTemplate(source_.c_str()), 0);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(held));
    ASSERT_NE(BackupTemplate((root() / "copy.dat").c_str()), 0);
    EXPECT_FALSE(fs::exists(backupLeftover));
    EXPECT_TRUE(fs::exists(otherDestination));
}

}  // namespace
}  // namespace kelvarion::store::testing
