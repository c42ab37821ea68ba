#include "app/qt/loader_app.h"

int main(int argc, char* argv[]) { return kw::RunLoaderProgram(argc, argv); }
