#include "App/TarnwellApp.h"

int main(int argc, char** argv)
{
    // A failed interface load or any other exit code is the process's own.
    return tarnwell::TarnwellApp::main(argc, argv);
}
