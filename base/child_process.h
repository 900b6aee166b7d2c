// Running another program and reading what it writes: started with an argument vector (never through
// a shell), standard input and standard error on /dev/null, in a process group of its own with the
// default signal state, under a time limit and a cap on its output.
//
// Thread rule: safe to call from any thread; each call owns its child.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace domivo {

struct ChildLimits {
  double seconds;         // the whole run, from the start to the child's exit
  size_t maxOutputBytes;  // the child is stopped once its output passes this
};

// Runs argv[0] (looked up on PATH) with argv and answers its standard output. `what` names the
// program in error messages ("the date script"). IOError when it cannot be started, read or waited
// for; RuntimeError when it outlives the time limit or writes past the cap (it is then killed with
// its process group and reaped), or ends by a signal or with a non-zero status.
std::string runChild(const std::vector<std::string>& argv, const ChildLimits& limits,
                     const std::string& what);

}  // namespace domivo
