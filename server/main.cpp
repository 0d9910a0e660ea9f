#include <cstdio>
int main() {
    std::fprintf(stderr, "vantorly-server: not built yet\n");
    return 1;
}
