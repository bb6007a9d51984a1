// Every file's program-wide state back to how the program starts, in one
// list: what the tests and the benchmarks run between one program run and
// the next in the same process (the program itself runs once and needs
// none of it).
#pragma once

// Each platform file's reset, then the state of the steps and the job:
// console, keyboard, speaker, files, job locks, drives, interpreter (with
// the job's arj runner registered again, as each job does), errors, exit
// notes, a held signal, the restore's patterns and rule, the program's
// state.
void reset_program_state();
// The headless settings the tests and the benchmarks run with: no
// animation pauses, the speaker recorded, the clock fixed.
void use_headless_settings();
