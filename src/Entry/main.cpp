#include "App/TarnwellApp.h"

int main(int argc, char** argv)
{
    tarnwell::TarnwellApp::main(argc, argv);
    return 0;
}
