// Imports against cp -r and sha256sum of the same files: a mixed drop of 1,644 files (large, 1 MiB
// and under 100 KB) with the bytes read and written per byte of input and the cost per byte of small
// and large files; then a synthetic 700 MiB disc, as a folder and as an ISO image. A second drop
// must read the input once more and write nothing.
// Usage: import_bench [mixed|disc|tree|cab|onesize|program]. The files are made in TMPDIR (or /tmp) and removed
// afterwards. tree: 3,000 files of 1 to 64 KB and five of 50 MB, first import against cp -r and cp -r
// followed by sync. cab [N [name]]: an 800-member MSZIP cabinet imported twice against cabextract -p,
// N times each in turns (default 10), on all cores and on one, with the load average; "name" keeps
// to the cabinet whose members are in name order. onesize: 3,200 files of 8 KB against as many of
// different sizes. program [N [small]]: the program's own --import of an empty folder, 500 small
// files, parts of the mixed drop and the whole of it, against cp -r followed by sync, N times each in
// turns (default 10); "small" keeps to the empty folder and the 500 small files.
// import_bench PATH... imports the given paths instead, twice, into a data folder made there.
// KVL_IMPORT_READERS sets the number of reading threads (default: one per core). KVL_BENCH_QUICK=1
// with no argument imports a cabinet of 60 members once, twice over, and 300 files of one size and of
// different sizes.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/import/importer.h"
#include "bench/bench_timing.h"
#include "bench/mixed_drop.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::ImportReport;

constexpr uint64_t kMiB = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bytes import_bench.tsv describes.
std::string Block(int k, uint64_t n) {
  std::string bytes(n, '\0');
  for (uint64_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + k * 17 + (i >> 11)) & 0xFF);
  return bytes;
}

void MakeDisc(const fs::path& disc) {
  fs::create_directories(disc / "data" / "levels");
  fs::create_directories(disc / "data" / "text");
  for (int k = 0; k < 7; ++k) {
    const std::string block = Block(k, kMiB);
    std::ofstream out(disc / "data" / "levels" / ("world" + std::to_string(k) + ".wad"), std::ios::binary);
    for (int i = 0; i < 100; ++i) out << block;
  }
  for (int k = 0; k < 20; ++k) {
    char name[16];
    snprintf(name, sizeof name, "t%02d.txt", k);
    std::ofstream(disc / "data" / "text" / name, std::ios::binary) << Block(100 + k, 4096);
  }
}

void Line(const char* what, double seconds, const ImportReport* report) {
  if (report == nullptr) {
    printf("%-34s %8.2f s\n", what, seconds);
    return;
  }
  printf("%-34s %8.2f s  read %6.1f MiB in %3llu files, %3llu written, %3llu in place, %zu errors\n", what, seconds,
         report->bytesRead / double(kMiB), static_cast<unsigned long long>(report->filesRead),
         static_cast<unsigned long long>(report->written), static_cast<unsigned long long>(report->alreadyInPlace),
         report->errors.size());
}

void ImportTwice(const char* what, const fs::path& work, const std::string& dropped) {
  fs::remove_all(work / "data");
  kvl::assets::ImporterConfig config;
  config.dataFolder = (work / "data").string();
  kvl::assets::Importer importer(std::move(config));
  std::string error;
  if (!importer.Open(error)) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(1);
  }
  for (const char* round : {"first drop", "second drop"}) {
    const auto start = std::chrono::steady_clock::now();
    const ImportReport report = importer.Import({dropped});
    const std::string label = std::string(what) + ", " + round;
    Line(label.c_str(), Seconds(start), &report);
  }
}

struct IoCount {
  uint64_t read = 0;
  uint64_t written = 0;
};

// Every byte this process passed through read and write calls, all threads together.
IoCount ProcessIo() {
  IoCount count;
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") count.read = value;
    if (key == "wchar:") count.written = value;
  }
  return count;
}

