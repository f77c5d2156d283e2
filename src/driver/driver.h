// The run driver: prompts, files, the run order and the stop handler.
#pragma once

namespace hazbox {

class ResultSink;

// Runs one whole batch job from the four names typed on standard input; returns the exit
// status: 0 after the normal end, 1 after any other stop code, 2 after an input or file error.
// A sink, when given, receives the results as they are computed (the export writers).
int run_program(ResultSink* sink = nullptr);

}  // namespace hazbox
