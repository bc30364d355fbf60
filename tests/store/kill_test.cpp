// A process killed (SIGKILL) at any point while it saves, overwrites, backs
// up and restores: afterwards every record is whole, either the version it
// had before the operation or the one the operation was writing; the store
// and the backup are each either as they were or as the operation makes
// them; no journal survives the next operation, no temporary file is left
// that a later copy trips on, and every operation after the kill succeeds.
//
// A child runs the four operations in turn for as long as it lives and
// keeps, in memory it shares with this process, the state it has made so
// far and the state the operation under way would make. This process kills
// it after a random few milliseconds and compares the files with both.
// KELVARION_KILLS sets how many kills in the middle of an operation the
// test makes (1000 by default, a quarter of them in each operation).
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kelvarion.h"
#include "store/journal.h"
#include "store/preview.h"
#include "support/store_fixture.h"

namespace kelvarion::store::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kBaseRecords = 6;     // overwritten in place
constexpr int kMaxRecords = 40;     // appends start again from the base store past this
constexpr int kImageSide = 64;      // the preview is the image itself

enum Operation : int { kNone = 0, kOverwrite, kAppend, kBackup, kRestore, kOperations };
const char* const kOperationNames[] = {"none", "overwrite", "append", "backup", "restore"};

// A record is named by a number (below 1000 "seal N", else "new N") and
// holds a version: every field of it is made from the version, so a record
// made of two writes shows.
struct StoreState {
    int count = 0;
    int name[kMaxRecords + 1] = {};
    int version[kMaxRecords + 1] = {};
};

// Shared between the child and this process (lock-free atomics in a shared
// mapping). Committed states are double-buffered: the one in use is never
// written, so a kill while one is copied leaves the other whole.
struct Shared {
    std::atomic<int> iteration{0};
    std::atomic<int> nextVersion{1};
    std::atomic<int> nextName{1000};
    std::atomic<int> failures{0};
    StoreState store[2];
    std::atomic<int> currentStore{0};
    StoreState backup[2];
    std::atomic<int> currentBackup{0};
    std::atomic<bool> backupMade{false};
    // What is under way, and what the store (or the backup) is once it is done.
    std::atomic<int> pending{kNone};
    StoreState next;
};

std::string nameOf(int name) {
    return (name < 1000 ? "seal " + std::to_string(name) : "new " + std::to_string(name - 1000));
}

parameters::SealArguments argumentsFor(int version, std::string& text) {
    text = "version " + std::to_string(version);
    parameters::SealArguments arguments;
    arguments.text1 = text.c_str();
    arguments.text3 = text.c_str();
    arguments.measurements.fill(version);
    arguments.emblemNumber = static_cast<uint32_t>(version);
    arguments.colour = static_cast<uint32_t>(version);
    arguments.dpi = static_cast<uint32_t>(version);
    return arguments;
}

std::vector<uint8_t> imageFor(int version) {
    return std::vector<uint8_t>(kImageSide * kImageSide, static_cast<uint8_t>(version % 251 + 1));
}

TemplateRecord recordFor(int name, int version) {
    std::string text;
    const parameters::SealArguments arguments = argumentsFor(version, text);
    TemplateRecord record;
    std::memset(&record, 0, sizeof record);
    const std::string recordName = nameOf(name);
    std::memcpy(record.name, recordName.c_str(), recordName.size());
    record.shape = version;
    record.parameters = parameters::buildSealParameters(arguments);
    const std::vector<uint8_t> image = imageFor(version);
    const Preview preview = computePreview(image.data(), kImageSide, kImageSide);
    std::memcpy(record.preview, preview.data(), preview.size());
    return record;
}