double BestOf(int runs, const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < BenchRuns(runs); ++i) {
    if (prepare) prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, Seconds(start));
  }
  return best;
}

// The mixed drop's files, or only those whose path starts with "only".
uint64_t MakeMixed(const fs::path& drop, const std::string& only = {}) {
  std::vector<uint8_t> block(kMiB);
  uint64_t total = 0;
  for (const kvl::bench::MixedFile& file : kvl::bench::MixedDrop()) {
    if (file.path.rfind(only, 0) != 0) continue;
    fs::create_directories((drop / file.path).parent_path());
    std::ofstream out(drop / file.path, std::ios::binary);
    for (uint64_t at = 0; at < file.size; at += kMiB) {
      const size_t n = std::min<uint64_t>(kMiB, file.size - at);
      kvl::bench::FillMixed(file.seed, at, block.data(), n);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    }
    total += file.size;
  }
  return total;
}

struct Measured {
  double seconds = 0;
  double cpu = 0;  // user and system time of all threads
  IoCount io;
  ImportReport report;
};

double CpuSeconds(int who) {
  rusage use{};
  getrusage(who, &use);
  return use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
}

// The best of three imports into a fresh data folder, and of three more of the same drop on top.
std::pair<Measured, Measured> FirstAndSecond(const fs::path& work, const std::vector<std::string>& dropped) {
  std::pair<Measured, Measured> best;
  best.first.seconds = best.second.seconds = 1e30;
  for (int round = 0; round < BenchRuns(3); ++round) {
    // As for the copies it is measured against: the last round's removal is on disk before the clock
    // starts, so the import's own sync does not pay for it.
    fs::remove_all(work / "data");
    system("sync");
    kvl::assets::ImporterConfig config;
    config.dataFolder = (work / "data").string();
    if (const char* readers = getenv("KVL_IMPORT_READERS")) config.readers = static_cast<unsigned>(atoi(readers));
    kvl::assets::Importer importer(std::move(config));
    std::string error;
    if (!importer.Open(error)) {
      fprintf(stderr, "%s\n", error.c_str());
      exit(1);
    }
    for (Measured* slot : {&best.first, &best.second}) {
      const IoCount before = ProcessIo();
      const double cpuBefore = CpuSeconds(RUSAGE_SELF);
      const auto start = std::chrono::steady_clock::now();
      ImportReport report = importer.Import(dropped);
      const double seconds = Seconds(start);
      const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
      const IoCount after = ProcessIo();
      if (seconds < slot->seconds) {
        slot->seconds = seconds;
        slot->cpu = cpu;
        slot->io = {after.read - before.read, after.written - before.written};
        slot->report = std::move(report);
      }
    }
  }
  fs::remove_all(work / "data");
  return best;
}

// The work must have happened: every file read, all installed by the first import, none rewritten
// by the second.
bool Checked(const char* what, const std::pair<Measured, Measured>& runs, uint64_t files) {
  const ImportReport& first = runs.first.report;
  const ImportReport& second = runs.second.report;
  const bool ok = first.errors.empty() && second.errors.empty() && first.filesRead == files &&
                  first.written == files && second.filesRead == files && second.written == 0 &&
                  second.alreadyInPlace == files;
  if (!ok) {
    fprintf(stderr, "%s: the imports did not do their work (%llu and %llu files read, %llu written, %llu in place, %zu "
            "errors%s%s)\n", what, static_cast<unsigned long long>(first.filesRead),
            static_cast<unsigned long long>(second.filesRead), static_cast<unsigned long long>(first.written),
            static_cast<unsigned long long>(second.alreadyInPlace), first.errors.size() + second.errors.size(),
            first.errors.empty() ? "" : ": ", first.errors.empty() ? "" : first.errors.front().c_str());
  }
  return ok;
}

void MixedLine(const char* what, const Measured& m, double reference, const char* against, uint64_t input) {
  printf("%-28s %7.3f s  %5.2f x %-9s read %5.2f B/B, written %5.2f B/B; %4llu files read, %4llu written, %zu errors\n",
         what, m.seconds, m.seconds / reference, against, double(m.io.read) / input, double(m.io.written) / input,
         static_cast<unsigned long long>(m.report.filesRead), static_cast<unsigned long long>(m.report.written),
         m.report.errors.size());
}

