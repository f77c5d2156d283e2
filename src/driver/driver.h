// The run driver: prompts, files, the run order and the stop handler.
#pragma once

namespace hazbox {

// Runs one whole batch job from the four names typed on standard input; returns the exit
// status: 0 after the normal end, 1 after any other stop code, 2 after an input or file error.
int run_program();

}  // namespace hazbox
