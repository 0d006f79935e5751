#include "App/Support/QtTestMain.h"

// The clipboard belongs to a GUI application.
int main(int argc, char** argv) { return tarnwell::testing::runWithQt(argc, argv); }