bool RunMixed(const fs::path& work) {
  const fs::path drop = work / "MIXED";
  const uint64_t input = MakeMixed(drop);
  uint64_t smallBytes = 0;
  for (const kvl::bench::MixedFile& file : kvl::bench::MixedDrop()) {
    if (file.size <= kMiB) smallBytes += file.size;
  }
  system("sync");
  printf("mixed drop: %zu files, %.1f MB (%.1f MB in files of 1 MiB or less)\n", kvl::bench::MixedDrop().size(),
         input / 1e6, smallBytes / 1e6);
  const std::string copy = (work / "copy").string();
  const std::string cpCommand = "cp -r '" + drop.string() + "' '" + copy + "'";
  const double cp = BestOf(
      3, [&] { fs::remove_all(copy); system("sync"); }, [&] { system(cpCommand.c_str()); });
  const double cpSync = BestOf(3, [&] { fs::remove_all(copy); system("sync"); },
                               [&] { system((cpCommand + " && sync -f '" + copy + "'").c_str()); });
  fs::remove_all(copy);
  const double sha = BestOf(3, nullptr, [&] {
    system(("cd '" + drop.string() + "' && find . -type f -exec sha256sum {} + > /dev/null").c_str());
  });
  printf("%-28s %7.3f s\n%-28s %7.3f s\n%-28s %7.3f s\n", "cp -r", cp, "cp -r + sync", cpSync, "sha256sum", sha);

  const auto runs = FirstAndSecond(work, {drop.string()});
  if (!Checked("mixed drop", runs, kvl::bench::MixedDrop().size())) return false;
  const auto& [first, second] = runs;
  MixedLine("first import", first, cp, "cp -r", input);
  MixedLine("first import", first, cpSync, "cp + sync", input);
  MixedLine("second import", second, sha, "sha256sum", input);

  // The same cost per byte for files of 1 MiB or less as for large ones is the goal.
  const auto [smallFirst, smallSecond] = FirstAndSecond(work, {(drop / "small").string(), (drop / "mib").string()});
  const auto [largeFirst, largeSecond] = FirstAndSecond(work, {(drop / "large").string()});
  const uint64_t largeBytes = input - smallBytes;
  auto perGB = [](double seconds, uint64_t bytes) { return seconds / (bytes / 1e9); };
  printf("%-28s small %6.3f s/GB, large %6.3f s/GB: %5.2f x\n", "per byte, first import",
         perGB(smallFirst.seconds, smallBytes), perGB(largeFirst.seconds, largeBytes),
         perGB(smallFirst.seconds, smallBytes) / perGB(largeFirst.seconds, largeBytes));
  printf("%-28s small %6.3f s/GB, large %6.3f s/GB: %5.2f x\n", "per byte, second import",
         perGB(smallSecond.seconds, smallBytes), perGB(largeSecond.seconds, largeBytes),
         perGB(smallSecond.seconds, smallBytes) / perGB(largeSecond.seconds, largeBytes));
  fs::remove_all(drop);
  return true;
}

