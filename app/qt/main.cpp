#include <QApplication>

#include "app/qt/loader_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kw::CLoaderApp().InitInstance();
    return 0;
}
