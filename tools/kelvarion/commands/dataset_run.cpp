/*
 * Makes a data set in a folder, on several threads, and can go on with one that was interrupted.
 * The settings are tried first, then the folder is checked and the disk space estimated, and only
 * after that are samples written. Workers take sample numbers from a shared counter, each with a
 * data set object of its own, while another thread shows the progress. When all have ended, their
 * texts are joined in sample order into rest.json. Samples count from 0 inside and from 1 in file
 * names and messages.
 */
#include "commands/dataset_run.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/errors.h"
#include "commands/dataset_library.h"
#include "cli/interface_context.h"
#include "kelvarion_seal.h"
#include "output/output_file.h"

namespace kelvarion::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A data set object of the library that frees itself.
class Dataset {
  public:
    // A failed create throws from the constructor, so the destructor does not run. The library
    // table is held by reference and must outlive the object.
    explicit Dataset(const DatasetLibrary& library) : library_(library) {
        if (library_.create(&dataset_) != KELVARION_OK) throw OperationError("cannot make a data set: out of memory");
    }
    ~Dataset() { library_.free(dataset_); }
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // Turns a refused setting into a UsageError with the library's own words, read from the same
    // object that refused it.
    void set(const std::string& name, const std::string& value) {
        if (library_.set(dataset_, name.c_str(), value.c_str()) != KELVARION_OK) {
            throw UsageError(library_.message(dataset_));
        }
    }
    kelvarion_dataset* get() const { return dataset_; }
    std::string message() const { return library_.message(dataset_); }

  private:
    const DatasetLibrary& library_;
    kelvarion_dataset* dataset_ = nullptr;
};

// A text the library made, freed with it.
std::string taken(const DatasetLibrary& library, char* text) {
    std::string out = text != nullptr ? text : "";
    // The copy above must come first: after this call the library's text is gone.
    library.textFree(text);
    return out;
}

// Puts the job's options on a data set. The probe and every worker go through here, so they all
// work with the same settings.
void applySettings(Dataset& dataset, const DatasetJob& job) {
    dataset.set("seed", job.seed);
    dataset.set("dpi", job.dpi);
    if (job.plain) dataset.set("effects", "none");
    for (const std::string& assignment : job.strengths) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos) {
            throw UsageError("--strength " + assignment + ": write it as EFFECT=VALUE, such as blur=0.5");
        }
        // Split at the first equals sign: "blur=0.5" sets "blur" to "0.5". Whether name and value
        // are acceptable is for the library to say.
        dataset.set(assignment.substr(0, equals), assignment.substr(equals + 1));
    }
    if (!job.kinds.empty()) dataset.set("kinds", job.kinds);
}

// A file that cannot be opened gives an empty text, not an error; the callers find out when the
// text does not parse.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string gigabytes(double bytes) {
    char text[32];
    // Decimal units: 2.5e9 bytes give "2.5 GB", 750e6 give "750 MB".
    std::snprintf(text, sizeof text, bytes >= 1e9 ? "%.1f GB" : "%.0f MB", bytes >= 1e9 ? bytes / 1e9 : bytes / 1e6);
    return text;
}

