#include "ProcessTuning.h"
#include "ServerMain.h"

int main(int argc, char** argv) {
    vantorly::services::UseHugePagesForLargeBuffers(argv);
    return vantorly::server::runServer(argc, argv);
}