uint64_t MakeFiles(const fs::path& root, const std::vector<kvl::bench::MixedFile>& files, bool text) {
  std::vector<uint8_t> block(kMiB);
  uint64_t total = 0;
  for (const kvl::bench::MixedFile& file : files) {
    fs::create_directories((root / file.path).parent_path());
    std::ofstream out(root / file.path, std::ios::binary);
    for (uint64_t at = 0; at < file.size; at += kMiB) {
      const size_t n = std::min<uint64_t>(kMiB, file.size - at);
      if (text) {
        kvl::bench::FillText(file.seed, at, block.data(), n);
      } else {
        kvl::bench::FillMixed(file.seed, at, block.data(), n);
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    }
    total += file.size;
  }
  return total;
}

// The first import of a tree of many small files and a few large ones against cp -r, and against the
// durable copy cp -r followed by a sync of the file system; and what a byte costs in small files
// against large ones.
bool RunTree(const fs::path& work) {
  const std::vector<kvl::bench::MixedFile> files = kvl::bench::TreeDrop();
  const fs::path drop = work / "TREE";
  const uint64_t input = MakeFiles(drop, files, false);
  uint64_t smallBytes = 0;
  for (const kvl::bench::MixedFile& file : files) {
    if (file.size <= kMiB) smallBytes += file.size;
  }
  system("sync");
  printf("tree: %zu files, %.1f MB (%.1f MB in files of 64 KB or less)\n", files.size(), input / 1e6, smallBytes / 1e6);
  const std::string copy = (work / "copy").string();
  const std::string cp = "cp -r '" + drop.string() + "' '" + copy + "'";
  const double cpSeconds = BestOf(3, [&] { fs::remove_all(copy); system("sync"); }, [&] { system(cp.c_str()); });
  const double cpSync = BestOf(3, [&] { fs::remove_all(copy); system("sync"); },
                               [&] { system((cp + " && sync -f '" + copy + "'").c_str()); });
  fs::remove_all(copy);
  printf("%-28s %7.3f s\n%-28s %7.3f s\n", "cp -r", cpSeconds, "cp -r + sync", cpSync);
  const auto runs = FirstAndSecond(work, {drop.string()});
  if (!Checked("tree", runs, files.size())) return false;
  MixedLine("first import", runs.first, cpSeconds, "cp -r", input);
  MixedLine("first import", runs.first, cpSync, "cp + sync", input);
  std::vector<std::string> smallFolders;
  for (int i = 0; i < 30; ++i) {
    char name[16];
    snprintf(name, sizeof name, "s%02d", i);
    smallFolders.push_back((drop / "tree" / name).string());
  }
  const auto small = FirstAndSecond(work, smallFolders);
  const auto large = FirstAndSecond(work, {(drop / "tree" / "big").string()});
  auto perGB = [](double seconds, uint64_t bytes) { return seconds / (bytes / 1e9); };
  const double smallCost = perGB(small.first.seconds, smallBytes);
  const double largeCost = perGB(large.first.seconds, input - smallBytes);
  printf("%-28s small %6.3f s/GB, large %6.3f s/GB: %5.2f x\n", "per byte, first import", smallCost, largeCost,
         smallCost / largeCost);
  // The durable copy pays for small files too: the same split for cp -r followed by sync.
  std::string smallCopy = "mkdir -p '" + copy + "' && cp -r";
  for (const std::string& folder : smallFolders) smallCopy += " '" + folder + "'";
  smallCopy += " '" + copy + "/' && sync -f '" + copy + "'";
  const std::string largeCopy = "cp -r '" + (drop / "tree" / "big").string() + "' '" + copy + "' && sync -f '" + copy + "'";
  const double smallSync = BestOf(3, [&] { fs::remove_all(copy); system("sync"); }, [&] { system(smallCopy.c_str()); });
  const double largeSync = BestOf(3, [&] { fs::remove_all(copy); system("sync"); }, [&] { system(largeCopy.c_str()); });
  fs::remove_all(copy);
  printf("%-28s small %6.3f s/GB, large %6.3f s/GB: %5.2f x; the import's small files %5.2f x cp + sync\n",
         "per byte, cp -r + sync", perGB(smallSync, smallBytes), perGB(largeSync, input - smallBytes),
         perGB(smallSync, smallBytes) / perGB(largeSync, input - smallBytes), small.first.seconds / smallSync);
  fs::remove_all(drop);
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Runs a and b n times each in the order A B B A A B B A ..., so that a busy spell of a loaded machine
// falls on both alike.
void InTurns(int n, const std::function<void()>& a, const std::function<void()>& b) {
  for (int i = 0; i < n; ++i) {
    if (i % 2 == 0) {
      a();
      b();
    } else {
      b();
      a();
    }
  }
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// Keeps this process, and the threads and programs it starts, to one core while it lives.
class OneCore {
 public:
  OneCore() {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof saved_, &saved_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  cpu_set_t saved_;
};

// The program's first import through its command line (--import), from an empty folder to the whole
// mixed drop, against cp -r followed by sync of the same folders, in turns (A B B A, medians): what
// the program's own start and an import's fixed work cost is paid by every run whatever the drop's
// size. Each run must have written every file given. With a count (import_bench program N) N runs of
// each; with "small" too, only the empty folder and the 500 small files.
bool RunProgram(const fs::path& work, int runs, bool smallOnly) {
  const fs::path drop = work / "MIXED";
  MakeMixed(drop, smallOnly ? "small/s0" : "");
  fs::create_directories(work / "EMPTY");
  fs::create_directories(work / "home");
  system("sync");
  const std::string env = "HOME='" + (work / "home").string() + "' XDG_DATA_HOME='" + (work / "xdg").string() +
                          "' KVL_GAME_DIR= ";
  // KVL_IMPORT_PROGRAM names another build of the program over the same manifest, to compare with.
  const char* other = getenv("KVL_IMPORT_PROGRAM");
  const std::string program = "'" + std::string(other != nullptr ? other : KVL_IMPORT_LAUNCHER) + "'";
  const double version = BestOf(5, nullptr, [&] {
    system((env + program + " --version > /dev/null 2>&1").c_str());
  });
  printf("%-34s %7.3f s\n", "the program's --version", version);
  struct Part {
    const char* what;
    std::vector<std::string> folders;  // below the drop
  };
  const std::vector<Part> parts = {{"an empty folder", {}},
                                   {"500 small files", {"small/s00", "small/s01", "small/s02", "small/s03", "small/s04"}},
                                   {"the small files", {"small"}},
                                   {"the small and 1 MiB files", {"small", "mib"}},
                                   {"the large files", {"large"}},
                                   {"the whole drop", {"small", "mib", "large"}}};
  const fs::path data = work / "data";
  const std::string copy = (work / "copy").string();
  for (const Part& part : parts) {
    if (smallOnly && &part != &parts[0] && &part != &parts[1]) continue;
    std::string paths;
    uint64_t bytes = 0, files = 0;
    for (const std::string& folder : part.folders) paths += " '" + (drop / folder).string() + "'";
    for (const kvl::bench::MixedFile& file : kvl::bench::MixedDrop()) {
      for (const std::string& folder : part.folders) {
        if (file.path.rfind(folder + "/", 0) == 0) {
          bytes += file.size;
          ++files;
        }
      }
    }
    if (paths.empty()) paths = " '" + (work / "EMPTY").string() + "'";
    const std::string cp = "mkdir -p '" + copy + "' && cp -r" + paths + " '" + copy + "/' && sync -f '" + copy + "'";
    const std::string import = env + program + " --data '" + data.string() + "' --import" + paths + " > /dev/null 2>&1";
    std::vector<double> cpSync, run;
    bool ok = true;
    const double loadBefore = LoadAverage();
    InTurns(
        BenchRuns(runs),
        [&] {
          fs::remove_all(copy);
          system("sync");
          const auto start = std::chrono::steady_clock::now();
          system(cp.c_str());
          cpSync.push_back(Seconds(start));
        },
        [&] {
          fs::remove_all(data);
          system("sync");
          const auto start = std::chrono::steady_clock::now();
          system(import.c_str());
          run.push_back(Seconds(start));
          uint64_t written = 0;
          std::error_code error;
          for (fs::recursive_directory_iterator it(data / "assets", error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file() && it->path().string().find("/mixed/") != std::string::npos) ++written;
          }
          if (written != files) {
            fprintf(stderr, "program, %s: %llu of %llu files written\n", part.what,
                    static_cast<unsigned long long>(written), static_cast<unsigned long long>(files));
            ok = false;
          }
        });
    fs::remove_all(copy);
    fs::remove_all(data);
    if (!ok) return false;
    printf("%-26s %5llu files, %6.1f MB, load %4.1f to %4.1f: cp -r + sync %7.3f s, the program %7.3f s: %5.2f x "
           "(medians of %d in turns)\n", part.what, static_cast<unsigned long long>(files), bytes / 1e6, loadBefore,
           LoadAverage(), Median(cpSync), Median(run), Median(run) / Median(cpSync), BenchRuns(runs));
  }
  fs::remove_all(drop);
  return true;
}

// 3,200 files of 8 KB, all of one size, against as many whose sizes differ and against cp -r followed
// by sync: matching a file must not cost more the more files of its size the manifest holds.
bool RunOneSize(const fs::path& work) {
  const std::string copy = (work / "copy").string();
  double seconds[2] = {};
  for (const bool distinct : {false, true}) {
    std::vector<kvl::bench::MixedFile> files = kvl::bench::OneSizeDrop(distinct);
    files.resize(BenchSize<size_t>(files.size(), 300));
    const fs::path drop = work / (distinct ? "SIZES" : "ONE");
    const uint64_t input = MakeFiles(drop, files, false);
    system("sync");
    const std::string cp = "cp -r '" + drop.string() + "' '" + copy + "' && sync -f '" + copy + "'";
    const double cpSync = BestOf(3, [&] { fs::remove_all(copy); system("sync"); }, [&] { system(cp.c_str()); });
    fs::remove_all(copy);
    const char* what = distinct ? "files of different sizes" : "files of one size";
    printf("%s: %zu files, %.1f MB; cp -r + sync %.3f s\n", what, files.size(), input / 1e6, cpSync);
    const auto runs = FirstAndSecond(work, {drop.string()});
    if (!Checked(what, runs, files.size())) return false;
    MixedLine("first import", runs.first, cpSync, "cp + sync", input);
    seconds[distinct ? 1 : 0] = runs.first.seconds;
    fs::remove_all(drop);
  }
  printf("%-28s %5.2f x the files of different sizes\n", "one size, first import", seconds[0] / seconds[1]);
  return true;
}

// Every member installed under the data folder with the bytes it was made from: the benchmark's own
// hash of each file against the digest of the bytes that made it.
bool MembersInstalled(const fs::path& data, const std::vector<kvl::bench::MixedFile>& files) {
  std::vector<uint8_t> expected;
  std::string onDisk;
  size_t found = 0;
  for (const kvl::bench::MixedFile& file : files) {
    const fs::path installed = data / "assets" / "us" / "Korvo Data" / "mixed" / file.path;
    std::ifstream in(installed, std::ios::binary);
    onDisk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    expected.resize(file.size);
    kvl::bench::FillText(file.seed, 0, expected.data(), expected.size());
    if (!in || onDisk.size() != file.size ||
        !(kvl::assets::Sha256::Of(onDisk.data(), onDisk.size()) == kvl::assets::Sha256::Of(expected.data(), expected.size()))) {
      fprintf(stderr, "cabinet: %s is not installed with its bytes (%zu bytes at %s)\n", file.path.c_str(),
              onDisk.size(), installed.c_str());
      return false;
    }
    ++found;
  }
  return found == files.size();
}

// A cabinet of 800 members of 100 KB in one MSZIP folder, imported twice into a new data folder,
// against cabextract -p of the same cabinet, in wall time and in processor time, in turns, on all
// the cores the process may use and then on one; the members lie in the folder in name order, in
// reverse name order and shuffled, and the bytes read per byte of cabinet tell whether the folder was
// decoded once. Every first import must install every member, which the benchmark hashes itself.
bool RunCabinet(const fs::path& work, int runs, bool nameOrderOnly) {
  std::vector<kvl::bench::MixedFile> files = kvl::bench::CabinetMembers();
  files.resize(BenchSize<size_t>(files.size(), 60));
  const fs::path members = work / "CABIN";
  const uint64_t input = MakeFiles(members, files, true);
  std::vector<std::string> names;
  for (const kvl::bench::MixedFile& file : files) names.push_back(fs::path(file.path).filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> shuffled = names;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (size_t i = shuffled.size() - 1; i > 0; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::swap(shuffled[i], shuffled[state % (i + 1)]);
  }
  const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
      {"in name order", names}, {"in reverse name order", {names.rbegin(), names.rend()}}, {"shuffled", shuffled}};
  const fs::path cab = work / "many.cab";
  const fs::path data = work / "data";
  for (const auto& [label, order] : orders) {
    if (nameOrderOnly && &order != &orders.front().second) break;
    std::string command = "cd '" + (members / "cab").string() + "' && gcab -c -z '" + cab.string() + "'";
    for (const std::string& name : order) command += " " + name;
    fs::remove(cab);
    if (system(command.c_str()) != 0) {
      fprintf(stderr, "gcab must be installed (scripts/setup.sh)\n");
      return false;
    }
    system("sync");
    const double packed = static_cast<double>(fs::file_size(cab));
    printf("cabinet, members %s: %zu members, %.1f MB unpacked, %.1f MB packed; %d runs of each in turns\n", label,
           files.size(), input / 1e6, packed / 1e6, BenchRuns(runs));
    for (const bool pinned : {false, true}) {
      std::unique_ptr<OneCore> one;
      if (pinned) one = std::make_unique<OneCore>();
      std::vector<double> toolWall, toolCpu, firstWall, firstCpu, secondWall;
      IoCount firstIo;
      bool ok = true, checkedOnDisk = false;
      const double loadBefore = LoadAverage();
      auto tool = [&] {
        const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        if (system(("cabextract -q -p '" + cab.string() + "' > /dev/null").c_str()) != 0) {
          fprintf(stderr, "cabextract must be installed (scripts/setup.sh)\n");
          ok = false;
        }
        toolWall.push_back(Seconds(start));
        toolCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpuBefore);
      };
      auto import = [&] {
        // As for the tool, nothing of the last round is left waiting for the disk when the clock starts.
        fs::remove_all(data);
        system("sync");
        kvl::assets::ImporterConfig config;
        config.dataFolder = data.string();
        if (const char* readers = getenv("KVL_IMPORT_READERS")) config.readers = static_cast<unsigned>(atoi(readers));
        kvl::assets::Importer importer(std::move(config));
        std::string error;
        if (!importer.Open(error)) {
          fprintf(stderr, "%s\n", error.c_str());
          ok = false;
          return;
        }
        std::pair<Measured, Measured> round;
        for (Measured* slot : {&round.first, &round.second}) {
          const IoCount before = ProcessIo();
          const double cpuBefore = CpuSeconds(RUSAGE_SELF);
          const auto start = std::chrono::steady_clock::now();
          slot->report = importer.Import({cab.string()});
          slot->seconds = Seconds(start);
          slot->cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
          const IoCount after = ProcessIo();
          slot->io = {after.read - before.read, after.written - before.written};
          if (slot == &round.first && !checkedOnDisk) {
            checkedOnDisk = true;
            ok = MembersInstalled(data, files) && ok;
          }
        }
        ok = Checked("cabinet", round, files.size()) && ok;
        firstWall.push_back(round.first.seconds);
        firstCpu.push_back(round.first.cpu);
        secondWall.push_back(round.second.seconds);
        firstIo = round.first.io;
      };
      InTurns(BenchRuns(runs), tool, import);
      fs::remove_all(data);
      if (!ok) return false;
      const char* where = pinned ? "one core" : "all cores";
      const double tw = Median(toolWall), tc = Median(toolCpu), fw = Median(firstWall), fc = Median(firstCpu);
      printf("  %-9s load %4.1f to %4.1f: cabextract -p %6.3f s wall, %6.3f s processor\n", where, loadBefore,
             LoadAverage(), tw, tc);
      printf("  %-9s first import  %6.3f s wall (%5.2f x), %6.3f s processor (%5.2f x), %5.2f bytes read per byte "
             "of cabinet\n", where, fw, fw / tw, fc, fc / tc, firstIo.read / packed);
      printf("  %-9s second import %6.3f s wall (%5.2f x)\n", where, Median(secondWall), Median(secondWall) / tw);
    }
  }
  fs::remove_all(members);
  fs::remove(cab);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const char* tmp = getenv("TMPDIR");
  fs::path work = fs::path(tmp != nullptr ? tmp : "/tmp") / ("kvl-import-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  if (!only.empty() && only != "mixed" && only != "disc" && only != "tree" && only != "cab" && only != "onesize" &&
      only != "program") {
    // Files (a disc image, an archive) and folders alike; the input is every byte under them.
    uint64_t input = 0;
    for (int i = 1; i < argc; ++i) {
      std::error_code error;
      const fs::file_status status = fs::status(argv[i], error);
      if (fs::is_regular_file(status)) {
        input += fs::file_size(argv[i], error);
      } else if (fs::is_directory(status)) {
        for (fs::recursive_directory_iterator it(argv[i], fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
          std::error_code sizeError;
          if (it->is_regular_file(sizeError)) input += it->file_size(sizeError);
        }
      }
      if (error || !(fs::is_regular_file(status) || fs::is_directory(status))) {
        fprintf(stderr, "import_bench: %s is not a file or folder that can be read%s%s\n", argv[i],
                error ? ": " : "", error ? error.message().c_str() : "");
        fs::remove_all(work);
        return 2;
      }
    }
    const auto [first, second] = FirstAndSecond(work, std::vector<std::string>(argv + 1, argv + argc));
    MixedLine("first import", first, 1, "", input);
    MixedLine("second import", second, 1, "", input);
    fs::remove_all(work);
    return 0;
  }
  // Quick: the cabinet of 60 members and the drops of 300 files, imported twice and checked.
  if (only == "tree" || only == "cab" || only == "onesize" || only == "program" || (only.empty() && BenchQuick())) {
    const bool ok = only == "tree"      ? RunTree(work)
                    : only == "cab"     ? RunCabinet(work, argc > 2 ? atoi(argv[2]) : 10, argc > 3 && std::string(argv[3]) == "name")
                    : only == "onesize" ? RunOneSize(work)
                    : only == "program" ? RunProgram(work, argc > 2 ? atoi(argv[2]) : 10,
                                                     argc > 3 && std::string(argv[3]) == "small")
                                        : RunCabinet(work, 1, false) && RunOneSize(work);
    fs::remove_all(work);
    return ok ? 0 : 1;
  }
  if (only != "disc" && !RunMixed(work)) {
    fs::remove_all(work);
    return 1;
  }
  if (only == "mixed") {
    fs::remove_all(work);
    return 0;
  }
  if (only != "disc" && !RunOneSize(work)) {
    fs::remove_all(work);
    return 1;
  }
  MakeDisc(work / "DISC");
  const std::string iso = (work / "disc.iso").string();
  if (system(("genisoimage -quiet -R -J -o '" + iso + "' '" + (work / "DISC").string() + "'").c_str()) != 0) {
    fprintf(stderr, "genisoimage failed\n");
    return 1;
  }
  system("sync");

  auto start = std::chrono::steady_clock::now();
  system(("cd '" + (work / "DISC").string() + "' && find . -type f -exec sha256sum {} + > /dev/null").c_str());
  Line("sha256sum of the folder", Seconds(start), nullptr);
  start = std::chrono::steady_clock::now();
  system(("cp -r '" + (work / "DISC").string() + "' '" + (work / "copy").string() + "'").c_str());
  Line("cp -r of the folder", Seconds(start), nullptr);
  fs::remove_all(work / "copy");

  ImportTwice("import of the folder", work, (work / "DISC").string());
  ImportTwice("import of the ISO image", work, iso);
  fs::remove_all(work);
  return 0;
}
