#include "startup.h"

#include <QApplication>

int songloomMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}