// The store's bytes in a state. Records are made once each (this process
// compares every store with one or two states after every kill).
std::vector<uint8_t> bytesOf(const StoreState& state) {
    static std::map<std::pair<int, int>, TemplateRecord> made;
    std::vector<uint8_t> bytes;
    for (int k = 0; k < state.count; ++k) {
        const std::pair<int, int> key{state.name[k], state.version[k]};
        auto found = made.find(key);
        if (found == made.end()) found = made.emplace(key, recordFor(key.first, key.second)).first;
        const auto* begin = reinterpret_cast<const uint8_t*>(&found->second);
        bytes.insert(bytes.end(), begin, begin + kRecordSize);
    }
    return bytes;
}

int32_t saveRecord(int name, int version) {
    std::string text;
    const parameters::SealArguments arguments = argumentsFor(version, text);
    const std::vector<uint8_t> image = imageFor(version);
    return saveToTemplate(test::ScratchStore::path(), version, nameOf(name).c_str(), arguments, image.data(),
                          kImageSide, kImageSide);
}

// The child: the four operations in turn, until it is killed.
[[noreturn]] void runOperations(Shared& shared, const fs::path& backupPath, unsigned seed) {
    std::mt19937 random(seed);
    for (;;) {
        const int iteration = shared.iteration++;
        auto kind = static_cast<Operation>(iteration % 4 + 1);
        if (kind == kRestore && !shared.backupMade) kind = kBackup;
        const int current = shared.currentStore;
        const StoreState& now = shared.store[current];
        shared.next = kind == kRestore ? shared.backup[shared.currentBackup.load()] : now;
        if (kind == kAppend && now.count >= kMaxRecords) kind = kOverwrite;
        int32_t result = 0;
        switch (kind) {
            case kOverwrite:
            case kAppend: {
                const int index = kind == kAppend ? now.count : static_cast<int>(random() % kBaseRecords);
                const int version = shared.nextVersion++;
                const int name = kind == kAppend ? shared.nextName++ : now.name[index];
                shared.next.name[index] = name;
                shared.next.version[index] = version;
                if (kind == kAppend) ++shared.next.count;
                shared.pending = kind;
                result = saveRecord(name, version);
                break;
            }
            case kBackup:
                shared.pending = kind;
                result = backupTemplate(test::ScratchStore::path(), backupPath.c_str());
                break;
            default:
                shared.pending = kind;
                result = restoreTemplate(test::ScratchStore::path(), backupPath.c_str());
                break;
        }
        if (result == 0) ++shared.failures;
        if (kind == kBackup) {
            const int spare = 1 - shared.currentBackup;
            shared.backup[spare] = shared.next;
            shared.currentBackup = spare;
            shared.backupMade = true;
        } else {
            shared.store[1 - current] = shared.next;
            shared.currentStore = 1 - current;
        }
        shared.pending = kNone;
    }
}

// A whole file, read in large pieces (the fixture's reader goes byte by
// byte, which in the sanitizer build is most of this test's time).
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

// The temporary files of copies to `destination` lying beside it.
int temporariesOf(const fs::path& destination) {
    int count = 0;
    const std::string prefix = "." + destination.filename().string() + ".kelvarion-";
    for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    }
    return count;
}

class KillTest : public StoreTest {};

