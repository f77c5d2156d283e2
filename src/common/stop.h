// How a run ends early: a numbered stop, or an input, file or range fault.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hazbox {

// A four-digit stop code, thrown after the caller has written its report lines.
// 7777 after the end record is the normal end; every other code is an error stop.
struct Stop {
  std::int32_t code;
};
[[noreturn]] void stop(std::int32_t code);

// A fault the program has no stop code for. The message is complete as it stands
// ("input error: deck line 14: expected ...") and goes to the report and standard error.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class InputError : public RunError {
 public:
  using RunError::RunError;
};
class FileError : public RunError {
 public:
  using RunError::RunError;
};
class IndexFault : public RunError {
 public:
  using RunError::RunError;
};

}  // namespace hazbox
