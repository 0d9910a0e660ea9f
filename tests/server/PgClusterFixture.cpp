// The PostgreSQL test cluster as a ctest fixture: started once before the
// server test cases (each a process of its own) and stopped after them.
#include "PgCluster.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s start|stop STATE-FILE\n", argv[0]);
        return 2;
    }
    return vantorly::testing::PgCluster::fixture(argv[1], argv[2]);
}
