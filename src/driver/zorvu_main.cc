#include "driver/main.h"
#include "foundation/platform.h"

int main(int argc, char** argv) {
  Platform::prefer_large_pages();
  Main::run_program(argc, argv);
}
