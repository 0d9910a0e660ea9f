#include "ProcessTuning.h"
#include "ServerMain.h"

int main(int argc, char** argv) {
    vantorly::process::UseHugePagesForLargeBuffers(argv);
    return vantorly::server::runServer(argc, argv);
}
