#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>

#include "driver/graph.h"

// The graph is written to the real standard output; whatever the shared libraries print
// on the console while they load the game goes nowhere, so it cannot mix with the graph
// (failures reach standard error through the program's own messages).
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int dot_fd = ::dup(1);
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (dot_fd < 0 || null_fd < 0 || ::dup2(null_fd, 1) < 0) {
    std::perror("zorvu-graph");
    return Graph::status_failed;
  }
  ::close(null_fd);
  int status = Graph::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), dot_fd);
  std::fflush(nullptr);
  return status;
}
