/*
 * Process-wide glibc settings: one function re-runs the program with a longer GLIBC_TUNABLES, the
 * other fixes the mmap threshold through mallopt.
 */
#include "ProcessTuning.h"

#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace vantorly::process {

void UseHugePagesForLargeBuffers(char** argv) {
    const char* wanted = std::getenv("VANTORLY_HUGEPAGES");
    if (!wanted || std::string(wanted) != "1" || std::getenv("VANTORLY_NO_HUGEPAGES")) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::string before = current ? current : "";
    // Also what stops a loop: the re-executed program finds the entry added below and returns
    // here.
    if (before.find("glibc.malloc.hugetlb") != std::string::npos) return;
    // The program's own file, so the process keeps its name (ps, pkill).
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = '\0';
    // Entries are separated by colons, so an existing "a=1" becomes "a=1:glibc.malloc.hugetlb=1".
    const std::string tunables = before + (before.empty() ? "" : ":") + "glibc.malloc.hugetlb=1";
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
    ::execv(self, argv);
    // Still here: run on as we are.
    if (current)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

void KeepLargeBuffersOutOfTheHeap() { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

} // namespace vantorly::process
