/*
 * Passes on the arguments without the program name, if any.
 */
#include <string>
#include <vector>

#include "cli/app.h"

int main(int argc, char** argv) {
  return depcheck::runDepcheck(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
