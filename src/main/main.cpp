#include "startup.h"

int main(int argc, char **argv)
{
    return songloomMain(argc, argv);
}