// The free room of the disk a path is (or would be) on.
double freeBytes(fs::path path) {
    std::error_code error;
    while (!path.empty() && !fs::exists(path, error)) path = path.parent_path();
    // A relative path such as "seals" that does not exist yet runs out of parents and ends up
    // empty; the current folder stands for it then.
    if (path.empty()) path = ".";
    struct statvfs disk {};
    // -1 means unknown, and the caller then leaves out its comparison instead of refusing to run.
    if (statvfs(path.c_str(), &disk) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, so space reserved
    // for root is not promised.
    return static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
}

// What a sample takes on disk, from a few made in memory and encoded as the
// files will be.
double bytesPerSample(const DatasetLibrary& library, Dataset& dataset, const std::vector<uint64_t>& todo) {
    kelvarion_context* context = nullptr;
    if (kelvarion_context_create(&context) != KELVARION_OK) throw OperationError("cannot make a drawing context");
    double total = 0;
    // Three at most, fewer when fewer are left to make.
    const std::size_t probes = std::min<std::size_t>(3, todo.size());
    for (std::size_t i = 0; i < probes; ++i) {
        kelvarion_dataset_sample* sample = nullptr;
        if (library.sampleMake(dataset.get(), todo[i], &sample) != KELVARION_OK) {
            // The context is a bare pointer here, so it must be freed by hand before throwing.
            kelvarion_context_free(context);
            throw OperationError("sample " + std::to_string(todo[i] + 1) + ": " + dataset.message());
        }
        // Filled with 255 so that alpha is opaque; the copy below writes only the three colour
        // bytes of each pixel. Source rows are `stride` bytes apart, which may be more than three
        // times the width.
        std::vector<uint8_t> rgba(static_cast<std::size_t>(sample->width) * sample->height * 4, 255);
        for (uint32_t y = 0; y < sample->height; ++y) {
            for (uint32_t x = 0; x < sample->width; ++x) {
                std::memcpy(&rgba[(static_cast<std::size_t>(y) * sample->width + x) * 4],
                            sample->rgb + y * sample->stride + 3 * x, 3);
            }
        }
        kelvarion_image image{};
        image.width = sample->width;
        image.height = sample->height;
        image.stride = sample->width * 4;
        image.format = KELVARION_FORMAT_RGBA;
        // The image only points at `rgba`, which has to live until the encoding is done.
        image.pixels = rgba.data();
        image.dpi = 300;
        uint8_t* png = nullptr;
        std::size_t size = 0;
        if (kelvarion_image_encode(context, &image, KELVARION_FILE_PNG, &png, &size) == KELVARION_OK) {
            total += static_cast<double>(size);
            kelvarion_bytes_free(png);
        }
        total += static_cast<double>(std::strlen(sample->labels));
        library.sampleFree(sample);
    }
    kelvarion_context_free(context);
    return probes == 0 ? 0 : total / static_cast<double>(probes);
}

// What a killed run left of the files it was writing: the library's
// temporaries that nobody holds.
void removeLeftovers(const fs::path& folder) {
    // On a first run the folder is not there yet, and the library is not asked.
    std::error_code error;
    if (fs::is_directory(folder, error)) kelvarion_file_remove_leftovers(interfaceContext(), folder.c_str(), nullptr);
}

// The samples whose labels exist (made by an earlier run), in order.
std::vector<uint64_t> samplesDone(const fs::path& labels, uint64_t count) {
    std::vector<uint64_t> done;
    std::error_code error;
    if (!fs::is_directory(labels, error)) return done;
    for (const fs::directory_entry& entry : fs::directory_iterator(labels, error)) {
        if (entry.path().extension() != ".json") continue;
        const std::string stem = entry.path().stem().string();
        // Only names made of digits count. Nineteen digits stay below the limit of 64 bits, so
        // stoull cannot throw.
        if (stem.empty() || stem.size() > 19 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        const uint64_t number = std::stoull(stem);
        // Labels beyond the count are passed over, which happens when a run goes on with a smaller
        // count. 000007.json becomes 6.
        if (number >= 1 && number <= count) done.push_back(number - 1);
    }
    // A directory is listed in no particular order, but the walks in runDataset() that compare
    // this list with the sample numbers need it ascending.
    std::sort(done.begin(), done.end());
    return done;
}

// The progress display on stderr: one line rewritten in place on a terminal, separate lines in a
// log. It has no lock; runDataset() calls it from the display thread and touches it again only
// after joining that thread.
class Progress {
  public:
    Progress(uint64_t total, uint64_t already, bool quiet)
        : total_(total), already_(already), quiet_(quiet), terminal_(isatty(STDERR_FILENO) != 0) {}

    void show(uint64_t done, bool last) {
        if (quiet_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        // Speed is reckoned from this run alone. With 1000 in all, 400 from before and 500 done
        // after 10 seconds, 100 were made, so the rate is 10/s and 50 seconds are left.
        const uint64_t made = done - already_;
        const double rate = seconds > 0 ? static_cast<double>(made) / seconds : 0;
        const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
        const int percent = static_cast<int>(100 * done / std::max<uint64_t>(1, total_));
        if (!terminal_) {
            // A log: a line every tenth.
            if (!last && percent / 10 == shownTenth_) return;
            // The tenth starts at -1, so the first call prints a line; after 20% the next comes at
            // 30%.
            shownTenth_ = percent / 10;
        }
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(kWidth * done / std::max<uint64_t>(1, total_));
        char line[160];
        // The precisions cut both strings to length: at half way, 15 hashes and 15 dots. The
        // temporary strings behind c_str() live until the call has returned.
        std::snprintf(line, sizeof line, "%s[%.*s%.*s] %llu/%llu %3d%%  %.0f/s  %s", terminal_ ? "\r" : "", filled,
                      "##############################", kWidth - filled, "..............................",
                      static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), percent, rate,
                      last ? (std::to_string(static_cast<long long>(seconds + 0.5)) + " s").c_str()
                           : (std::to_string(static_cast<long long>(left + 0.5)) + " s left").c_str());
        // On a terminal the two blanks cover what a slightly longer line left behind; the last
        // line ends with a line feed so that the prompt starts on a fresh one.
        std::fprintf(stderr, "%s%s", line, terminal_ ? (last ? "\n" : "  ") : "\n");
        std::fflush(stderr);
    }

  private:
    uint64_t total_, already_;
    bool quiet_, terminal_;
    int shownTenth_ = -1;
    // Starts when the object is built, just before the workers, so the time spent on the estimate
    // does not lower the rate.
    Clock::time_point start_ = Clock::now();
};

}  // namespace

// The whole run. Everything that can refuse the job comes before the first sample is written;
// after that, a failure stops the workers and leaves the finished samples in place for --resume.
void runDataset(const DatasetJob& job) {
    if (job.count == 0) throw UsageError("--count 0: a data set has at least one sample");
    if (job.out.empty()) throw UsageError("--out: the folder to write into is missing");
    const DatasetLibrary& library = datasetLibrary();
    // Finds wrong settings before the folder is touched, and later makes the samples for the
    // estimate.
    Dataset probe(library);
    applySettings(probe, job);
    char* settingsText = nullptr;
    if (library.settings(probe.get(), &settingsText) != KELVARION_OK) throw OperationError(probe.message());
    const nlohmann::json settings = nlohmann::json::parse(taken(library, settingsText));

    // The folder: new, empty, or (with --resume) a data set of these settings.
    std::error_code error;
    const fs::path manifestPath = job.out / "dataset.json";
    if (fs::exists(job.out, error)) {
        if (!fs::is_directory(job.out, error)) throw UsageError(job.out.string() + " is not a folder");
        // A default-constructed iterator marks the end, so being equal to it means there are no
        // entries.
        const bool empty = fs::directory_iterator(job.out, error) == fs::directory_iterator();
        if (!empty && !job.resume) {
            throw UsageError(job.out.string() + " is not empty; give --resume to go on with the data set in it, or "
                             "choose another folder");
        }
        // An empty folder is treated as new, with or without --resume.
        if (!empty) {
            if (!fs::exists(manifestPath, error)) {
                throw UsageError(job.out.string() + " holds no data set (no dataset.json); choose another folder");
            }
            // With exceptions turned off, text that does not parse gives a discarded value, which
            // is no object and is refused below as unreadable.
            const nlohmann::json earlier = nlohmann::json::parse(readFile(manifestPath), nullptr, false);
            // Only the settings must agree, not the count, so a set of 100 can be taken on to 500
            // with --resume and a larger --count.
            if (!earlier.is_object() || earlier.value("settings", nlohmann::json()) != settings) {
                throw UsageError(job.out.string() + " holds a data set made with other settings (" +
                                 (earlier.is_object() ? earlier.value("settings", nlohmann::json()).dump() : "unreadable") +
                                 "); give the same options to go on with it, or choose another folder");
            }
        }
    }
    removeLeftovers(job.out / "images");
    removeLeftovers(job.out / "labels");
    const std::vector<uint64_t> done = samplesDone(job.out / "labels", job.count);
    const uint64_t already = done.size();
    // The first few samples still to make, for the estimate.
    std::vector<uint64_t> first;
    // Walks the sorted list and the numbers together: with 0, 1 and 3 done, the first to make are
    // 2, 4 and 5. It stops at three, so no list of the full length is needed yet.
    for (uint64_t i = 0, d = 0; i < job.count && first.size() < 3; ++i) {
        while (d < done.size() && done[d] < i) ++d;
        if (d == done.size() || done[d] != i) first.push_back(i);
    }

    // Room for what is left, estimated from a few samples, before anything
    // of the size of the count is made.
    if (already < job.count) {
        // A fifth is added as a margin: at 200 kB a sample, 1000 still to make ask for 240 MB.
        const double needed = bytesPerSample(library, probe, first) * 1.2 * static_cast<double>(job.count - already);
        const double room = freeBytes(job.out);
        if (room >= 0 && needed > room) {
            throw UsageError("the data set needs about " + gigabytes(needed) + " and the disk of " + job.out.string() +
                             " has " + gigabytes(room) + " free; make fewer samples or choose another disk");
        }
    }

    fs::create_directories(job.out, error);
    if (error) throw OperationError("cannot make " + job.out.string() + ": " + error.message());
    nlohmann::json manifest = {{"settings", settings}, {"count", job.count}, {"format", "kelvarion dataset 1"}};
    // Written before any sample, because --resume demands this file: a run stopped early can then
    // be taken up again.
    writeTextOutput(manifestPath.string(), manifest.dump(2) + "\n");

    // Every core, each with a data set of its own; the samples are handed
    // out in order and come out the same whoever makes them.
    const unsigned threads = std::max(1u, job.threads != 0 ? job.threads : std::thread::hardware_concurrency());
    std::vector<uint64_t> todo;
    todo.reserve(job.count - already);
    for (uint64_t i = 0, d = 0; i < job.count; ++i) {
        while (d < done.size() && done[d] < i) ++d;
        if (d == done.size() || done[d] != i) todo.push_back(i);
    }
    // Sized once, before the threads start. Each worker writes only the entry of the sample it
    // took, so no lock is needed as long as the vector is not resized.
    std::vector<std::string> entries(job.count);
    std::atomic<std::size_t> next{0};
    // Starts with the samples of earlier runs, so the display counts towards the whole set.
    std::atomic<uint64_t> finished{already};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::string failure;
    // The body of a worker. An exception that left the thread would end the process, so it is
    // caught here, noted as text and thrown again on the main thread.
    auto work = [&] {
        try {
            Dataset dataset(library);
            applySettings(dataset, job);
            // next++ hands each index to one worker only. `stop` is looked at between samples, so
            // a sample already begun is finished first.
            for (std::size_t i = next++; i < todo.size() && !stop; i = next++) {
                char* rest = nullptr;
                if (library.save(dataset.get(), todo[i], job.out.c_str(), &rest) != KELVARION_OK) {
                    throw OperationError("sample " + std::to_string(todo[i] + 1) + ": " + dataset.message());
                }
                entries[todo[i]] = taken(library, rest);
                ++finished;
            }
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> lock(failureLock);
            // Only the first failure is kept.
            if (failure.empty()) failure = e.what();
            stop = true;
        }
    };
    Progress progress(job.count, already, job.quiet);
    std::vector<std::thread> workers;
    // No more threads than samples: 5 samples on 16 cores get 5. With nothing left to do, one
    // worker still starts and ends at once.
    for (unsigned t = 0; t < std::min<std::size_t>(threads, std::max<std::size_t>(1, todo.size())); ++t) {
        workers.emplace_back(work);
    }
    std::mutex waitLock;
    std::condition_variable wake;
    std::thread shower([&] {
        std::unique_lock<std::mutex> lock(waitLock);
        while (finished < job.count && !stop) {
            progress.show(finished, false);
            // Waiting gives up the lock, so the main thread can set `stop` meanwhile; without a
            // wake-up the display is renewed five times a second.
            wake.wait_for(lock, std::chrono::milliseconds(200));
        }
    });
    for (std::thread& worker : workers) worker.join();
    {
        // Setting the flag under the lock means the display thread cannot miss it between its test
        // and its wait, so the wake-up below reaches it.
        const std::lock_guard<std::mutex> lock(waitLock);
        stop = true;
    }
    wake.notify_all();
    shower.join();
    // All threads are joined by now, so the text can be read without its lock. rest.json is not
    // written after a failure.
    if (!failure.empty()) throw OperationError(failure);
    progress.show(finished, true);

    // The ReST form of the whole set, in the order of the samples: those of
    // this run from memory, those of an earlier one from their labels.
    std::string rest = "{";
    for (uint64_t i = 0; i < job.count; ++i) {
        std::string entry = entries[i];
        // An empty entry means that this run did not make the sample, so its text is derived from
        // the label file on disk.
        if (entry.empty()) {
            char* made = nullptr;
            char message[256] = "";
            char name[32];
            // Sample 0 is 000001.json; past 999999 the number simply grows longer.
            std::snprintf(name, sizeof name, "%06llu.json", static_cast<unsigned long long>(i + 1));
            const std::string text = readFile(job.out / "labels" / name);
            if (library.restEntry(text.c_str(), &made, message, sizeof message) != KELVARION_OK) {
                throw OperationError(std::string("labels/") + name + ": " + message);
            }
            entry = taken(library, made);
        }
        char key[40];
        // The separator goes before each entry but the first, so no comma is left at the end.
        std::snprintf(key, sizeof key, "%s\"gt_%06llu\":", i == 0 ? "" : ",\n", static_cast<unsigned long long>(i + 1));
        rest += key + entry;
    }
    rest += "}\n";
    writeTextOutput((job.out / "rest.json").string(), rest);
}

// Asks the library for its effects and kinds, so the help follows whatever library is installed.
// It throws when the library cannot be loaded.
std::string datasetHelp() {
    const DatasetLibrary& library = datasetLibrary();
    std::string text = "Effects (--strength EFFECT=VALUE, 0 to 1; the standard strength in brackets):\n";
    for (std::size_t i = 0; i < library.effectCount(); ++i) {
        const kelvarion_dataset_effect* effect = library.effectAt(i);
        char line[160];
        // snprintf cuts a line that would not fit the buffer, its line feed included.
        std::snprintf(line, sizeof line, "  %-12s %s (%.2g)\n", effect->name, effect->summary, effect->standard);
        text += line;
    }
    text += "Seal kinds (--kinds KIND,...):\n";
    for (std::size_t i = 0; i < library.kindCount(); ++i) {
        const kelvarion_dataset_kind* kind = library.kindAt(i);
        // Pads names to a column of 18: a name of 5 letters gets 13 blanks. Capping the length at
        // 17 leaves at least one blank and keeps the unsigned subtraction from wrapping round.
        text += "  " + std::string(kind->name) + std::string(18 - std::min<std::size_t>(17, std::strlen(kind->name)), ' ') +
                kind->summary + "\n";
    }
    return text;
}

}  // namespace kelvarion::cli
