// Runs one benchmark deck several times and prints the medians of one line:
//   bench_run HAZBOX[,HAZBOX2...] DIR NAME SITES THREADS RUNS
// runs HAZBOX in DIR on NAME.deck (file names typed on standard input, as a user does) with
// HAZBOX_THREADS=THREADS, and reports CPU time (user + system), wall time, peak resident
// memory, the phase split hazbox writes to HAZBOX_TIMES, and the cost of one site against
// one quadrilateral (20 area sources of 49) and one fault (10 sources of 26). Several
// programs, separated by commas, are run in turn (one run of each, RUNS times), one line each:
// side by side, so that the load of the machine weighs on all alike.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  double cpu = 0, wall = 0, rss_mib = 0;
  double phase[5] = {};  // read, area, fault, smooth, report
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool run_once(const std::string& exe, const std::string& dir, const std::string& name,
              const std::string& threads, Sample& s) {
  const std::string times = dir + "/" + name + ".times";
  std::remove(times.c_str());
  const std::string names =
      name + ".deck\n" + name + ".report\n" + name + ".aux02\n" + name + ".aux03\n";
  int in[2];
  if (pipe(in) != 0) return false;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    std::freopen("/dev/null", "w", stdout);
    std::freopen((dir + "/" + name + ".err").c_str(), "w", stderr);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("HAZBOX_THREADS", threads.c_str(), 1);
    setenv("HAZBOX_TIMES", (name + ".times").c_str(), 1);
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  if (write(in[1], names.data(), names.size()) != static_cast<ssize_t>(names.size())) return false;
  close(in[1]);
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return false;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  s.rss_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
  std::ifstream t(times);
  std::string word;
  for (double& p : s.phase) t >> word >> p;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One line of medians for the runs of one program.
void print_line(const std::string& program, const std::string& name, const std::string& threads,
                double sites, const std::vector<Sample>& samples) {
  const std::string label = program.empty() ? "" : program + ": ";
  const auto med = [&](auto field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(field(s));
    return median(v);
  };
  double phase[5];
  for (int p = 0; p < 5; ++p) phase[p] = med([p](const Sample& s) { return s.phase[p]; });
  std::printf(
      "%s%-8s threads %2s  cpu %6.3f s  wall %6.3f s  peak %5.1f MiB | read %.3f area %.3f "
      "fault %.3f smooth %.3f report %.3f s | %.0f ns per site x quadrilateral, %.0f ns per "
      "site x fault\n",
      label.c_str(), name.c_str(), threads.c_str(), med([](const Sample& s) { return s.cpu; }),
      med([](const Sample& s) { return s.wall; }), med([](const Sample& s) { return s.rss_mib; }),
      phase[0], phase[1], phase[2], phase[3], phase[4], phase[1] / (sites * 20 * 49) * 1e9,
      phase[2] / (sites * 10 * 26) * 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: bench_run HAZBOX DIR NAME SITES THREADS RUNS\n");
    return 2;
  }
  const std::string dir = argv[2], name = argv[3], threads = argv[5];
  const double sites = std::atof(argv[4]);
  const int runs = std::atoi(argv[6]);
  std::vector<std::string> exes;
  std::stringstream list(argv[1]);
  for (std::string e; std::getline(list, e, ',');) exes.push_back(e);
  std::vector<std::vector<Sample>> all(exes.size(), std::vector<Sample>(runs));
  for (int r = 0; r < runs; ++r) {
    for (std::size_t x = 0; x < exes.size(); ++x) {
      if (!run_once(exes[x], dir, name, threads, all[x][r])) {
        std::fprintf(stderr, "%s: the run did not end normally (see %s/%s.err)\n", exes[x].c_str(),
                     dir.c_str(), name.c_str());
        return 1;
      }
    }
  }
  for (std::size_t x = 0; x < exes.size(); ++x) {
    print_line(exes.size() > 1 ? exes[x] : "", name, threads, sites, all[x]);
  }
  return 0;
}
