// Peak memory of a client holding a decoded ListStock answer of 100 000
// records: the answer text is read from a file, decoded, then released.
// Usage: codec_memory write FILE | codec_memory read FILE
#include "StockAnswer.h"

#include "Call.h"
#include "ProcessTuning.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace vantorly;

int main(int argc, char** argv) {
    process::UseHugePagesForLargeBuffers(argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s write|read FILE\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "write") == 0) {
        std::ofstream(argv[2], std::ios::binary) << bench::listStockAnswer(bench::makeStock(100000));
        return 0;
    }
    TOrmStockObjArray data;
    std::size_t size = 0;
    {
        std::ifstream in(argv[2], std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size = body.size();
        wire::ResultReader rr(body);
        bool ok = false;
        rr.read(data, "Data");
        rr.read(ok, "Result");
        rr.finish();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("answer %.1f MB, %zu records, peak RSS %.1f MB\n", double(size) / 1e6, data.size(),
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}
