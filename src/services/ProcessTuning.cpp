/*
 * Turns on huge pages for glibc's malloc by adding a tunable to the environment and executing the
 * program again, because glibc reads its tunables only at process start.
 */
#include "ProcessTuning.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vantorly::services {

void UseHugePagesForLargeBuffers(char** argv) {
    if (std::getenv("VANTORLY_NO_HUGEPAGES")) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    std::string tunables = current ? current : "";
    // This also ends the cycle: the re-executed process finds the tunable here and returns.
    if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return;
    tunables += tunables.empty() ? "" : ":";
    tunables += "glibc.malloc.hugetlb=1";
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Still here: run on without it.
    ::unsetenv("GLIBC_TUNABLES");
    if (current) ::setenv("GLIBC_TUNABLES", current, 1);
}

} // namespace vantorly::services