TEST_F(KillTest, EveryRecordIsWholeWhereverAProcessIsKilled) {
    const char* wanted = std::getenv("KELVARION_KILLS");
    const int killsWanted = wanted != nullptr ? std::max(4, std::atoi(wanted)) : 1000;
    const int perOperation = (killsWanted + 3) / 4;

    auto* shared = static_cast<Shared*>(
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    new (shared) Shared();
    const fs::path backups = root() / "backups";
    fs::create_directories(backups);
    const fs::path backupPath = backups / "backup.dat";

    const auto resetStore = [&] {
        StoreState base;
        base.count = kBaseRecords;
        for (int k = 0; k < kBaseRecords; ++k) {
            base.name[k] = k;
            base.version[k] = shared->nextVersion++;
        }
        fs::create_directories(storePath().parent_path());
        writeBytes(storePath(), bytesOf(base));
        shared->store[shared->currentStore] = base;
    };
    resetStore();

    // Kills fall within the first few milliseconds of a child, or within
    // twice the time a backup and a restore take here, whichever is longer:
    // in a sanitizer build a copy outlasts a few milliseconds, and no child
    // would ever finish one and go on to restore.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(backupTemplate(path(), backupPath.c_str()), 1);
    ASSERT_EQ(restoreTemplate(path(), backupPath.c_str()), 1);
    const auto copies = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    fs::remove(backupPath);
    const auto longestWait = static_cast<unsigned>(std::max<int64_t>(4000, 2 * copies.count()));

    std::mt19937 random(20240611);
    int kills[kOperations] = {};
    int attempts = 0;
    const auto enough = [&] {
        for (int op = kOverwrite; op < kOperations; ++op) {
            if (kills[op] < perOperation) return false;
        }
        return true;
    };
    while (!enough() && attempts < 40 * killsWanted) {
        ++attempts;
        const unsigned seed = random();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) runOperations(*shared, backupPath, seed);
        // Kills spread over the first few operations of each child.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % longestWait));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int killedIn = shared->pending;
        ++kills[killedIn];

        // The next operation undoes what the kill cut short.
        char name[256];
        ASSERT_EQ(GetPreview(0, name, nullptr), 1) << "after a kill in " << kOperationNames[killedIn];
        ASSERT_FALSE(fs::exists(journalPath(path()))) << "a journal survived the next operation";

        const std::vector<uint8_t> store = fileBytes(storePath());
        const std::vector<uint8_t> committed = bytesOf(shared->store[shared->currentStore]);
        const bool storeWrites = killedIn == kOverwrite || killedIn == kAppend || killedIn == kRestore;
        const bool storeWhole = store == committed || (storeWrites && store == bytesOf(shared->next));
        ASSERT_TRUE(storeWhole) << "the store after a kill in " << kOperationNames[killedIn] << " (attempt "
                                << attempts << ", " << store.size() << " bytes, " << store.size() % kRecordSize
                                << " past whole records)";
        if (killedIn != kNone) {
            // Whatever the kill left is now the state everything goes on from.
            shared->store[shared->currentStore] = store == committed ? shared->store[shared->currentStore] : shared->next;
        }
        if (fs::exists(backupPath)) {
            const std::vector<uint8_t> backup = fileBytes(backupPath);
            const bool old = shared->backupMade && backup == bytesOf(shared->backup[shared->currentBackup]);
            const bool made = killedIn == kBackup && backup == bytesOf(shared->next);
            ASSERT_TRUE(old || made) << "the backup after a kill in " << kOperationNames[killedIn];
            if (made && !old) {
                shared->backup[shared->currentBackup] = shared->next;
                shared->backupMade = true;
            }
        }
        shared->pending = kNone;
        // A killed copy may leave its temporary file; the next copy to the
        // same place removes it, so there is never more than one.
        ASSERT_LE(temporariesOf(storePath()), 1);
        ASSERT_LE(temporariesOf(backupPath), 1);
        ASSERT_EQ(shared->failures, 0) << "an operation failed after a kill";
        if (shared->store[shared->currentStore].count >= kMaxRecords) resetStore();
    }

    std::printf("[ kills    ] %d attempts, killed during:", attempts);
    for (int op = kNone; op < kOperations; ++op) std::printf(" %s %d", kOperationNames[op], kills[op]);
    std::printf("\n");
    for (int op = kOverwrite; op < kOperations; ++op) {
        EXPECT_GE(kills[op], perOperation) << "too few kills in " << kOperationNames[op];
    }

    // One more copy each way leaves no temporary file at all.
    ASSERT_NE(BackupTemplate(backupPath.c_str()), 0);
    ASSERT_NE(RestoreTemplate(backupPath.c_str()), 0);
    EXPECT_EQ(temporariesOf(storePath()), 0);
    EXPECT_EQ(temporariesOf(backupPath), 0);
    ::munmap(shared, sizeof(Shared));
}

}  // namespace
}  // namespace kelvarion::store::testing
