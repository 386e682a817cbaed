// Writes the bash completion script (cli/bash_completion) to the file its one argument names,
// for the build to install.

#include <cstdio>
#include <string>

#include "cli/bash_completion.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_bash_completion FILE\n", stderr);
    return 64;
  }
  const std::string script = bash_completion_script();
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr || std::fwrite(script.data(), 1, script.size(), file) != script.size() ||
      std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
