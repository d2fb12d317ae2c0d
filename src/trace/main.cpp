// morvel-trace: the command over the process's own files and streams.
#include <new>

#include "cli_io.h"
#include "command.h"
#include "system.h"

int main(int argc, char** argv) {
  if (!cli::ensure_standard_descriptors("morvel-trace")) return 1;
  try {
    trace::system_world outside;
    return trace::run_command(argc, argv, outside);
  } catch (const std::bad_alloc&) {
    return cli::out_of_memory("morvel-trace");
  }
}
