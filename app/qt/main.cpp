/*
 * Entry point: readies the standard streams, then returns RunLoaderProgram's exit status.
 */
#include "app/qt/loader_app.h"
#include "platform/standard_streams.h"

int main(int argc, char* argv[]) {
    kw::KeepStandardStreamsOpen();
    return kw::RunLoaderProgram(argc, argv);
}
