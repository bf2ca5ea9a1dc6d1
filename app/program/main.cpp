// The orvNT program.
#include "app/Startup.h"

int main(int argc, char** argv) { return orvMain(argc, argv); }
